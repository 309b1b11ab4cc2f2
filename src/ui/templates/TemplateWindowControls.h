#pragma once
// The controls of the window "个人模板", built by buildTemplateWindow (TemplateWindowBuilder.cpp).
// Each comment is the control's name (its objectName); the two pages' controls are named "编辑…" on
// the page "编辑模板" and "调用…" on the page "调用模板".
#include <array>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace usws {

struct TemplatePageControls {
    QWidget* page = nullptr;                // 编辑模板页 / 调用模板页
    QLabel* organLabel = nullptr;           // …器官名称标签
    QComboBox* organCombo = nullptr;        // …器官组合框 (editable on the 编辑 page)
    QLabel* diseaseLabel = nullptr;         // …疾病名称标签
    QComboBox* diseaseCombo = nullptr;      // …疾病组合框 (editable on the 编辑 page)
    QPushButton* restore = nullptr;         // …复原按钮
    QPushButton* act = nullptr;             // 编辑保存按钮 / 调用确认按钮
    QLabel* descriptionLabel = nullptr;     // …描述标签
    QPlainTextEdit* description = nullptr;  // …描述编辑框
    QLabel* conclusionLabel = nullptr;      // …结论标签
    QPlainTextEdit* conclusion = nullptr;   // …结论编辑框
};

struct TemplateWindowControls {
    QTreeWidget* tree = nullptr;   // 模板树
    QLabel* hint = nullptr;        // 个人模板提示透明标签
    QTabWidget* tabs = nullptr;    // 个人模板高级选择夹
    std::array<TemplatePageControls, 2> pages;  // by TemplateWindow::Page: 编辑模板, 调用模板

    QMenu* treeMenu = nullptr;     // 树形框右键
    QAction* rename = nullptr;     // 重命名
    QAction* mark = nullptr;       // 平移此项
    QAction* moveBefore = nullptr; // 移动到此项前
    QAction* moveAfter = nullptr;  // 移动到此项后
    QAction* remove = nullptr;     // 删除此项

    QMenu* inputMenu = nullptr;    // 输入右键: "字体大小" (the point size is each item's data) and
                                   // one "清空" per box, named after the box + "清空"
    QMenu* fontSizes = nullptr;    // 字体大小
};

// Builds the controls into `window` (the page "调用模板" current), in the order the Tab key visits them.
TemplateWindowControls buildTemplateWindow(QWidget* window);

}  // namespace usws
