#pragma once
// The 设置 page's audit group: the open database's audit trail, filtered by date, user and action,
// with the state of its chain, exported to .xls.
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace usws {

namespace records {
struct AuditEntry;
}

class MainWindow;

struct AuditControls {
    QGroupBox* group = nullptr;       // 审计分组框
    QDateEdit* from = nullptr;        // 审计起始日期框
    QDateEdit* until = nullptr;       // 审计截止日期框
    QComboBox* user = nullptr;        // 审计用户组合框 ("全部" or a user)
    QComboBox* action = nullptr;      // 审计操作组合框 ("全部" or an action)
    QPushButton* query = nullptr;     // 审计查询按钮
    QPushButton* exportXls = nullptr; // 审计导出按钮
    QTableWidget* list = nullptr;     // 审计列表
    QLabel* state = nullptr;          // 审计状态标签: how many rows, whether the chain is whole
};

AuditControls attachAuditView(MainWindow& w);

// The rows as a workbook (one sheet "审计记录", a heading row), written privately and atomically.
bool writeAuditWorkbook(const std::vector<records::AuditEntry>& rows, const std::string& path);

}  // namespace usws
