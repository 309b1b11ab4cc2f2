#pragma once
// The controls of page 2 "记录", as RecordsPage builds them. Each comment is the control's name (its
// objectName and accessible name). The tree, the record form and the search group's contents are
// built by the record store's user interface when it attaches (RecordsUi).
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QPushButton;

namespace usws {

struct RecordsControls {
    QFrame* frame = nullptr;             // 外形框1
    QComboBox* exportDepartment = nullptr;  // 导出科组合框
    QDateEdit* from = nullptr;           // 时间段日期框1
    QDateEdit* until = nullptr;          // 时间段日期框2
    QGroupBox* form = nullptr;           // 诊断分组框1
    QGroupBox* search = nullptr;         // 搜索分组框
    QPushButton* exportAll = nullptr;    // 导出全员按钮
    QPushButton* exportOne = nullptr;    // 导出此人按钮
    QPushButton* print = nullptr;        // 打印记录报告按钮
};

}  // namespace usws
