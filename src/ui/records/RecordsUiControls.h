#pragma once
// The controls the record store's user interface builds into page 2 "记录" when it attaches: the
// read-only record form (in 诊断分组框1), the search group's contents (in 搜索分组框) and the record
// tree (in 外形框1). Each comment is the control's name (its objectName and accessible name).
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace usws {

class RecordTreeView;

struct RecordFormControls {
    QLineEdit* name = nullptr;           // 姓名记录编辑框
    QLineEdit* sex = nullptr;            // 性别记录编辑框
    QLineEdit* age = nullptr;            // 年龄记录编辑框
    QLabel* ageUnit = nullptr;           // 岁记录标签
    QLabel* addressCaption = nullptr;    // 地址记录标签
    QLineEdit* address = nullptr;        // 地址记录编辑框
    QLabel* departmentCaption = nullptr; // 科室记录标签
    QLineEdit* department = nullptr;     // 科室记录编辑框
    QLabel* canvas = nullptr;            // 记录画板
    QPlainTextEdit* findings = nullptr;  // 描述记录编辑框
    QPlainTextEdit* impression = nullptr;  // 结论记录编辑框
    QPlainTextEdit* remark = nullptr;    // 备注记录编辑框
    QDateTimeEdit* date = nullptr;       // 记录日期框
    QLineEdit* referrer = nullptr;       // 送检医师记录编辑框
    QLineEdit* examiner = nullptr;       // 检查医师记录编辑框
};

struct SearchControls {
    QLineEdit* name = nullptr;           // 搜姓名编辑框
    QLineEdit* referrer = nullptr;       // 开单人编辑框
    QLineEdit* examiner = nullptr;       // 报告人编辑框
    QLineEdit* keyword = nullptr;        // 关键字编辑框
    QPushButton* clear = nullptr;        // 清空按钮
    QPushButton* search = nullptr;       // 搜索按钮
    QTreeWidget* results = nullptr;      // 搜索结果超级列表框
};

struct RecordTreeControls {
    RecordTreeView* view = nullptr;      // 树型框1
    QMenu* menu = nullptr;               // 树形框右键
};

struct RecordsUiControls {
    RecordFormControls form;
    SearchControls search;
    RecordTreeControls tree;
};

}  // namespace usws
