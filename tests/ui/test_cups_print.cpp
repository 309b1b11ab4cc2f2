// Printing through a real CUPS queue: a cups-pdf virtual printer (CUPS-PDF_opt.ppd, which takes the
// 16K custom size) is added as the default printer, the report is printed by a press of 打印报告,
// by `uswsctl print DB ITEM` and `--printer NAME`, and the PDF the queue wrote is read back: one
// page, the paper's size, the patient's texts (as drawn). cupsd is started (and stopped again) when it is not
// running; the test skips only when CUPS cannot run on this machine at all.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "tools/RunTool.h"
#include "ui/capture/CaptureController.h"
#include "ui/MainWindow.h"
#include "ui/printing/PrintController.h"
#include "ui/printing/PrinterSettings.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"
#include "ui/settings/SettingsPage.h"

namespace usws::test {
namespace {

const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

QString runOut(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) p.kill();
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

bool schedulerRunning() { return runOut("lpstat", {"-r"}).contains("scheduler is running"); }

// The folder cups-pdf writes this user's jobs into (its "Out" setting, ${HOME}/PDF by default).
QString cupsPdfOutFolder() {
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf("/etc/cups/cups-pdf.conf");
    if (conf.open(QIODevice::ReadOnly))
        for (const QByteArray& line : conf.readAll().split('\n'))
            if (line.startsWith("Out ")) out = QString::fromUtf8(line.mid(4)).trimmed();
    const passwd* pw = ::getpwuid(::getuid());
    out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(pw ? pw->pw_dir : ""));
    out.replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(pw ? pw->pw_name : ""));
    return out;
}

// One cups-pdf queue for the whole suite, made the default printer; the earlier default, the
// scheduler's state and the queue list are put back afterwards.
class CupsQueue {
public:
    static CupsQueue& get() {
        if (!instance()) instance().reset(new CupsQueue);
        return *instance();
    }
    // Called once all tests have run, while the application object still exists.
    static void release() { instance().reset(); }
    bool ready() const { return ready_; }
    const std::string& whyNot() const { return why_; }
    QString name() const { return name_; }
    QString second() const { return second_; }
    QString outFolder() const { return out_; }

    // Waits for the next PDF the queue writes after `before` (the folder's PDFs at the press).
    QString waitForNewPdf(const std::set<QString>& before, int timeoutMs = 90000) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (const QFileInfo& f : QDir(out_).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
                if (!before.count(f.absoluteFilePath()) && f.size() > 0) {
                    // cups-pdf renames the finished file into place; give it a moment to settle.
                    QThread::msleep(300);
                    return f.absoluteFilePath();
                }
            QThread::msleep(200);
        }
        return {};
    }
    std::set<QString> pdfsNow() const {
        std::set<QString> s;
        for (const QFileInfo& f : QDir(out_).entryInfoList({"*.pdf"}, QDir::Files)) s.insert(f.absoluteFilePath());
        return s;
    }
    int completedJobs(const QString& queue) const {
        return runOut("lpstat", {"-W", "completed", "-o", queue}).split('\n', Qt::SkipEmptyParts).size();
    }

    ~CupsQueue() {
        if (!name_.isEmpty()) {
            if (!oldDefault_.isEmpty()) runOut("lpadmin", {"-d", oldDefault_});
            runOut("lpadmin", {"-x", name_});
            runOut("lpadmin", {"-x", second_});
        }
        if (cupsd_) {
            cupsd_->terminate();
            cupsd_->waitForFinished(10000);
        }
        if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    }

private:
    static std::unique_ptr<CupsQueue>& instance() {
        static std::unique_ptr<CupsQueue> q;
        return q;
    }
    CupsQueue() {
        // ctest runs each test in a process of its own, two at a time: one process at a time owns the
        // scheduler and the default printer.
        lockFd_ = ::open("/tmp/usws-test-cups.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
        for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/backend/cups-pdf"})
            if (!QFileInfo::exists(tool)) {
                why_ = std::string(tool) + " is missing (scripts/setup.sh installs cups and printer-driver-cups-pdf)";
                return;
            }
        if (!QFileInfo::exists(kPpd)) {
            why_ = "CUPS-PDF_opt.ppd is missing";
            return;
        }
        if (!schedulerRunning()) {
            // Ours: run in the foreground as a child, stopped again by its id at the end.
            cupsd_ = std::make_unique<QProcess>();
            cupsd_->start("/usr/sbin/cupsd", {"-f"});
            QElapsedTimer t;
            t.start();
            while (!schedulerRunning() && t.elapsed() < 15000) QThread::msleep(200);
            if (!schedulerRunning()) {
                why_ = "cupsd cannot run here: " + QString::fromUtf8(cupsd_->readAll()).toStdString();
                return;
            }
        }
        const QString d = runOut("lpstat", {"-d"});
        static const QRegularExpression re(QStringLiteral("system default destination: (\\S+)"));
        if (auto m = re.match(d); m.hasMatch()) oldDefault_ = m.captured(1);
        name_ = QStringLiteral("usws-test-%1").arg(::getpid());
        second_ = name_ + QStringLiteral("-b");
        int code = 0;
        QString out = runOut("lpadmin", {"-p", name_, "-E", "-v", "cups-pdf:/", "-P", kPpd}, &code);
        if (code == 0) out = runOut("lpadmin", {"-p", second_, "-E", "-v", "cups-pdf:/", "-P", kPpd}, &code);
        if (code == 0) out = runOut("lpadmin", {"-d", name_}, &code);
        if (code != 0) {
            why_ = "cannot add a queue (lpadmin needs the right to administer CUPS): " + out.toStdString();
            return;
        }
        out_ = cupsPdfOutFolder();
        ready_ = true;
    }

    bool ready_ = false;
    std::string why_;
    QString name_, second_, oldDefault_, out_;
    std::unique_ptr<QProcess> cupsd_;
    int lockFd_ = -1;
};

// The queue and a cupsd of ours are removed after the last test, not at exit.
class CupsCleanup : public ::testing::Environment {
public:
    void TearDown() override { CupsQueue::release(); }
};
[[maybe_unused]] ::testing::Environment* const kCupsCleanup = ::testing::AddGlobalTestEnvironment(new CupsCleanup);

struct PdfFacts {
    int pages = 0;
    double widthPt = 0, heightPt = 0;
};

PdfFacts readPdf(const QString& pdf) {
    PdfFacts f;
    const QString info = runOut("pdfinfo", {pdf});
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    if (auto m = pages.match(info); m.hasMatch()) f.pages = m.captured(1).toInt();
    if (auto m = size.match(info); m.hasMatch()) {
        f.widthPt = m.captured(1).toDouble();
        f.heightPt = m.captured(2).toDouble();
    }
    return f;
}

// The page as pixels (grey, 40 dpi).
QImage renderPage(const QString& pdf, const QString& stem) {
    runOut("pdftoppm", {"-r", "40", "-gray", "-png", "-singlefile", pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// The share of pixels of a that differ clearly from every pixel of b within one pixel around (two
// rasterizers may place an edge one pixel apart); 1 when the sizes differ.
double differingShare(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return 1;
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int v = a.constScanLine(y)[x];
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy >= 0 && yy < b.height() && xx >= 0 && xx < b.width())
                        near = std::abs(v - int(b.constScanLine(yy)[xx])) <= 96;
                }
            differ += !near;
        }
    return double(differ) / (double(a.width()) * a.height());
}

// The queue's PDF shows what our own PDF of the same report shows. cups-pdf makes its PDF from the
// PostScript that CUPS renders the job to, and that path drops the text layer, so the patient's
// texts are compared as drawn: our PDF (whose text is checked) and the queue's, pixel by pixel.
void expectSamePage(const QString& queuePdf, const QString& ownPdf, const QStringList& texts, const QString& stem) {
    const QString ownText = runOut("pdftotext", {ownPdf, "-"}).remove(QRegularExpression(QStringLiteral("\\s+")));
    for (const QString& t : texts) EXPECT_TRUE(ownText.contains(t)) << t.toStdString();
    const QImage queue = renderPage(queuePdf, stem + "-queue");
    const QImage own = renderPage(ownPdf, stem + "-own");
    const QImage blank = [&] {
        QImage b(own.size(), QImage::Format_Grayscale8);
        b.fill(255);
        return b;
    }();
    // Ink covers a little over one per cent of the page; the queue's page may differ from ours by
    // edge pixels of a different rasterizer, never by a text.
    const double ink = differingShare(own, blank);
    EXPECT_GT(ink, 0.005) << "the report page is not blank";
    EXPECT_LT(differingShare(queue, own), ink / 4) << "the queue's page differs from the report; ink " << ink;
    EXPECT_LT(differingShare(own, queue), ink / 4) << "the report's texts are missing on the queue's page; ink " << ink;
}

constexpr double k16KWidthPt = 197 / 25.4 * 72, k16KHeightPt = 271 / 25.4 * 72;
constexpr double kA4WidthPt = 210 / 25.4 * 72, kA4HeightPt = 297 / 25.4 * 72;

class CupsPrint : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!CupsQueue::get().ready()) GTEST_SKIP() << CupsQueue::get().whyNot();
    }
    CupsQueue& q() { return CupsQueue::get(); }
};

// A press of 打印诊断报告按钮 with no PDF seam goes to the default printer: the queue's PDF holds one
// page of 16K with the form's texts. With the 设置 page's choice set to the second queue, the next
// press goes there instead.
TEST_F(CupsPrint, printButtonPrintsOnTheDefaultQueueAndOnTheChosenOne) {
    AppState state;
    state.runDirectory = path();
    state.documentsDirectory = path();
    state.logoMode = "不显";
    MainWindow window(state);
    PrintController* controller = attachPrinting(window, attachRecords(window)->form(), *attachCapture(window));
    controller->setLogoSource([] { return QImage(); });
    attachPrinterSettings(window);
    test::findNamed<QLineEdit>(window, "姓名编辑框")->setText(QStringLiteral("张三"));
    test::findNamed<QLineEdit>(window, "性别编辑框")->setText(QStringLiteral("女"));
    test::findNamed<QPlainTextEdit>(window, "超声所见编辑框")->setPlainText(QStringLiteral("肝脏形态大小正常，血流信号未见异常。"));

    auto before = q().pdfsNow();
    QTest::mouseClick(test::findNamed<QPushButton>(window, "打印诊断报告按钮"), Qt::LeftButton);
    controller->printer().waitForJobs();
    QCoreApplication::processEvents();
    // no error, and the HintLine names the queue that took the job
    EXPECT_TRUE(window.hintLine()->text().startsWith(QStringLiteral("已发送到打印机 ")))
        << window.hintLine()->text().toStdString();
    QString pdf = q().waitForNewPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote no PDF into " << q().outFolder().toStdString();
    PdfFacts f = readPdf(pdf);
    EXPECT_EQ(f.pages, 1);
    EXPECT_NEAR(f.widthPt, k16KWidthPt, 1.5);
    EXPECT_NEAR(f.heightPt, k16KHeightPt, 1.5);
    // The same press into a PDF file of ours, for comparison.
    controller->printer().setPdfOutput(path("own%n.pdf"));
    QTest::mouseClick(test::findNamed<QPushButton>(window, "打印诊断报告按钮"), Qt::LeftButton);
    controller->printer().waitForJobs();
    controller->printer().setPdfOutput("");
    expectSamePage(pdf, QString::fromStdString(path("own2.pdf")), {QStringLiteral("张三"), QStringLiteral("血流信号未见异常")},
                   QString::fromStdString(path("button")));
    QFile::remove(pdf);

    // The 设置 page lists "默认打印机" first and both queues; choosing one stores it in set.dll.
    auto* combo = test::findNamed<QComboBox>(window, "打印机组合框");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("默认打印机"));
    const int at = combo->findData(q().second());
    ASSERT_GE(at, 1) << "queue not listed";
    EXPECT_GE(combo->findData(q().name()), 1);
    combo->setCurrentIndex(at);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "dyj"), q().second().toStdString());

    const int secondJobs = q().completedJobs(q().second());
    before = q().pdfsNow();
    QTest::mouseClick(test::findNamed<QPushButton>(window, "打印诊断报告按钮"), Qt::LeftButton);
    controller->printer().waitForJobs();
    pdf = q().waitForNewPdf(before);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(q().completedJobs(q().second()), secondJobs + 1) << "printed on the chosen queue";
    QFile::remove(pdf);

    combo->setCurrentIndex(0);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "dyj"), "");
}

// uswsctl print without --pdf prints on the default printer; --printer picks a queue; an unknown
// queue is refused with a reason.
TEST_F(CupsPrint, uswsctlPrintsOnTheDefaultAndTheNamedQueue) {
    const std::string db = path("检查.edb");
    {
        records::RecordStore store;
        ASSERT_TRUE(records::RecordEngine::create(db));
        ASSERT_TRUE(store.openExam(db));
        records::ExamRecord r;
        r.name = "李四";
        r.sex = 1;
        r.age = "52";
        r.findings = "超声所见：胆囊大小正常。";
        r.impression = "胆囊未见异常";
        r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        ASSERT_EQ(records::fileExamination(*store.exam(), r)->examination, 2);
    }
    struct Case {
        const char* what;
        QStringList extra;
        double w, h;
    };
    const std::vector<Case> cases = {
        {"default printer, 16K", {}, k16KWidthPt, k16KHeightPt},
        {"named queue, A4", {"--printer", q().second(), "--a4"}, kA4WidthPt, kA4HeightPt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = q().pdfsNow();
        const auto r = runUswsctl(QStringList{"print", QString::fromStdString(db), "2"} + c.extra);
        ASSERT_EQ(r.code, 0) << r.err;
        const QString pdf = q().waitForNewPdf(before);
        ASSERT_FALSE(pdf.isEmpty());
        const PdfFacts f = readPdf(pdf);
        EXPECT_EQ(f.pages, 1);
        EXPECT_NEAR(f.widthPt, c.w, 1.5);
        EXPECT_NEAR(f.heightPt, c.h, 1.5);
        const QString own = QString::fromStdString(path("own.pdf"));
        const auto mine = runUswsctl(QStringList{"print", QString::fromStdString(db), "2", "--pdf", own} +
                                     (c.extra.contains("--a4") ? QStringList{"--a4"} : QStringList{}));
        ASSERT_EQ(mine.code, 0) << mine.err;
        expectSamePage(pdf, own, {QStringLiteral("李四"), QStringLiteral("胆囊未见异常")}, QString::fromStdString(path("tool")));
        QFile::remove(pdf);
    }
    const auto r = runUswsctl({"print", QString::fromStdString(db), "2", "--printer", "没有这台打印机"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("没有名为"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace usws::test
