// Filings killed part-way: a child process (this test program re-run with USWS_FILING_CHILD) files
// through the workstation's own form and is killed at a chosen step or at a random moment. The
// database must then pass `uswsctl db check` and hold either the whole examination or none of it.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>

#include <random>

#include "FilingTestUtil.h"

using namespace usws;
using namespace usws::test;

namespace {

std::string uswsctl() { return std::string(USWS_BINARY_DIR) + "/uswsctl"; }

// Runs `uswsctl db check PATH`; returns (exit code, output).
std::pair<int, std::string> dbCheck(const std::string& db) {
    QProcess p;
    p.start(QString::fromStdString(uswsctl()), {"db", "check", QString::fromStdString(db)});
    if (!p.waitForFinished(60000)) return {-1, {}};
    return {p.exitCode(), (p.readAllStandardOutput() + p.readAllStandardError()).toStdString()};
}

// Runs this program as the child; killAfterMs >= 0 kills it from here after that time.
int runChild(const std::string& what, const std::string& dir, int killAfterMs = -1) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("USWS_FILING_CHILD", QString::fromStdString(what));
    env.insert("USWS_FILING_DIR", QString::fromStdString(dir));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FilingChild.Run", "--gtest_brief=1"});
    if (!p.waitForStarted()) return -1;
    if (killAfterMs >= 0) {
        // Wait for the child to say it files, then let it run a while.
        p.waitForReadyRead(30000);
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        p.kill();
    }
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::CrashExit ? -9 : p.exitCode();
}

// One patient per number: the dates walk over days, months and years so that folders are created.
QDateTime dateOf(int k) { return QDateTime(QDate(2020 + k / 40, 1 + (k / 4) % 12, 1 + k % 28), QTime(8, 0)); }

}  // namespace

// The child side. Skipped in a normal run.
TEST(FilingChild, Run) {
    const std::string what = qEnvironmentVariable("USWS_FILING_CHILD").toStdString();
    const std::string dir = qEnvironmentVariable("USWS_FILING_DIR").toStdString();
    if (what.empty()) GTEST_SKIP() << "child helper";
    StartOptions o;
    o.programPath = dir + "/run/usws";
    o.runDirectory = dir + "/run";
    o.desktopDirectory = dir + "/desktop";
    o.documentsDirectory = dir + "/docs";
    o.tempDirectory = dir + "/tmp-child";
    o.registerHotkey = false;
    o.showWindow = false;
    QDir().mkpath(QString::fromStdString(o.tempDirectory));
    ExamWorkstation ws(o);
    if (ws.start() != ExamWorkstation::StartResult::Started) ::_exit(3);
    MainWindow& w = *ws.window();
    if (auto* login = test::findNamed<QPushButton>(w, "确定登录按钮")) login->click();
    if (!w.store().exam() && !w.store().openExam(ini::readValue(o.runDirectory + "/set.dll", "sjk", "sjkdz")))
        ::_exit(4);
    auto* filing = ws.controllers().filing;
    if (!filing) ::_exit(5);
    const int first = w.store().exam()->rowCount();
    auto fill = [&](int k) {
        test::findNamed<QLineEdit>(w, "姓名编辑框")->setText(QStringLiteral("病人%1").arg(k));
        test::findNamed<QLineEdit>(w, "性别编辑框")->setText(k % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        test::findNamed<QLineEdit>(w, "年龄编辑框")->setText(QString::number(20 + k % 60));
        test::findNamed<QPlainTextEdit>(w, "超声所见编辑框")->setPlainText(QStringLiteral("肝脏形态大小正常。编号%1").arg(k));
        test::findNamed<QPlainTextEdit>(w, "超声提示编辑框")->setPlainText(QStringLiteral("1、肝脏未见异常"));
        test::findNamed<QComboBox>(w, "送检科室组合框")->setEditText(QStringLiteral("科室%1").arg(k % 3));
        test::findNamed<QComboBox>(w, "检查医师组合框")->setEditText(QStringLiteral("医师%1").arg(k % 4));
        test::findNamed<QDateTimeEdit>(w, "检查日期框")->setDateTime(dateOf(k));
    };
    if (what.rfind("step-", 0) == 0) {
        const int at = std::stoi(what.substr(5));
        setFilingStepHook([at](int s) {
            if (s == at) ::raise(SIGKILL);
        });
        fill(first);
        test::findNamed<QPushButton>(w, "记录备案按钮")->click();
        ::_exit(0);
    }
    if (what == "loop") {
        std::printf("filing\n");
        std::fflush(stdout);
        for (int k = first;; ++k) {
            fill(k);
            if (!filing->fileExamination()) ::_exit(6);
        }
    }
    ::_exit(2);
}

class FilingInterruptedTest : public FilingTest {
protected:
    // A database with a few examinations, named in set.dll; the workstation of this process closed
    // so that the child can hold the file.
    void SetUp() override {
        FilingTest::SetUp();
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(uswsctl()))) << "build uswsctl first";
        startLoggedIn();
        for (int k = 0; k < 3; ++k) {
            find<QLineEdit>("姓名编辑框")->setText(QStringLiteral("病人%1").arg(k));
            find<QDateTimeEdit>("检查日期框")->setDateTime(dateOf(k));
            ASSERT_TRUE(filing().fileExamination());
        }
        stop();
    }

    struct Snapshot {
        std::vector<std::string> rows;
        std::string last;  // every field of the last row but the picture, and the picture's size
    };
    Snapshot snapshot() {
        records::RecordStore store;
        EXPECT_TRUE(store.openExam(dbPath));
        Snapshot s;
        if (!store.exam()) return s;
        for (const auto& r : store.exam()->treeRows()) s.rows.push_back(rowText(r.index, r.parent, r.name));
        if (auto r = store.exam()->lastRow()) {
            s.last = r->itemName + "|" + r->name + "|" + r->age + "|" + r->findings + "|" + r->impression + "|" +
                     r->department + "|" + r->examiner + "|" + records::dateTimeToText(r->time) + "|" +
                     std::to_string(r->picture.size());
        }
        return s;
    }
    // Every examination row complete: name, texts, a decodable picture.
    void expectCompleteExaminations() {
        records::RecordStore store;
        ASSERT_TRUE(store.openExam(dbPath));
        int n = 0;
        store.exam()->forEachRow(
            [&](const records::ExamRecord& r) {
                if (!r.isExamination()) return true;
                ++n;
                EXPECT_TRUE(startsWith(r.name, "病人")) << r.index;
                EXPECT_EQ(r.itemName, std::to_string(r.time.date().day()) + "—" + r.name) << r.index;
                EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(r.picture), "JPEG").isNull()) << r.index;
                return true;
            },
            true);
        EXPECT_GE(n, 3);
    }
};

// Killed after each row of the transaction: nothing of the examination is left. Killed after the
// commit: the examination is there, whole.
TEST_F(FilingInterruptedTest, KilledAtEachStep) {
    for (int step : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(step);
        const Snapshot before = snapshot();
        EXPECT_EQ(runChild("step-" + std::to_string(step), path()), -9);
        auto [code, out] = dbCheck(dbPath);
        EXPECT_EQ(code, 0) << out;
        const Snapshot after = snapshot();
        if (step <= 3) {
            EXPECT_EQ(after.rows, before.rows);
            EXPECT_EQ(after.last, before.last);
        } else {
            ASSERT_GT(after.rows.size(), before.rows.size());
            EXPECT_NE(after.last, before.last);
            EXPECT_NE(after.last.find("病人"), std::string::npos);
        }
    }
    expectCompleteExaminations();
}

// Killed at random moments while filing one examination after another (new days, months and years):
// the file always passes the check and holds only whole examinations.
TEST_F(FilingInterruptedTest, KilledAtRandomMoments) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> ms(5, 400);
    std::size_t rows = snapshot().rows.size();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(runChild("loop", path(), ms(rng)), -9);
        auto [code, out] = dbCheck(dbPath);
        ASSERT_EQ(code, 0) << out;
        const std::size_t now = snapshot().rows.size();
        EXPECT_GE(now, rows);
        rows = now;
    }
    expectCompleteExaminations();
}
