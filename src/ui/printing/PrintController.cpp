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
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include "common/Seams.h"
#include "common/Text.h"
#include "output/ReportRecord.h"
#include "records/ExamDatabase.h"
#include "settings/IniFile.h"
#include "ui/capture/CaptureController.h"
#include "ui/logo/Logo.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

constexpr const char* kControllerName = "打印控制";

std::string textOf(const MainWindow& w, const char* name) {
    QWidget* x = w.named<QWidget>(name);
    if (!x) return {};
    if (auto* e = qobject_cast<QLineEdit*>(x)) return ss(e->text());
    if (auto* c = qobject_cast<QComboBox*>(x)) return ss(c->currentText());
    if (auto* p = qobject_cast<QPlainTextEdit*>(x)) return ss(p->toPlainText());
    if (auto* t = qobject_cast<QTextEdit*>(x)) return ss(t->toPlainText());
    if (auto* l = qobject_cast<QLabel*>(x)) return ss(l->text());
    return ss(x->property("text").toString());
}

QDate dateOf(const MainWindow& w, const char* name) {
    if (auto* d = w.named<QDateTimeEdit>(name)) return d->date();
    return {};
}

void pictureBoxSize(const MainWindow& w, const char* name, ReportContent& c) {
    if (auto* box = w.named<QWidget>(name); box && box->width() > 0 && box->height() > 0) {
        c.pictureBoxWidth = box->width();
        c.pictureBoxHeight = box->height();
    }
}

// A file name made from patient values: no folder separators, no leading dot.
QString safeFileName(QString s) {
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& ch : s)
        if (bad.contains(ch) || ch.unicode() < 0x20) ch = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    return s;
}

}  // namespace

PrintController::PrintController(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QString::fromUtf8(kControllerName));
    logo_ = [this] { return logo::loadLogoPicture(w_.state()); };
    diagnosisPicture_ = [this] {
        auto* capture = CaptureController::of(w_);
        return capture ? capture->reportPicture() : QImage();
    };
    // The shown examination's stored picture, read from the database at print time.
    recordPicture_ = [this] {
        records::ExamDatabase* db = w_.store().exam();
        const int number = w_.state().shownRecordNumber;
        return db && number > 0 ? recordPicture(db->picture(number - 1)) : QImage();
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

    diagnosisButton_ = w.named<QPushButton>("打印诊断报告按钮");
    recordButton_ = w.named<QPushButton>("打印记录报告按钮");
    for (QPushButton* b : {diagnosisButton_.data(), recordButton_.data()}) {
        if (!b) continue;
        b->installEventFilter(this);
    }
    if (diagnosisButton_) connect(diagnosisButton_, &QPushButton::clicked, this, &PrintController::printDiagnosis);
    if (recordButton_) connect(recordButton_, &QPushButton::clicked, this, &PrintController::printRecord);

    if (auto* combo = w.named<QComboBox>("报告单纸张组合框"))
        connect(combo, &QComboBox::activated, this,
                [this](int index) { choosePaper(index == 1 ? PaperSize::PaperA4 : PaperSize::Paper16K); });

    connect(&printer_, &ReportPrinter::jobFinished, this, &PrintController::onJobFinished, Qt::QueuedConnection);
}

PrintController* PrintController::of(const MainWindow& w) {
    return w.findChild<PrintController*>(QString::fromUtf8(kControllerName), Qt::FindDirectChildrenOnly);
}

ReportContent PrintController::diagnosisContent() const {
    ReportFormTexts f;
    f.name = textOf(w_, "姓名编辑框");
    f.sex = textOf(w_, "性别编辑框");
    f.age = textOf(w_, "年龄编辑框");
    f.ageUnit = textOf(w_, "岁标签");
    f.addressCaption = textOf(w_, "地址标签");
    f.address = textOf(w_, "地址编辑框");
    f.department = textOf(w_, "送检科室组合框");
    f.findings = textOf(w_, "超声所见编辑框");
    f.impression = textOf(w_, "超声提示编辑框");
    f.remark = textOf(w_, "备注编辑框");
    f.date = dateOf(w_, "检查日期框");
    f.referringDoctor = textOf(w_, "送检医师组合框");
    f.examiningDoctor = textOf(w_, "检查医师组合框");
    ReportContent c = makeReportContent(f, w_.state(), diagnosisPicture_ ? diagnosisPicture_() : QImage(),
                                        logo_ ? logo_() : QImage());
    pictureBoxSize(w_, "诊断画板", c);
    return c;
}

ReportContent PrintController::recordContent() const {
    ReportFormTexts f;
    f.name = textOf(w_, "姓名记录编辑框");
    f.sex = textOf(w_, "性别记录编辑框");
    f.age = textOf(w_, "年龄记录编辑框");
    f.ageUnit = textOf(w_, "岁记录标签");
    f.addressCaption = textOf(w_, "地址记录标签");
    f.address = textOf(w_, "地址记录编辑框");
    f.department = textOf(w_, "科室记录编辑框");
    f.findings = textOf(w_, "描述记录编辑框");
    f.impression = textOf(w_, "结论记录编辑框");
    f.remark = textOf(w_, "备注记录编辑框");
    f.date = dateOf(w_, "记录日期框");
    f.referringDoctor = textOf(w_, "送检医师记录编辑框");
    f.examiningDoctor = textOf(w_, "检查医师记录编辑框");
    ReportContent c = makeReportContent(f, w_.state(), recordPicture_ ? recordPicture_() : QImage(),
                                        logo_ ? logo_() : QImage());
    pictureBoxSize(w_, "记录画板", c);
    return c;
}

bool PrintController::recordShown() {
    if (w_.state().shownRecordNumber > 0) return true;
    showHint(QStringLiteral("请先在记录树中选择一条检查记录，再打印报告。"));
    return false;
}

void PrintController::showHint(const QString& text) {
    if (auto* h = w_.hintLine()) h->show(text);
}

void PrintController::printDiagnosis() {
    choosePrinter();
    printer_.print(diagnosisContent(), ReportVariant::DiagnosisReport);
}

void PrintController::printRecord() {
    if (!recordShown()) return;
    choosePrinter();
    printer_.print(recordContent(), ReportVariant::RecordReport);
}

void PrintController::choosePrinter() {
    // The 设置 page's printer choice, as set.dll has it at the press.
    printer_.setPrinterName(ini::readValue(w_.state().settingsPath(), "set", kPrinterKey));
}

void PrintController::onJobFinished(int, PrintOutcome outcome) {
    // A page that cannot come out is said in one line: nobody should wait at a printer for it.
    if (outcome == PrintOutcome::NoPrinter)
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
    saveSetting(st.settingsPath(), "set", "bgdzz", paper == PaperSize::PaperA4 ? "1" : "");
    if (auto* combo = w_.named<QComboBox>("报告单纸张组合框")) combo->setCurrentIndex(paper == PaperSize::PaperA4 ? 1 : 0);
    st.paperSize = paper;
    showHint(paperChosenHint(paper));
}

bool PrintController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == diagnosisButton_ || watched == recordButton_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::RightButton) break;
            auto* button = static_cast<QWidget*>(watched);
            if (event->type() == QEvent::MouseButtonRelease && button->rect().contains(me->position().toPoint())) {
                menuVariant_ = watched == recordButton_ ? ReportVariant::RecordReport : ReportVariant::DiagnosisReport;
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
    QString folder = qs(w_.state().documentsDirectory);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString suggested = QStringLiteral("超声报告");
    if (!content.name.empty()) suggested += QLatin1Char('-') + qs(content.name);
    if (content.date.isValid()) suggested += QLatin1Char('-') + qs(formatReportDate(content.date));
    suggested = safeFileName(suggested) + QStringLiteral(".pdf");
    const std::string path = FileDialog::getSaveFileName("导出PDF", ss(QDir(folder).filePath(suggested)),
                                                         "PDF文件 (*.pdf)", "pdf");
    if (path.empty()) return false;
    std::string why;
    if (!writeReportPdf(path, content, variant, &why)) {
        showHint(QStringLiteral("无法写入PDF文件：") + qs(path) + QStringLiteral("（") + qs(why) +
                 QStringLiteral("，原有文件未改动）"));
        return false;
    }
    showHint(QStringLiteral("报告已导出为PDF文件：") + qs(path));
    return true;
}

PrintController* attachPrinting(MainWindow& w) {
    if (auto* existing = PrintController::of(w)) return existing;
    return new PrintController(w);
}

}  // namespace usws
