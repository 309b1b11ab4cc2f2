#include "ui/records/ExportController.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include "common/Clock.h"
#include "common/Failure.h"
#include "common/Seams.h"
#include "output/SpreadsheetExporter.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "settings/AppState.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {

ExportController::ExportController(MainWindow& w, const RecordsControls& page, const RecordFormControls& form)
    : QObject(&w), w_(w), ui_(page), form_(form) {
    connect(ui_.exportAll, &QPushButton::clicked, this, &ExportController::exportAll);
    connect(ui_.exportOne, &QPushButton::clicked, this, &ExportController::exportPerson);
}

void ExportController::exportAll() { run(false, {}, 0); }

void ExportController::exportPerson() {
    const std::string name = ss(form_.name->text());
    if (name.empty()) return;
    run(true, name, output::sexCode(ss(form_.sex->text())));
}

void ExportController::run(bool person, const std::string& name, int sex) {
    if (busy_) return;
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;  // the 记录 page is shown only while a database is open

    const std::string offered =
        "超声检查记录-" + ss(Clock::now().date().toString(QStringLiteral("yyyyMMdd"))) + ".xls";
    std::string path = FileDialog::getSaveFileName("导出EXCEL", dialogFile(w_.state(), "excel", offered),
                                                   "EXCEL(*.xls)", "xls");
    if (path.empty()) return;
    if (QFileInfo(qs(path)).suffix().isEmpty()) path += ".xls";
    rememberDialogFolder(w_.state(), "excel", path);

    output::ExportQuery q;
    q.date1 = ui_.from->date();
    q.date2 = ui_.until->date();
    q.departmentText = ss(ui_.exportDepartment->currentText());
    q.person = person;
    q.name = name;
    q.sex = sex;

    busy_ = true;
    QProgressDialog progress(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, 0, &w_);
    progress.setObjectName(QStringLiteral("导出进度框"));
    progress.setWindowTitle(QStringLiteral("导出EXCEL"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    bool first = true;
    const Result<output::ExportResult> exported = output::SpreadsheetExporter::exportTo(*db, q, path, [&](int scanned, int total, int exported) {
        // Window events run every few tens of milliseconds: the window stays responsive and the
        // cancel button works, while short exports are not slowed down.
        if (first || sinceEvents.elapsed() >= 30 || scanned == total) {
            first = false;
            progress.setMaximum(std::max(total, 1));
            progress.setValue(std::min(scanned, std::max(total, 1)));
            progress.setLabelText(QStringLiteral("正在导出…已导出%1条记录").arg(exported));
            QApplication::processEvents();
            sinceEvents.restart();
        }
        return !progress.wasCanceled();
    });
    progress.close();
    busy_ = false;

    const output::ExportResult& r = *exported;
    if (exported && r.outcome == output::ExportOutcome::Written)
        records::auditDatabase(*db, records::audit::kExport, std::to_string(r.rows) + "条记录 → " + path);
    if (!exported && r.outcome == output::ExportOutcome::ReadFailed)
        MessageBox::inform("部分记录无法读取，导出失败，未写入文件。\r\n" + reportFailure(exported.failure(), "导出EXCEL"), "提示");
    else if (!exported)
        MessageBox::inform("无法写入文件" + path + "，导出失败！\r\n" + reportFailure(exported.failure(), "导出EXCEL"), "提示");
    else if (r.outcome == output::ExportOutcome::Cancelled && w_.hintLine())
        w_.hintLine()->show(QStringLiteral("导出已取消，未写入文件。"));
    else if (r.outcome == output::ExportOutcome::Written && w_.hintLine())
        w_.hintLine()->show(QStringLiteral("已导出 %1 条记录到 %2").arg(r.rows).arg(qs(path)));
}

}  // namespace usws
