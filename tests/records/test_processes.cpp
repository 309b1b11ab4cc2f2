// Behaviour across processes: the exclusive open, a deletion killed midway, an upgrade killed midway,
// files that are not databases. The child processes are this test program, re-run with
// USWS_RECORDS_CHILD naming what to do.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <random>

#include "RecordsTestUtil.h"
#include "records/DbCheck.h"
#include "records/PatientIndex.h"
#include "records/SearchIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

// Runs this program as a child doing `what` on path; returns (exit code, stdout).
std::pair<int, std::string> runChild(const std::string& what, const std::string& path, int killAfterMs = -1) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("USWS_RECORDS_CHILD", QString::fromStdString(what));
    env.insert("USWS_RECORDS_PATH", QString::fromStdString(path));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecordsChild.Run", "--gtest_brief=1"});
    if (!p.waitForStarted()) return {-1, {}};
    if (killAfterMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        p.kill();
    }
    p.waitForFinished(60000);
    int code = p.exitStatus() == QProcess::CrashExit ? -9 : p.exitCode();
    return {code, p.readAllStandardOutput().toStdString()};
}

void fill(ExamDatabase& db, int months, int perMonth) {
    db.transaction([&] {
        for (int m = 0; m < months; ++m)
            for (int i = 0; i < perMonth; ++i)
                records::fileExamination(db, test::exam("病人" + std::to_string(i), 1 + i % 2, at(2020 + m / 12, 1 + m % 12, 1 + i % 28)));
        return true;
    });
}

}  // namespace

// The child side. Skipped in a normal run.
TEST(RecordsChild, Run) {
    const std::string what = qEnvironmentVariable("USWS_RECORDS_CHILD").toStdString();
    const std::string path = qEnvironmentVariable("USWS_RECORDS_PATH").toStdString();
    if (what.empty()) GTEST_SKIP() << "child helper";
    RecordStore store;
    OpenError why = OpenError::None;
    if (what == "open") {
        bool ok = store.openExam(path, &why);
        std::printf("%s\n", ok ? "opened" : why == OpenError::Locked ? "locked" : "failed");
        std::fflush(stdout);
        ::_exit(ok ? 0 : 3);
    }
    if (!store.openExam(path, &why)) ::_exit(4);
    if (what.rfind("delete-step-", 0) == 0) {
        int step = std::stoi(what.substr(12));
        ExamDatabase::setDeleteStepHook([step](int s) {
            if (s == step) ::raise(SIGKILL);
        });
        store.exam()->deleteSubtree(1);
        ::_exit(0);
    }
    if (what == "delete-loop") {
        // Deletes months one after the other until the parent kills the process.
        for (;;) {
            int n = store.exam()->rowCount() > 2 ? 1 : -1;
            if (n < 0 || !store.exam()->deleteSubtree(n)) break;
        }
        ::_exit(0);
    }
    if (what.rfind("file-step-", 0) == 0) {
        int step = std::stoi(what.substr(10));
        // Step 1 comes once the folders are written, 2 once the row is (before the commit).
        records::fileExamination(*store.exam(), test::exam("中途", 1, at(2031, 5, 6)), [step](int s) {  // a new year and month
            if (s - 1 == step) ::raise(SIGKILL);
        });
        ::_exit(0);
    }
    if (what == "file-loop") {
        // Files examinations one after the other until the parent kills the process.
        for (int i = 0;; ++i)
            if (records::fileExamination(*store.exam(), test::exam("连续" + std::to_string(i), 1 + i % 2, at(2030, 1 + i / 28 % 12, 1 + i % 28)))
                    ->examination < 0)
                break;
        ::_exit(0);
    }
    if (what == "build-index") {
        std::printf("building\n");
        std::fflush(stdout);
        store.exam()->buildSearchIndex();
        ::_exit(0);
    }
    if (what.rfind("patients-step-", 0) == 0) {
        const int step = std::stoi(what.substr(14));
        setPatientIndexStepHook([step](int s) {
            if (s == step) ::raise(SIGKILL);
        });
        buildPatientIndex(*store.exam());
        ::_exit(0);
    }
    if (what == "upgrade-kill") {
        RecordStore::setUpgradeHook([] { ::raise(SIGKILL); });
        store.upgrade();
        ::_exit(0);
    }
    ::_exit(5);
}

using ProcessTest = test::TempDirTest;

TEST_F(ProcessTest, SecondProcessCannotOpenAnOpenDatabaseAndTheFirstKeepsWorking) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        auto [code, out] = runChild("open", db);
        EXPECT_EQ(code, 3);
        EXPECT_EQ(out, "locked\n");
        EXPECT_GE(records::fileExamination(*store.exam(), test::exam("甲", 1, at(2024, 1, 1)))->examination, 0);
        EXPECT_EQ(store.exam()->rowCount(), 3);
    }
    auto [code, out] = runChild("open", db);
    EXPECT_EQ(code, 0) << out;
}

// The whole check reads the file on a second connection too; afterwards the database is still held
// against every other process, and the connection still files.
TEST_F(ProcessTest, TheWholeCheckLeavesTheDatabaseHeld) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    RecordStore store;
    ASSERT_TRUE(store.openExam(db));
    fill(*store.exam(), 3, 4);
    const FullCheck check = checkWholeDatabase(*store.exam());
    EXPECT_TRUE(check.ok()) << check.problem();
    EXPECT_TRUE(check.status(db).ok());
    auto [code, out] = runChild("open", db);
    EXPECT_EQ(out, "locked\n");
    EXPECT_GE(records::fileExamination(*store.exam(), test::exam("甲", 1, at(2024, 1, 1)))->examination, 0);
    EXPECT_TRUE(checkWholeDatabase(*store.exam()).ok());
    EXPECT_EQ(runChild("open", db).second, "locked\n");
}

TEST_F(ProcessTest, DeletionKilledAtEachStepLeavesTheOldState) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    int before = 0;
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 3, 20);
        before = store.exam()->rowCount();
    }
    for (int step : {1, 2}) {
        auto [code, out] = runChild("delete-step-" + std::to_string(step), db);
        EXPECT_EQ(code, -9);
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        EXPECT_EQ(store.exam()->rowCount(), before) << step;
        auto r = checkDatabase(*store.exam());
        EXPECT_TRUE(r.ok) << r.problem;
    }
}

TEST_F(ProcessTest, DeletionsKilledAtRandomMomentsLeaveAllOrNone) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    std::vector<int> sizes;  // row counts a complete deletion can leave
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 12 * 3, 60);
        int rows = store.exam()->rowCount();
        // Months are deleted from index 1 on: the first month of the first year, again and again.
        sizes.push_back(rows);
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        runChild("delete-loop", db, int(20 + rng() % 150));
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        auto r = checkDatabase(*store.exam());
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.problem;
        // Every examination left is complete: a whole number of months of 60 is gone.
        int exams = 0;
        store.exam()->forEachRow([&](const ExamRecord& x) {
            exams += x.isExamination();
            return true;
        });
        EXPECT_EQ(exams % 60, 0) << round;
    }
}

TEST_F(ProcessTest, UpgradeKilledBeforeTheSwapLeavesTheOldDatabase) {
    std::string db = path("old.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 2, 5);
    }
    // A database of an earlier build: no search index, no 地址标识.
    ASSERT_TRUE(test::rawSql(db, dropSearchIndexSql() + "ALTER TABLE records DROP COLUMN \"地址标识\""));
    std::string pristine = test::readFile(db);
    auto [code, out] = runChild("upgrade-kill", db);
    EXPECT_EQ(code, -9);
    EXPECT_EQ(test::readFile(db), pristine);
    RecordStore store;
    ASSERT_TRUE(store.openExam(db));
    EXPECT_TRUE(store.layout().lacksAddressKind);
    ASSERT_TRUE(store.upgrade());  // a later upgrade still works, over the leftover file
    EXPECT_EQ(store.exam()->rowCount(), 13);
    EXPECT_TRUE(checkDatabase(*store.exam()).ok);
}

namespace {
// The index agrees with the rows, and a keyword found through it lists what the scan lists.
void expectIndexMatchesRows(const std::string& db, const std::string& when) {
    RecordStore store;
    ASSERT_TRUE(store.openExam(db)) << when;
    auto r = checkDatabase(*store.exam());
    EXPECT_TRUE(r.ok) << when << ": " << r.problem;
    EXPECT_EQ(checkSearchIndex(store.exam()->table()), "") << when;
    for (const char* k : {"病人1", "连续1", "2031年", "2030年1月", "1、肝胆"}) {
        const SearchCriteria c{"", "", "", k};
        auto a = store.exam()->search(c), b = store.exam()->searchByScan(c);
        EXPECT_TRUE(store.exam()->lastSearchFromIndex()) << when;
        ASSERT_EQ(a.size(), b.size()) << when << " " << k;
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].index, b[i].index) << when << " " << k;
    }
}
}  // namespace

TEST_F(ProcessTest, FilingOrDeletionKilledAtAnyStepLeavesTheIndexMatchingTheRows) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 3, 20);
    }
    for (const char* what : {"file-step-1", "file-step-2", "delete-step-1", "delete-step-2"}) {
        auto [code, out] = runChild(what, db);
        EXPECT_EQ(code, -9) << what;
        expectIndexMatchesRows(db, what);
    }
    // Killed at random moments of a run of filings, then of deletions.
    std::mt19937 rng(5);
    for (int round = 0; round < 4; ++round) {
        runChild("file-loop", db, int(30 + rng() % 200));
        expectIndexMatchesRows(db, "file-loop " + std::to_string(round));
    }
    for (int round = 0; round < 3; ++round) {
        runChild("delete-loop", db, int(20 + rng() % 100));
        expectIndexMatchesRows(db, "delete-loop " + std::to_string(round));
    }
}

TEST_F(ProcessTest, IndexBuildKilledMidwayLeavesNoIndexOrAWholeOne) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 12, 300);
    }
    ASSERT_TRUE(test::rawSql(db, dropSearchIndexSql()));
    std::mt19937 rng(3);
    bool sawWhole = false;
    for (int round = 0; round < 4 && !sawWhole; ++round) {
        runChild("build-index", db, int(40 + rng() % 400) * (round + 1));
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        if (store.exam()->hasSearchIndex()) {
            sawWhole = true;
            EXPECT_EQ(checkSearchIndex(store.exam()->table()), "");
        } else {
            // Nothing half-built is left: no table, no trigger, no partial index.
            EXPECT_NE(checkSearchIndex(store.exam()->table()).find("没有搜索索引"), std::string::npos);
        }
    }
}

// The login's building of the patient register killed after the ids and halfway through the linking:
// the file opens as it was (rows, no register), passes the check, and the next build does it all.
TEST_F(ProcessTest, PatientRegisterBuildKilledMidwayIsRedoneAtTheNextLogin) {
    std::string db = path("a.edb");
    ASSERT_TRUE(RecordEngine::create(db));
    {
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        fill(*store.exam(), 3, 20);
    }
    ASSERT_TRUE(test::rawSql(db, dropPatientIndexSql()));  // as an earlier build left it
    const std::string pristine = test::readFile(db);
    for (int step : {1, 2}) {
        SCOPED_TRACE(step);
        test::writeFile(db, pristine);
        auto [code, out] = runChild("patients-step-" + std::to_string(step), db);
        EXPECT_EQ(code, -9);
        RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        EXPECT_FALSE(hasPatientIndex(store.exam()->table()));
        EXPECT_FALSE(hasPatientTables(store.exam()->table()));
        EXPECT_EQ(store.exam()->rowCount(), 1 + 3 + 60);
        EXPECT_TRUE(checkDatabase(*store.exam()).ok);
        const PatientIndexBuilt b = buildPatientIndex(*store.exam());
        EXPECT_TRUE(b.ok);
        EXPECT_EQ(b.examinations, 60);
        EXPECT_EQ(b.patients, 60);  // nobody typed a 门诊号/住院号: everyone alone
        EXPECT_TRUE(hasPatientIndex(store.exam()->table()));
        EXPECT_TRUE(checkDatabase(*store.exam()).ok);
    }
}
