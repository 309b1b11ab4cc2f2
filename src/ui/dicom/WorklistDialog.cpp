/*
 * Builds the worklist dialog: a search box, a refresh button, a status line and an eight-column
 * table of entries. refresh() reads the settings, runs the worklist query on the thread pool
 * through offThread and, back on the GUI thread, stores the entries and calls fill(). fill()
 * rebuilds the table from entries_, filtered by the search text. choose() maps the selected row
 * back to its entry and hands it to the chosen callback. Each table item carries its entry's index
 * in entries_, so filtering never breaks the row-to-entry mapping, and busy_ keeps a second query
 * from starting while one runs.
 */
#include "ui/dicom/WorklistDialog.h"

#include <QAbstractItemView>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/Clock.h"
#include "common/Codes.h"
#include "common/Text.h"
#include "dicom/DicomText.h"
#include "ui/UiHelpers.h"
#include "ui/dicom/OffThread.h"

namespace usws {

namespace {

// Shows the time as HH:MM from the first four characters of the DICOM time, e.g. "143000" gives
// "14:30"; a time shorter than four characters gives an empty string.
QString scheduledText(const dicom::WorklistEntry& e) {
    QString t = e.scheduledTime.size() >= 4
                    ? qs(e.scheduledTime.substr(0, 2) + ":" + e.scheduledTime.substr(2, 2))
                    : QString();
    const QDate d = dicom::dateFromDicom(e.scheduledDate);
    // An unreadable date is left out. A valid date on another day than today is put in front as
    // "MM-dd ", so a booking for another day reads "MM-dd 14:30".
    if (d.isValid() && d != Clock::now().date()) t = d.toString(QStringLiteral("MM-dd ")) + t;
    return t;
}


}  // namespace

WorklistDialog::WorklistDialog(const QDateTimeEdit* examDate, std::function<dicom::DicomSettings()> settings,
                               std::function<void(const dicom::WorklistEntry&)> chosen,
                               std::function<void(const dicom::DicomServer&, const dicom::NetResult&)> queried,
                               QWidget* parent)
    : QDialog(parent),
      examDate_(examDate),
      settings_(std::move(settings)),
      chosen_(std::move(chosen)),
      queried_(std::move(queried)) {
    setObjectName(QStringLiteral("工作列表窗口"));
    setWindowTitle(QStringLiteral("工作列表"));
    resize(780, 440);
    auto* findLabel = new QLabel(QStringLiteral("查找姓名"), this);
    findLabel->setObjectName(QStringLiteral("工作列表查找标签"));
    findLabel->setGeometry(12, 12, 56, 24);
    search_ = named(new QLineEdit(this), "工作列表查找编辑框");
    search_->setGeometry(70, 12, 140, 24);
    refresh_ = named(new QPushButton(QStringLiteral("刷新"), this), "工作列表刷新按钮");
    refresh_->setGeometry(220, 11, 70, 26);
    status_ = named(new QLabel(this), "工作列表状态标签");
    // Two lines: a failure names the server and what to check, and is read whole.
    status_->setGeometry(300, 4, 468, 38);
    status_->setWordWrap(true);
    table_ = named(new QTableWidget(0, 8, this), "工作列表表格");
    table_->setGeometry(12, 44, 756, 340);
    table_->setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
                                       QStringLiteral("患者ID"), QStringLiteral("检查号"), QStringLiteral("送检科室"),
                                       QStringLiteral("送检医师"), QStringLiteral("预约时间")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Only the first seven columns get fixed widths; the eighth, the scheduled time, takes the
    // rest through setStretchLastSection.
    const int widths[] = {90, 40, 50, 110, 110, 110, 90};
    for (int i = 0; i < 7; ++i) table_->setColumnWidth(i, widths[i]);
    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), "工作列表确定按钮");
    ok->setGeometry(596, 396, 80, 28);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), "工作列表取消按钮");
    cancel->setGeometry(688, 396, 80, 28);

    connect(refresh_, &QPushButton::clicked, this, &WorklistDialog::refresh);
    // Each change of the search text refilters the entries already fetched, without a new query.
    connect(search_, &QLineEdit::textChanged, this, &WorklistDialog::fill);
    connect(ok, &QPushButton::clicked, this, &WorklistDialog::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda drops the row and column of the double-click; choose() reads the current row
    // instead, which the click has just set.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
}

// Ignored while a query is running. With no worklist host set, it only says so on the status line
// and never sets busy_.
void WorklistDialog::refresh() {
    if (busy_) return;
    // Settings are read anew on each refresh, so a change made on the settings page applies
    // without reopening the dialog.
    const dicom::DicomSettings s = settings_();
    if (s.worklistHost.empty()) {
        status_->setText(QStringLiteral("请先在设置页填写工作列表服务器"));
        return;
    }
    busy_ = true;
    refresh_->setEnabled(false);
    status_->setText(QStringLiteral("正在查询工作列表…"));
    // The server and today's date are captured by value, because the work lambda runs on a pool
    // thread and must not touch the dialog.
    const dicom::DicomServer server = s.worklist();
    const QDate date = Clock::now().date();
    using Result = std::pair<dicom::NetResult, std::vector<dicom::WorklistEntry>>;
    offThread<Result>(
        this,
        [server, date] {
            Result r;
            // findWorklist fills r.second with the entries and returns the outcome, which goes
            // into r.first.
            r.first = dicom::findWorklist(server, date, r.second);
            return r;
        },
        [this, server](Result& r) {
            busy_ = false;
            refresh_->setEnabled(true);
            // The callback is told of every outcome, failures included, before the status line
            // changes.
            if (queried_) queried_(server, r.first);
            // On failure the earlier entries_ and table stay as they were; only the status line
            // shows the message.
            if (!r.first.ok) {
                status_->setText(qs(r.first.message));
                return;
            }
            entries_ = std::move(r.second);
            status_->setText(entries_.empty() ? QStringLiteral("今天没有本机的超声检查预约")
                                              : QStringLiteral("共 %1 条预约").arg(entries_.size()));
            fill();
        });
}

// Clears the table and adds a row for each entry whose patientName or rawName contains the trimmed
// search text, ignoring case. An empty search keeps every entry.
void WorklistDialog::fill() {
    const QString needle = search_->text().trimmed();
    // Ages are computed at the form's exam date, or at today's date when no date box was given.
    const QDate examDate = examDate_ ? examDate_->date() : Clock::now().date();
    table_->setRowCount(0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const dicom::WorklistEntry& e = entries_[i];
        if (!needle.isEmpty() && !qs(e.patientName).contains(needle, Qt::CaseInsensitive) &&
            !qs(e.rawName).contains(needle, Qt::CaseInsensitive))
            continue;
        const dicom::Age age = dicom::ageAt(dicom::dateFromDicom(e.birthDate), examDate);
        const int row = table_->rowCount();
        table_->insertRow(row);
        // An entry without age text gets an empty age cell rather than a unit on its own.
        const QString cells[] = {qs(e.patientName), qs(e.sex),
                                 age.text.empty() ? QString() : qs(age.text + codes::ageUnitText(age.unit)),
                                 qs(e.patientId), qs(e.accessionNumber), qs(e.department),
                                 qs(e.referringPhysician), scheduledText(e)};
        for (int col = 0; col < 8; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            // Every cell of the row stores the entry's index in entries_, so a filtered table
            // still leads back to the right entry.
            item->setData(Qt::UserRole, static_cast<int>(i));
            table_->setItem(row, col, item);
        }
    }
    // The first row is selected so that 确定 works without a click.
    if (table_->rowCount() > 0) table_->selectRow(0);
}

// With no current row, it asks for one on the status line. Otherwise it reads the index stored in
// column 0, passes that entry to chosen_ and closes the dialog with accept().
void WorklistDialog::choose() {
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, 0)) {
        status_->setText(QStringLiteral("请先选择一条预约"));
        return;
    }
    const int i = table_->item(row, 0)->data(Qt::UserRole).toInt();
    // An index outside entries_ returns silently and leaves the dialog open.
    if (i < 0 || i >= static_cast<int>(entries_.size())) return;
    chosen_(entries_[static_cast<std::size_t>(i)]);
    accept();
}

}  // namespace usws
