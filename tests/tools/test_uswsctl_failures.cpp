// uswsctl when things go wrong: a damaged page, a full disk, a kill midway, an unreadable file, output
// named over an input or a database, out-of-range numbers. Every failure exits non-zero with a
// Chinese reason and leaves the patient data as it was.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <random>

#include "RunTool.h"
#include "common/AtomicFile.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "support/DamagedFile.h"
#include "support/TestSupport.h"

using usws::test::runUswsctl;
using usws::test::ToolOutcome;

namespace {

constexpr int kNobody = 65534;

// uswsctl with limits set in the child before it starts: a file size cap (a full disk as the
// program sees it: writes fail with EFBIG) and, when running as root, another user.
ToolOutcome runLimited(const QStringList& args, long long maxFileBytes, bool asNobody = false) {
    QProcess p;
    p.setChildProcessModifier([maxFileBytes, asNobody] {
        if (maxFileBytes >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit l{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
        if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(99);
    });
    p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), args);
    p.waitForFinished(120000);
    ToolOutcome r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class UswsctlFailures : public usws::test::TempDirTest {
protected:
    QString q(const std::string& name) const { return QString::fromStdString(path(name)); }
    // A sample database of n examinations; returns its bytes.
    std::string sample(const std::string& name, int n) {
        ToolOutcome r = runUswsctl({"db", "sample", q(name), "--exams", QString::number(n)});
        EXPECT_EQ(r.code, 0) << r.err;
        return usws::test::readFile(path(name));
    }
    std::string check(const std::string& name) { return runUswsctl({"db", "check", q(name)}).out; }
};

}  // namespace

// One leaf page of "records" overwritten: no command may present the rows it can still read as all.
TEST_F(UswsctlFailures, ADamagedPageIsReportedByEveryReaderAndNothingIsWritten) {
    sample("s.edb", 2000);
    ASSERT_GT(usws::test::overwriteLeafPage(path("s.edb"), "肝脏", 10), 0);

    ToolOutcome r = runUswsctl({"db", "check", q("s.edb")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(contains(r.out, "正常")) << r.out;
    EXPECT_TRUE(contains(r.out, "损坏")) << r.out;

    r = runUswsctl({"export", q("s.edb"), "--from", "2000-01-01", "--to", "2030-12-31", q("all.xls")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(contains(r.err, "损坏")) << r.err;
    EXPECT_FALSE(usws::fileExists(path("all.xls")));

    r = runUswsctl({"db", "tree", q("s.edb")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(contains(r.err, "损坏")) << r.err;
}

TEST_F(UswsctlFailures, DbCreateNeverReplacesAnExistingDatabaseUnasked) {
    const std::string before = sample("s.edb", 200);
    struct Case {
        const char* what;
        bool force, readOnly, heldOpen;
    };
    const Case cases[] = {
        {"without --force", false, false, false},
        {"write-protected", true, true, false},
        {"held open by the workstation", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(path("s.edb").c_str(), c.readOnly ? 0400 : 0600);
        usws::records::RecordStore holder;
        if (c.heldOpen) { ASSERT_TRUE(holder.openExam(path("s.edb"))); }
        QStringList args{"db", "create", q("s.edb")};
        if (c.force) args << "--force";
        ToolOutcome r = runUswsctl(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, "未改动")) << r.err;
        holder.closeAll();
        EXPECT_EQ(usws::test::readFile(path("s.edb")), before);
    }
    ::chmod(path("s.edb").c_str(), 0600);
    ToolOutcome r = runUswsctl({"db", "create", q("s.edb"), "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(check("s.edb"), "正常：0行"));
}

TEST_F(UswsctlFailures, OutputIsNeverWrittenOverAnInputOrADatabase) {
    const std::string db = sample("s.edb", 30), other = sample("other.edb", 5);
    usws::test::writeFile(path("set.dll"), "[set]\r\nbgdbt=测试医院\r\n");
    ASSERT_EQ(::symlink(path("s.edb").c_str(), path("link.pdf").c_str()), 0);
    const QStringList exportArgs{"export", q("s.edb"), "--from", "2000-01-01", "--to", "2030-12-31"};
    const QStringList printArgs{"print", q("s.edb"), "3", "--settings", q("set.dll"), "--pdf"};
    const std::vector<QStringList> cases = {
        exportArgs + QStringList{q("s.edb")},      // the input itself
        exportArgs + QStringList{q("other.edb")},  // another examination database
        exportArgs + QStringList{q("link.pdf")},   // the input under another name
        printArgs + QStringList{q("s.edb")},
        printArgs + QStringList{q("set.dll")},
        printArgs + QStringList{q("other.edb")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        ToolOutcome r = runUswsctl(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, "未写入")) << r.err;
    }
    EXPECT_EQ(usws::test::readFile(path("s.edb")), db);
    EXPECT_EQ(usws::test::readFile(path("other.edb")), other);
    EXPECT_EQ(usws::test::readFile(path("set.dll")), "[set]\r\nbgdbt=测试医院\r\n");
}

TEST_F(UswsctlFailures, NumbersAndFilesOutOfRangeAreRefused) {
    sample("s.edb", 30);
    struct Case {
        QStringList args;
        const char* reason;
    };
    const Case cases[] = {
        {{"print", q("s.edb"), "4294967299", "--pdf", q("a.pdf")}, "超出范围"},
        {{"print", q("s.edb"), "99999999999999999999", "--pdf", q("a.pdf")}, "超出范围"},
        {{"print", q("s.edb"), "3", "--pdf", q("a.pdf"), "--settings", q("missing.dll")}, "无法读取设置文件"},
        {{"print", q("s.edb"), "3", "--pdf", q("a.pdf"), "--settings", q("")}, "无法读取设置文件"},
        {{"db", "sample", q("n.edb"), "--exams", "abc"}, "--exams"},
        {{"db", "sample", q("n.edb"), "--exams", "99999999999"}, "--exams"},
        {{"db", "sample", q("n.edb"), "--exams", "-5"}, "--exams"},
        {{"db", "sample", q("n.edb"), "--exams", "12x"}, "--exams"},
        {{"db", "sample", q("n.edb"), "--exams", "5", "--seed", "99999999999"}, "--seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ToolOutcome r = runUswsctl(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(usws::fileExists(path("a.pdf")));
    EXPECT_FALSE(usws::fileExists(path("n.edb")));
}

// A disk that fills midway: the failure is said, no count is printed, the database keeps what it had.
TEST_F(UswsctlFailures, SampleOnAFullDiskFailsAndKeepsTheDatabase) {
    sample("s.edb", 100);
    const std::string before = check("s.edb");
    const long long size = (long long)usws::test::readFile(path("s.edb")).size();
    ToolOutcome r = runLimited({"db", "sample", q("s.edb"), "--exams", "3000"}, size + 64 * 1024);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, "写入失败")) << r.err;
    EXPECT_EQ(check("s.edb"), before);
    EXPECT_TRUE(contains(before, "正常")) << before;
}

// The issue's own reproduction: sample killed at random moments, then every command still opens it.
TEST_F(UswsctlFailures, SampleKilledAtRandomMomentsLeavesADatabaseThatOpens) {
    std::mt19937 rng(23);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess p;
        p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), {"db", "sample", q("k.edb"), "--exams", "1500"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(150 + rng() % 900);
        p.kill();
        p.waitForFinished();
        const std::string c = check("k.edb");
        EXPECT_TRUE(contains(c, "正常")) << c;
        EXPECT_FALSE(usws::fileExists(path("k.edb-journal")));
    }
}

// db check, db tree, export and print only read: a foreign SQLite file without our indexes and side
// tables stays byte for byte the same.
TEST_F(UswsctlFailures, ReadingCommandsNeverWrite) {
    const std::string file = path("foreign.edb");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string sql = usws::records::createTableSql(usws::records::examSchema()) +
                                ";INSERT INTO records (\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\") "
                                "VALUES (0,-1,4,5,'2024年'),(1,0,4,5,'3月');"
                                "INSERT INTO records (\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\",\"姓名\",\"性别\",\"时间\") "
                                "VALUES (2,1,0,1,'5—张三','张三',1,'2024-03-05 09:00:00')";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string before = usws::test::readFile(file);
    const std::vector<QStringList> commands = {
        {"db", "check", q("foreign.edb")},
        {"db", "tree", q("foreign.edb")},
        {"export", q("foreign.edb"), "--from", "2024-01-01", "--to", "2024-12-31", q("out.xls")},
        {"print", q("foreign.edb"), "2", "--pdf", q("out.pdf")},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        ToolOutcome r = runUswsctl(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(usws::test::readFile(file), before);
    }
}

TEST_F(UswsctlFailures, AnUnreadableFileIsSaidToBeUnreadable) {
    sample("s.edb", 10);
    ::chmod(path("s.edb").c_str(), 0);
    const bool root = ::geteuid() == 0;
    if (root) ::chmod(path().c_str(), 0755);  // nobody may enter the folder but not read the file
    for (const QStringList& args : {QStringList{"db", "check", q("s.edb")}, QStringList{"db", "tree", q("s.edb")}}) {
        ToolOutcome r = runLimited(args, -1, root);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(contains(r.err, "无法读取")) << r.err;
        EXPECT_FALSE(contains(r.err, "不是数据库文件")) << r.err;
    }
    ::chmod(path("s.edb").c_str(), 0600);
}

// A killed create or export leaves its temporary file; the next run of the same operation removes it.
TEST_F(UswsctlFailures, StaleTemporaryFilesOfAKilledRunAreRemovedByTheNextRun) {
    QProcess gone;  // a process id that has just ended
    gone.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(gone.waitForFinished());
    const std::string pid = gone.readAllStandardOutput().trimmed().toStdString();
    ASSERT_FALSE(pid.empty());
    sample("s.edb", 10);
    const std::vector<std::string> stale = {"n.edb.new-" + pid + "-0", "n.edb.new-" + pid + "-0-journal",
                                            "out.xls.tmp-" + pid + "-AbC123"};
    for (const auto& s : stale) usws::test::writeFile(path(s), "张三 half written");
    const std::string live = "out.xls.tmp-" + std::to_string(::getpid()) + "-XyZ789";  // a running writer's
    usws::test::writeFile(path(live), "in progress");
    EXPECT_EQ(runUswsctl({"db", "create", q("n.edb")}).code, 0);
    EXPECT_EQ(runUswsctl({"export", q("s.edb"), "--from", "2000-01-01", "--to", "2030-12-31", q("out.xls")}).code, 0);
    for (const auto& s : stale) EXPECT_FALSE(usws::fileExists(path(s))) << s;
    EXPECT_TRUE(usws::fileExists(path(live)));
}
