#include "ui/printing/PrintController.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include "common/Seams.h"
#include "common/Text.h"
#include "output/ReportRecord.h"
#include "records/Accounts.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "settings/SettingsKeys.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/logo/Logo.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsForm.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

constexpr const char* kControllerName = "打印控制";

std::string textOf(const QWidget* x) {
    if (!x) return {};
    if (auto* e = qobject_cast<const QLineEdit*>(x)) return ss(e->text());
    if (auto* c = qobject_cast<const QComboBox*>(x)) return ss(c->currentText());
    if (auto* p = qobject_cast<const QPlainTextEdit*>(x)) return ss(p->toPlainText());
    if (auto* t = qobject_cast<const QTextEdit*>(x)) return ss(t->toPlainText());
    if (auto* l = qobject_cast<const QLabel*>(x)) return ss(l->text());
    return ss(x->property("text").toString());
}

void pictureBoxSize(const QWidget* box, ReportContent& c) {
    if (box && box->width() > 0 && box->height() > 0) {
        c.pictureBoxWidth = box->width();
        c.pictureBoxHeight = box->height();
    }
}

}  // namespace

PrintController::PrintController(MainWindow& w, const DiagnosisControls& form, const RecordsForm& record,
                                 const PrintControls& controls, const CaptureController& capture)
    : QObject(&w), w_(w), form_(form), recordForm_(record), record_(record.controls()), capture_(capture),
      ui_(controls) {
    setObjectName(QString::fromUtf8(kControllerName));
    logo_ = [this] { return logo::loadLogoPicture(w_.state()); };
    diagnosisPicture_ = [this] { return capture_.reportPicture(); };
    // The shown examination's stored picture, read from the database at print time, from the row the
    // page's fields came from (never from a row that took its place after a deletion).
    recordPicture_ = [this] {
        records::ExamDatabase* db = w_.store().exam();
        const int index = shownExamination();
        return db && index >= 0 ? recordPicture(db->picture(index)) : QImage();
    };

    menu_ = new QMenu(&w);
    menu_->setObjectName(QStringLiteral("纸张右键"));
    auto* k16 = menu_->addAction(QStringLiteral("用16开纸打印"));
    auto* a4 = menu_->addAction(QStringLiteral("用A4纸打印"));
    menu_->addSeparator();
    auto* pre = menu_->addAction(QStringLiteral("打印预览"));
    auto* pdf = menu_->addAction(QStringLiteral("导出PDF"));
    connect(k16, &QAction::triggered, this, [this] { choosePaper(PaperSize::Paper16K); });
    connect(a4, &QAction::triggered, this, [this] { choosePaper(PaperSize::PaperA4); });
    connect(pre, &QAction::triggered, this, [this] { preview(menuVariant_); });
    connect(pdf, &QAction::triggered, this, [this] { exportPdf(menuVariant_); });

    for (QPushButton* b : {form_.print, ui_.recordPrint}) b->installEventFilter(this);
    connect(form_.print, &QPushButton::clicked, this, &PrintController::printDiagnosis);
    connect(ui_.recordPrint, &QPushButton::clicked, this, &PrintController::printRecord);

    connect(ui_.paper, &QComboBox::activated, this,
            [this](int index) { choosePaper(index == 1 ? PaperSize::PaperA4 : PaperSize::Paper16K); });

    connect(&printer_, &ReportPrinter::jobFinished, this, &PrintController::onJobFinished, Qt::QueuedConnection);
}

ReportContent PrintController::diagnosisContent() const {
    const PatientLine& p = form_.patient;
    ReportFormTexts f;
    f.name = textOf(p.name);
    f.sex = textOf(p.sex);
    f.age = textOf(p.age);
    f.ageUnit = textOf(p.ageUnit);
    f.addressCaption = textOf(p.addressCaption);
    f.address = textOf(p.address);
    f.department = textOf(p.department);
    f.findings = textOf(form_.findings);
    f.impression = textOf(form_.impression);
    f.remark = textOf(form_.remark);
    f.date = form_.examDate->date();
    f.referringDoctor = textOf(form_.referrer);
    f.examiningDoctor = textOf(form_.examiner);
    ReportContent c = makeReportContent(f, w_.state(), diagnosisPicture_ ? diagnosisPicture_() : QImage(),
                                        logo_ ? logo_() : QImage());
    // The report picture's box on the form.
    pictureBoxSize(capture_.canvas(), c);
    if (auto* db = w_.store().exam())
        c.signature = QImage::fromData(QByteArray::fromStdString(records::signatureFor(*db, w_.state().accountName, f.examiningDoctor)));
    return c;
}

ReportContent PrintController::recordContent() const {
    const RecordFormControls& r = record_;
    ReportFormTexts f;
    f.name = textOf(r.name);
    f.sex = textOf(r.sex);
    f.age = textOf(r.age);
    f.ageUnit = textOf(r.ageUnit);
    f.addressCaption = textOf(r.addressCaption);
    f.address = textOf(r.address);
    f.department = textOf(r.department);
    f.findings = textOf(r.findings);
    f.impression = textOf(r.impression);
    f.remark = textOf(r.remark);
    f.date = r.date->date();
    f.referringDoctor = textOf(r.referrer);
    f.examiningDoctor = textOf(r.examiner);
    ReportContent c = makeReportContent(f, w_.state(), recordPicture_ ? recordPicture_() : QImage(),
                                        logo_ ? logo_() : QImage());
    pictureBoxSize(r.canvas, c);
    if (auto* db = w_.store().exam(); db && shownExamination() >= 0) {
        c.amendmentMark = records::amendmentMark(*db, shownExamination());
        const std::string signer = records::signerOfExamination(*db, shownExamination());
        c.signature = QImage::fromData(QByteArray::fromStdString(records::signatureFor(*db, signer, f.examiningDoctor)));
    }
    return c;
}

int PrintController::shownExamination() const { return recordForm_.shownExamination(); }

bool PrintController::recordShown() {
    // A folder, an emptied page or a row that is no longer the one shown: printing would put one
    // row's fields beside another row's picture.
    if (shownExamination() >= 0) return true;
    MessageBox::inform("请先选择一条检查记录", "提示");
    return false;
}

void PrintController::showHint(const QString& text) {
    if (auto* h = w_.hintLine()) h->show(text);
}

void PrintController::printDiagnosis() {
    const std::string name = choosePrinter();
    if (auto* db = w_.store().exam()) records::auditDatabase(*db, records::audit::kPrint, "诊断页报告（未备案）：" + textOf(form_.patient.name));
    jobPrinters_[printer_.print(diagnosisContent(), ReportVariant::DiagnosisReport)] = name;
}

void PrintController::printRecord() {
    if (!recordShown()) return;
    const std::string name = choosePrinter();
    if (auto* db = w_.store().exam()) records::auditExamination(*db, records::audit::kPrint, shownExamination());
    jobPrinters_[printer_.print(recordContent(), ReportVariant::RecordReport)] = name;
}

std::string PrintController::choosePrinter() {
    // The 设置 page's printer choice, as set.dll has it at the press.
    const std::string chosen = keys::read(w_.state().settingsPath(), keys::kPrinter);
    printer_.setPrinterName(chosen);
    return chosen.empty() ? ss(QPrinterInfo::defaultPrinterName()) : chosen;
}

void PrintController::onJobFinished(int job, PrintOutcome outcome) {
    const auto it = jobPrinters_.find(job);
    const std::string printer = it == jobPrinters_.end() ? std::string() : it->second;
    if (it != jobPrinters_.end()) jobPrinters_.erase(it);
    // Which printer to walk to: the 设置 page may name another than the system's default.
    if (outcome == PrintOutcome::Printed)
        showHint(printer.empty() ? QStringLiteral("报告已发送到打印机。")
                                 : QStringLiteral("已发送到打印机 %1").arg(qs(printer)));
    // A page that cannot come out is said in one line: nobody should wait at a printer for it.
    else if (outcome == PrintOutcome::NoPrinter)
        showHint(QStringLiteral("没有可用的默认打印机，报告未能打印；右击<打印报告>按钮可预览或导出PDF。"));
    else if (outcome == PrintOutcome::Failed)
        showHint(QStringLiteral("打印机没有接受打印任务，报告未能打印，请检查打印机。"));
}

QString PrintController::paperChosenHint(PaperSize paper) {
    return paper == PaperSize::PaperA4
               ? QStringLiteral("当前用A4纸打印报告，若需16开纸打印请右击<打印报告>按钮或到设置标签页进行设置。")
               : QStringLiteral("当前用16开纸打印报告，若需A4纸打印请右击<打印报告>按钮或到设置标签页进行设置。");
}

void PrintController::choosePaper(PaperSize paper) {
    AppState& st = w_.state();
    saveSetting(st.settingsPath(), keys::kPaper, paper == PaperSize::PaperA4 ? "1" : "");
    ui_.paper->setCurrentIndex(paper == PaperSize::PaperA4 ? 1 : 0);
    st.paperSize = paper;
    showHint(paperChosenHint(paper));
}

bool PrintController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_.print || watched == ui_.recordPrint) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::RightButton) break;
            auto* button = static_cast<QWidget*>(watched);
            if (event->type() == QEvent::MouseButtonRelease && button->rect().contains(me->position().toPoint())) {
                menuVariant_ = watched == ui_.recordPrint ? ReportVariant::RecordReport : ReportVariant::DiagnosisReport;
                menu_->popup(me->globalPosition().toPoint());
            }
            return true;  // the right button never presses the button
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QPrintPreviewDialog* PrintController::makePreview(ReportVariant variant, QWidget* parent) {
    const ReportContent content =
        variant == ReportVariant::RecordReport ? recordContent() : diagnosisContent();
    auto* dialog = new QPrintPreviewDialog(parent);
    dialog->setObjectName(QStringLiteral("打印预览窗口"));
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPrinter* printer = dialog->printer();
    printer->setFullPage(true);
    printer->setPageLayout(reportPageLayout(content.paper));
    printer->setDocName(qs(content.title));
    const ReportLayout layout = layoutReport(content, variant);
    connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
            [layout, content](QPrinter* p) { drawReport(*p, layout, content); });
    return dialog;
}

void PrintController::preview(ReportVariant variant) {
    if (variant == ReportVariant::RecordReport && !recordShown()) return;
    makePreview(variant, &w_)->open();
}

bool PrintController::exportPdf(ReportVariant variant) {
    if (variant == ReportVariant::RecordReport && !recordShown()) return false;
    const ReportContent content = variant == ReportVariant::RecordReport ? recordContent() : diagnosisContent();
    QString suggested = QStringLiteral("超声报告");
    if (!content.name.empty()) suggested += QLatin1Char('-') + qs(content.name);
    if (content.date.isValid()) suggested += QLatin1Char('-') + qs(formatReportDate(content.date));
    const std::string path = FileDialog::getSaveFileName(
        "导出PDF", dialogFile(w_.state(), "pdf", ss(suggested) + ".pdf"), "PDF文件 (*.pdf)", "pdf");
    if (path.empty()) return false;
    rememberDialogFolder(w_.state(), "pdf", path);
    if (const Status written = writeReportPdf(path, content, variant); !written) {
        showHint(QStringLiteral("无法写入PDF文件：") + qs(path) + QStringLiteral("，原有文件未改动。") +
                 qs(reportFailure(written.failure(), "写入PDF")));
        return false;
    }
    showHint(QStringLiteral("报告已导出为PDF文件：") + qs(path));
    return true;
}

PrintController* attachPrinting(MainWindow& w, const RecordsForm& record, const CaptureController& capture) {
    const MainWindowControls& c = w.controls();
    return new PrintController(w, c.diagnosis, record, PrintControls{c.records.print, c.settings.paper}, capture);
}

}  // namespace usws
