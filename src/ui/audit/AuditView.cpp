#include "ui/audit/AuditView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "common/Clock.h"
#include "common/PrivateFile.h"
#include "common/Seams.h"
#include "output/XlsWriter.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {

const QString kAll = QStringLiteral("全部");
const char* const kColumns[] = {"时间", "用户", "站点", "操作", "对象", "内容"};

records::AuditFilter filterOf(const AuditControls& c) {
    records::AuditFilter f;
    f.from = ss(c.from->date().toString(QStringLiteral("yyyy-MM-dd")));
    f.to = ss(c.until->date().toString(QStringLiteral("yyyy-MM-dd")));
    if (c.user->currentText() != kAll) f.user = ss(c.user->currentText().trimmed());
    if (c.action->currentText() != kAll) f.action = ss(c.action->currentText());
    return f;
}

// The users seen in the trail, for the filter's list (the typed text stays).
void fillUsers(const AuditControls& c, const std::vector<records::AuditEntry>& all) {
    const QString typed = c.user->currentText();
    QStringList users;
    for (const auto& e : all)
        if (!users.contains(qs(e.user))) users << qs(e.user);
    c.user->clear();
    c.user->addItem(kAll);
    c.user->addItems(users);
    c.user->setCurrentText(typed.isEmpty() ? kAll : typed);
}

void show(MainWindow& w, const AuditControls& c) {
    c.list->setRowCount(0);
    records::ExamDatabase* db = w.store().exam();
    if (!db) {
        c.state->setText(QStringLiteral("未打开数据库。"));
        return;
    }
    bool ok = true;
    fillUsers(c, records::readAudit(db->table(), {}, &ok));
    const auto rows = records::readAudit(db->table(), filterOf(c), &ok);
    if (!ok) {
        c.state->setText(QStringLiteral("审计记录无法读取，数据库文件可能已损坏。"));
        return;
    }
    c.list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& e = rows[std::size_t(r)];
        const std::string cells[] = {e.time, e.user, e.station, e.action, e.subject, e.detail};
        for (int k = 0; k < 6; ++k) {
            auto* item = new QTableWidgetItem(qs(cells[k]));
            item->setToolTip(item->text());  // ids and details are longer than their columns
            c.list->setItem(r, k, item);
        }
    }
    const std::string broken = records::checkAuditChain(db->table());
    QString text = QStringLiteral("共 %1 条。").arg(rows.size());
    text += broken.empty() ? QStringLiteral("审计链完好。") : QStringLiteral("审计链被改动：") + qs(broken);
    c.state->setText(text);
    c.state->setStyleSheet(broken.empty() ? QString() : QStringLiteral("color: #c00000;"));
}

void exportShown(MainWindow& w, const AuditControls& c) {
    records::ExamDatabase* db = w.store().exam();
    if (!db) return;
    bool ok = true;
    const auto rows = records::readAudit(db->table(), filterOf(c), &ok);
    if (!ok) {
        MessageBox::inform("审计记录无法读取，导出失败。", "提示");
        return;
    }
    const std::string offered = "审计记录-" + ss(Clock::now().date().toString(QStringLiteral("yyyyMMdd"))) + ".xls";
    std::string path = FileDialog::getSaveFileName("导出审计记录", dialogFile(w.state(), "excel", offered), "EXCEL(*.xls)", "xls");
    if (path.empty()) return;
    if (QFileInfo(qs(path)).suffix().isEmpty()) path += ".xls";
    rememberDialogFolder(w.state(), "excel", path);
    if (!writeAuditWorkbook(rows, path)) {
        MessageBox::inform("无法写入文件" + path + "，导出失败！", "提示");
        return;
    }
    records::auditDatabase(*db, records::audit::kExport, "审计记录" + std::to_string(rows.size()) + "条 → " + path);
    w.hintLine()->show(QStringLiteral("已导出 %1 条审计记录到 %2").arg(rows.size()).arg(qs(path)));
}

}  // namespace

bool writeAuditWorkbook(const std::vector<records::AuditEntry>& rows, const std::string& path) {
    xls::Workbook wb;
    const int sheet = wb.addSheet("审计记录");
    const double widths[] = {20, 14, 14, 10, 38, 60};
    for (int k = 0; k < 6; ++k) {
        wb.setText(sheet, 0, k, kColumns[k]);
        wb.setColumnWidth(sheet, k, widths[k]);
    }
    int r = 1;
    for (const auto& e : rows) {
        const std::string cells[] = {e.time, e.user, e.station, e.action, e.subject, e.detail};
        for (int k = 0; k < 6; ++k) wb.setText(sheet, r, k, cells[k]);
        ++r;
    }
    return writePrivateFileAtomically(path, wb.fileBytes());
}

AuditControls attachAuditView(MainWindow& w) {
    AuditControls c;
    c.group = w.controls().settingsPage->addGroup("审计分组框", QStringLiteral("审计记录（谁在何时做了什么）"), 330);
    auto label = [&](const char* name, const QString& text, int x, int width) {
        auto* l = named(new QLabel(text, c.group), name);
        l->setGeometry(x, 24, width, 24);
        return l;
    };
    label("审计起始标签", QStringLiteral("从"), 16, 16);
    c.from = named(new QDateEdit(c.group), "审计起始日期框");
    c.from->setGeometry(34, 24, 110, 24);
    c.from->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    c.from->setCalendarPopup(true);
    c.from->setDate(Clock::now().date().addDays(-30));
    label("审计截止标签", QStringLiteral("至"), 150, 16);
    c.until = named(new QDateEdit(c.group), "审计截止日期框");
    c.until->setGeometry(168, 24, 110, 24);
    c.until->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    c.until->setCalendarPopup(true);
    c.until->setDate(Clock::now().date());
    label("审计用户标签", QStringLiteral("用户"), 290, 30);
    c.user = named(new QComboBox(c.group), "审计用户组合框");
    c.user->setEditable(true);
    c.user->setGeometry(322, 24, 130, 24);
    c.user->addItem(kAll);
    label("审计操作标签", QStringLiteral("操作"), 462, 30);
    c.action = named(new QComboBox(c.group), "审计操作组合框");
    c.action->setGeometry(494, 24, 100, 24);
    c.action->addItem(kAll);
    namespace a = records::audit;
    for (const char* x : {a::kLogin, a::kFiling, a::kAmend, a::kDelete, a::kPrint, a::kExport, a::kBackup, a::kRestore,
                          a::kSendPacs, a::kMergePatients, a::kMoveExamination, a::kAccount})
        c.action->addItem(QString::fromUtf8(x));
    c.query = named(new QPushButton(QStringLiteral("查询"), c.group), "审计查询按钮");
    c.query->setGeometry(606, 22, 70, 28);
    c.exportXls = named(new QPushButton(QStringLiteral("导出EXCEL"), c.group), "审计导出按钮");
    c.exportXls->setGeometry(684, 22, 90, 28);
    c.list = named(new QTableWidget(0, 6, c.group), "审计列表");
    c.list->setGeometry(16, 56, 860, 240);
    QStringList heads;
    for (const char* h : kColumns) heads << QString::fromUtf8(h);
    c.list->setHorizontalHeaderLabels(heads);
    c.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.list->verticalHeader()->hide();
    c.list->setWordWrap(false);
    const int widths[] = {140, 70, 80, 70, 150};
    for (int k = 0; k < 5; ++k) c.list->setColumnWidth(k, widths[k]);
    c.list->horizontalHeader()->setStretchLastSection(true);
    c.state = named(new QLabel(c.group), "审计状态标签");
    c.state->setGeometry(16, 300, 860, 24);

    QObject::connect(c.query, &QPushButton::clicked, c.group, [&w, c] { show(w, c); });
    QObject::connect(c.exportXls, &QPushButton::clicked, c.group, [&w, c] { exportShown(w, c); });
    // Shown fresh whenever the 设置 page comes up: the trail grows with every action.
    QObject::connect(&w, &MainWindow::pageChanged, c.group, [&w, c](int index) {
        if (index == MainWindow::SettingsPageIndex) {
            c.until->setDate(Clock::now().date());
            show(w, c);
        }
    });
    return c;
}

}  // namespace usws
