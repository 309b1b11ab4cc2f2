// Printing on the main window: the paper menu and combo box, the two print buttons (through the PDF seam of ReportPrinter), the record page's print before any record,
// the missing printer, PDF export and the preview.
#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "common/Seams.h"
#include "support/TestSupport.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "settings/IniFile.h"
#include "ui/capture/CaptureController.h"
#include "ui/MainWindow.h"
#include "ui/printing/PrintController.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"

namespace usws::test {
namespace {

QString pdfText(const std::string& pdf, bool bbox = false) {
    QProcess p;
    QStringList args;
    if (bbox) args << "-bbox";
    args << QString::fromStdString(pdf) << "-";
    p.start("pdftotext", args);
    p.waitForFinished(30000);
    // Qt's text layer gives some ideographs as Kangxi radicals (生 as U+2F63); NFKC undoes that.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// yMin of the first word that is exactly `word` in pdftotext -bbox output; -1 when absent.
double yMinOf(const QString& html, const QString& word) {
    const qsizetype at = html.indexOf(QStringLiteral("\">") + word + QStringLiteral("</word>"));
    if (at < 0) return -1;
    const qsizetype start = html.lastIndexOf(QStringLiteral("yMin=\""), at) + 6;
    return html.mid(start, html.indexOf('"', start) - start).toDouble();
}

class PrintControllerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        state.documentsDirectory = path();
        state.logoMode = "不显";
        window = std::make_unique<MainWindow>(state);
        records = attachRecords(*window);
        controller = attachPrinting(*window, records->form(), *attachCapture(*window));
        controller->setLogoSource([] { return QImage(); });
    }
    void TearDown() override {
        controller->printer().waitForJobs();
        QCoreApplication::processEvents();
        window.reset();
        TempDirTest::TearDown();
    }
    QString hint() const { return window->hintLine()->text(); }
    template <class T>
    T* named(const char* n) {
        T* x = test::findNamed<T>(window, n);
        EXPECT_TRUE(x) << n;
        return x;
    }
    // The control of the diagnosis form, made when the window lacks it (the date and doctor boxes
    // went missing from the form in one revision; the print must still read them by name).
    template <class T>
    T* formControl(const char* n) {
        if (T* x = test::findNamed<T>(window, n)) return x;
        auto* x = new T(test::findNamed<QWidget>(window, "诊断分组框"));
        x->setObjectName(QString::fromUtf8(n));
        return x;
    }
    void fillDiagnosisForm() {
        named<QLineEdit>("姓名编辑框")->setText(QStringLiteral(" 张 三"));
        named<QLineEdit>("性别编辑框")->setText(QStringLiteral("男"));
        named<QLineEdit>("年龄编辑框")->setText(QStringLiteral("35"));
        named<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("内科"));
        named<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("肝脏形态大小正常。\n胆囊未见异常。"));
        auto* referrer = formControl<QComboBox>("送检医师组合框");
        referrer->setEditable(true);
        referrer->setEditText(QStringLiteral("李医生"));
        auto* examiner = formControl<QComboBox>("检查医师组合框");
        examiner->setEditable(true);
        examiner->setEditText(QStringLiteral("王医生"));
        formControl<QDateTimeEdit>("检查日期框")->setDate(QDate(2024, 3, 5));
    }
    // Waits for the worker and delivers its queued report to the controller.
    void settle() {
        controller->printer().waitForJobs();
        QCoreApplication::processEvents();
    }

    AppState state;
    std::unique_ptr<MainWindow> window;
    RecordsUi* records = nullptr;
    PrintController* controller = nullptr;
};

// Both buttons: a right-button release opens "纸张右键" (and presses nothing); each paper item
// writes set.dll, sets the combo box, AppState and the hint. The combo box does the same.
TEST_F(PrintControllerTest, paperChoiceFromTheMenuAndTheCombo) {
    auto* combo = named<QComboBox>("报告单纸张组合框");
    for (const char* buttonName : {"打印诊断报告按钮", "打印记录报告按钮"}) {
        auto* button = named<QPushButton>(buttonName);
        QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(10, 10));
        QMenu* menu = controller->paperMenu();
        ASSERT_TRUE(menu->isVisible()) << buttonName;
        EXPECT_EQ(menu->objectName(), QStringLiteral("纸张右键"));
        QStringList texts;
        for (auto* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        EXPECT_EQ(texts, (QStringList{"用16开纸打印", "用A4纸打印", "打印预览", "导出PDF"}));
        menu->actions()[1]->trigger();
        menu->hide();
        EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "bgdzz", "(none)"), "1");
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(state.paperSize, PaperSize::PaperA4);
        EXPECT_EQ(hint(), QStringLiteral("当前用A4纸打印报告，若需16开纸打印请右击<打印报告>按钮或到设置标签页进行设置。"));
        menu->actions()[0]->trigger();
        EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "bgdzz", "(none)"), "");
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(state.paperSize, PaperSize::Paper16K);
        EXPECT_EQ(hint(), QStringLiteral("当前用16开纸打印报告，若需A4纸打印请右击<打印报告>按钮或到设置标签页进行设置。"));
    }
    combo->activated(1);
    EXPECT_EQ(state.paperSize, PaperSize::PaperA4);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "bgdzz", "(none)"), "1");
    combo->activated(0);
    EXPECT_EQ(state.paperSize, PaperSize::Paper16K);
    EXPECT_EQ(hint(), QStringLiteral("当前用16开纸打印报告，若需A4纸打印请右击<打印报告>按钮或到设置标签页进行设置。"));
}

// The diagnosis page's print takes the form at the press: patient line without spaces, the age with
// its unit, the department combo's text, the picture; the examiner 10 units above the referrer.
TEST_F(PrintControllerTest, diagnosisButtonPrintsTheFormAsPressed) {
    fillDiagnosisForm();
    QImage picture(918, 358, QImage::Format_RGB32);
    picture.fill(Qt::red);
    controller->setDiagnosisPictureSource([picture] { return picture; });
    controller->printer().setPdfOutput(path("diag%n.pdf"));
    ini::writeValue(state.settingsPath(), "set", "dyj", "B超室打印机");
    QTest::mouseClick(named<QPushButton>("打印诊断报告按钮"), Qt::LeftButton);
    named<QLineEdit>("姓名编辑框")->setText(QStringLiteral("后改"));
    settle();
    const std::string pdf = path("diag1.pdf");
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    const QString html = pdfText(pdf, true);
    EXPECT_GT(yMinOf(html, "张三"), 0);
    EXPECT_LT(yMinOf(html, "后改"), 0);
    EXPECT_GT(yMinOf(html, "内科"), 0);
    EXPECT_TRUE(html.contains("35")) << "age";
    const double referrer = yMinOf(html, "李医生");
    const double examiner = yMinOf(html, "王医生");
    ASSERT_GT(referrer, 0);
    EXPECT_NEAR(referrer - examiner, 10 * 72.0 / 2540, 0.01);
    // The page came out: the hint says on which printer to look for it.
    EXPECT_EQ(hint(), QStringLiteral("已发送到打印机 B超室打印机"));
}

TEST_F(PrintControllerTest, recordButtonBeforeAnyRecordSaysWhyAndPrintsNothing) {
    controller->printer().setPdfOutput(path("rec%n.pdf"));
    state.shownRecordNumber = 0;
    QTest::mouseClick(named<QPushButton>("打印记录报告按钮"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("rec1.pdf"))));
    ASSERT_FALSE(MessageBox::shown().empty());
    EXPECT_EQ(MessageBox::shown().back().text, "请先选择一条检查记录");
    EXPECT_FALSE(controller->exportPdf(ReportVariant::RecordReport));
    EXPECT_TRUE(FileDialog::requests().empty());
}

// The record page's values, and the picture stored with the shown examination, read from the open
// database at print time; the examiner on the footer line.
TEST_F(PrintControllerTest, recordButtonPrintsTheShownRecord) {
    const std::string db = path("库.edb");
    ASSERT_TRUE(records::RecordEngine::create(db));
    ASSERT_TRUE(window->store().openExam(db));
    records::ExamRecord exam;
    exam.name = "赵六";
    exam.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    QImage red(918, 358, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "JPEG", 75);
    exam.picture = jpeg.toStdString();
    const int index = records::fileExamination(*window->store().exam(), exam)->examination;
    ASSERT_GE(index, 0);
    records->showRow(index);  // the page shows it, as a click in the tree does

    auto field = [&](const char* name, const char* text) { named<QLineEdit>(name)->setText(QString::fromUtf8(text)); };
    field("姓名记录编辑框", "赵六");
    field("送检医师记录编辑框", "李医生");
    field("检查医师记录编辑框", "王医生");
    controller->printer().setPdfOutput(path("rec%n.pdf"));
    QTest::mouseClick(named<QPushButton>("打印记录报告按钮"), Qt::LeftButton);
    settle();
    const std::string pdf = path("rec1.pdf");
    const QString html = pdfText(pdf, true);
    EXPECT_GT(yMinOf(html, "赵六"), 0);
    EXPECT_NEAR(yMinOf(html, "李医生"), yMinOf(html, "王医生"), 0.001);
    QProcess ppm;
    ppm.start("pdftoppm", {"-r", "50", "-png", "-singlefile", QString::fromStdString(pdf), QString::fromStdString(path("rec"))});
    ppm.waitForFinished(30000);
    const QImage shot(QString::fromStdString(path("rec.png")));
    ASSERT_FALSE(shot.isNull());
    const QColor mid = shot.pixelColor(static_cast<int>((1700 + 8000) * 50 / 2540.0), static_cast<int>((1000 + 5800) * 50 / 2540.0));
    EXPECT_GT(mid.red(), 200);
    EXPECT_LT(mid.green(), 60);
}

TEST_F(PrintControllerTest, withoutAPrinterTheHintSaysTheReportDidNotPrint) {
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    fillDiagnosisForm();
    QTest::mouseClick(named<QPushButton>("打印诊断报告按钮"), Qt::LeftButton);
    settle();
    EXPECT_EQ(hint(), QStringLiteral("没有可用的默认打印机，报告未能打印；右击<打印报告>按钮可预览或导出PDF。"));
    HintLine* line = window->hintLine();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(hint()), line->width()) << "one line of the hint area";
}

TEST_F(PrintControllerTest, exportPdfThroughTheFileDialog) {
    fillDiagnosisForm();
    named<QLineEdit>("姓名编辑框")->setText(QStringLiteral("../张/三"));
    FileDialog::setNextFileName(path("导出.pdf"));
    ASSERT_TRUE(controller->exportPdf(ReportVariant::DiagnosisReport));
    ASSERT_EQ(FileDialog::requests().size(), 1u);
    const auto& req = FileDialog::requests()[0];
    EXPECT_TRUE(req.save);
    EXPECT_EQ(req.title, "导出PDF");
    // The suggested name is made safe: the patient's name cannot lead out of the folder.
    EXPECT_EQ(req.directory, path("超声报告-.._张_三-2024年3月5日.pdf"));
    EXPECT_TRUE(pdfText(path("导出.pdf")).contains(QStringLiteral("_张/三").mid(2)));
    EXPECT_TRUE(hint().startsWith(QStringLiteral("报告已导出为PDF文件：")));

    FileDialog::setNextFileName("");  // cancelled
    EXPECT_FALSE(controller->exportPdf(ReportVariant::DiagnosisReport));
    FileDialog::setNextFileName(path("没有/这个/文件夹.pdf"));
    EXPECT_FALSE(controller->exportPdf(ReportVariant::DiagnosisReport));
    EXPECT_TRUE(hint().startsWith(QStringLiteral("无法写入PDF文件：")));
}

TEST_F(PrintControllerTest, previewShowsExactlyOnePageOfTheChosenPaper) {
    fillDiagnosisForm();
    state.paperSize = PaperSize::PaperA4;
    QPrintPreviewDialog* dialog = controller->makePreview(ReportVariant::DiagnosisReport, window.get());
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_TRUE(widget);
    widget->updatePreview();
    EXPECT_EQ(widget->pageCount(), 1);
    EXPECT_NEAR(dialog->printer()->pageLayout().fullRect(QPageLayout::Millimeter).height(), 297, 0.5);
    delete dialog;
}

}  // namespace
}  // namespace usws::test
