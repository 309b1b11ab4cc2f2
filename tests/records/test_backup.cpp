// Backup and restore of an examination database: names, mode, checks, rotation, stale temporary
// files, a backup taken while the same connection files examinations, restore with its safety copy,
// runs killed at every stage and at random moments, and a full disk. The child processes are this
// test program, re-run with USWS_BACKUP_CHILD naming what to do.
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "RecordsTestUtil.h"
#include "records/Backup.h"
#include "records/DbCheck.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;
namespace fs = std::filesystem;

namespace {

// A database of `exams` examinations over a few months, each with a picture of `pictureBytes`.
void fill(ExamDatabase& db, int exams, std::size_t pictureBytes = 2000, int firstMonth = 1) {
    // All examinations are filed in one transaction. i / 40 picks the month and i % 28 the day, so
    // i = 45 gives month firstMonth + 1, day 18. The sex alternates between 1 and 2.
    db.transaction([&] {
        for (int i = 0; i < exams; ++i) {
            auto r = test::exam("病人" + std::to_string(i), 1 + i % 2, at(2024, firstMonth + i / 40, 1 + i % 28));
            // Each picture is a run of a single letter, a to z by index, so pictures of
            // neighbouring rows differ.
            r.picture = std::string(pictureBytes, char('a' + i % 26));
            records::fileExamination(db, r);
        }
        return true;
    });
}

// Returns names only, sorted, so folder contents can be compared as lists.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Any name containing .usws-tmp counts, including the journals of temporary files.
bool hasTemporary(const std::string& folder) {
    for (const auto& n : filesIn(folder))
        if (n.find(".usws-tmp") != std::string::npos) return true;
    return false;
}

// Returns the permission bits only, for example 0600, or -1 when stat fails.
int mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs this program as a child doing `what`; returns (exit code or -9 when killed, stdout).
std::pair<int, std::string> runChild(const std::string& what, const std::string& db, const std::string& dir,
                                     const std::string& arg = {}, int killAfterMs = -1, QStringList wrapper = {}) {
    // The child is this test program running only BackupChild.Run. Environment variables tell it
    // what to do, which database and folder to use, and one extra argument.
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("USWS_BACKUP_CHILD", QString::fromStdString(what));
    env.insert("USWS_BACKUP_DB", QString::fromStdString(db));
    env.insert("USWS_BACKUP_DIR", QString::fromStdString(dir));
    env.insert("USWS_BACKUP_ARG", QString::fromStdString(arg));
    p.setProcessEnvironment(env);
    QStringList args = {"--gtest_filter=BackupChild.Run", "--gtest_brief=1"};
    // With a wrapper, its first item is the program to start, and this program with its arguments
    // follows the rest, as in unshare -m ... -- program.
    if (wrapper.isEmpty()) {
        p.start(QCoreApplication::applicationFilePath(), args);
    } else {
        const QString program = wrapper.takeFirst();
        p.start(program, wrapper + QStringList{QCoreApplication::applicationFilePath()} + args);
    }
    if (!p.waitForStarted()) return {-1, {}};
    // The child is killed after the given milliseconds whether or not it has finished. A kill
    // shows as a crash exit and is reported as -9.
    if (killAfterMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        p.kill();
    }
    // Waits up to two minutes for a child that is not killed.
    p.waitForFinished(120000);
    int code = p.exitStatus() == QProcess::CrashExit ? -9 : p.exitCode();
    return {code, p.readAllStandardOutput().toStdString()};
}

// Prints one line per result as code|message, with -1 as the code on success. The output is
// flushed because the child ends with _exit, which does not flush.
void say(const BackupResult& r) {
    std::printf("%d|%s\n", r.ok() ? -1 : int(r.failure().code), r->message.c_str());
    std::fflush(stdout);
}

}  // namespace

// The child side. Skipped in a normal run.
TEST(BackupChild, Run) {
    std::string what = qEnvironmentVariable("USWS_BACKUP_CHILD").toStdString();
    // "whole-…": a backup as uswsctl runs it, the file copied whole by its only user.
    const bool whole = what.rfind("whole-", 0) == 0;
    // The whole- prefix is cut off, and it only sets soleUser on the backups below.
    if (whole) what = what.substr(6);
    const std::string db = qEnvironmentVariable("USWS_BACKUP_DB").toStdString();
    const std::string dir = qEnvironmentVariable("USWS_BACKUP_DIR").toStdString();
    const std::string arg = qEnvironmentVariable("USWS_BACKUP_ARG").toStdString();
    // With no USWS_BACKUP_CHILD set, the test skips, so a normal run passes over it.
    if (what.empty()) GTEST_SKIP() << "child helper";
    // Installs a stage hook that kills the process with SIGKILL at the named stage, leaving the
    // files as a crash would.
    auto killAt = [](const std::string& stage) {
        setBackupStageHook([stage](const std::string& s, const std::string&) {
            if (s == stage) ::raise(SIGKILL);
        });
    };
    if (what.rfind("restore", 0) == 0) {
        // "restore-stage-" is 14 characters long, so what remains is the stage name.
        if (what.rfind("restore-stage-", 0) == 0) killAt(what.substr(14));
        if (what == "restore-loop") {
            // Restores the two backups in turn until the parent kills the process.
            for (int i = 0;; ++i) restoreDatabase(i % 2 ? arg : dir, db, QDateTime::currentDateTime().addSecs(i));
        }
        // The restore time 2025-01-01 09:30 names the safety copy
        // exams-before-restore-20250101-093000.edb, which the parent looks for.
        say(restoreDatabase(arg, db, at(2025, 1, 1)));
        ::_exit(0);
    }
    if (what == "tmpfs") {
        // A small file system of our own, in the private mount namespace `unshare -m` gave this process.
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + arg).c_str()) != 0) {
            std::printf("cannot-mount\n");
            ::_exit(0);
        }
        // Two older backups on it, then the new one that does not fit.
        for (const char* name : {"exams-20240101-090000.edb", "exams-20240102-090000.edb"})
            if (!copyFileSynced(db, dir + "/" + name)) ::_exit(7);
    }
    // SIGXFSZ is ignored so that writing past the limit fails with an error instead of killing the
    // child. The limit is the byte count given in arg.
    if (what == "fsize") {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = rlim_t(std::stoul(arg));
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The child opens its own connection and backs up through that connection's raw handle.
    RecordStore store;
    if (!store.openExam(db)) ::_exit(4);
    sqlite3* h = store.exam()->table().handle();
    // "backup-stage-" is 13 characters long, so what remains is the stage name.
    if (what.rfind("backup-stage-", 0) == 0) killAt(what.substr(13));
    // Backs up forever, one second later each time and keeping 3, until the parent kills the
    // process.
    if (what == "backup-loop") {
        BackupControl loop;
        loop.soleUser = whole;
        for (int i = 0;; ++i) backupDatabase(h, db, dir, 3, at(2025, 1, 1).addSecs(i), loop);
    }
    // Eight pages per step means a backup of the filled database takes several steps.
    BackupControl c;
    c.pagesPerStep = 8;
    c.soleUser = whole;
    say(backupDatabase(h, db, dir, 3, at(2025, 1, 1), c));
    // After the tmpfs backup, each file left in the folder is printed with its check result, which
    // is empty when the file is whole.
    if (what == "tmpfs") {
        for (const auto& n : filesIn(dir)) std::printf("%s|%s\n", n.c_str(), checkDatabaseFile(dir + "/" + n).c_str());
        std::fflush(stdout);
    }
    ::_exit(0);
}

// Adds a backup folder under the test's directory; backup() works through the engine's own
// connection.
class BackupTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        folder = path("备份");
        fs::create_directory(folder);
    }
    sqlite3* handle() { return db().table().handle(); }
    BackupResult backup(const QDateTime& when, int keep = 7) { return backupDatabase(handle(), dbPath, folder, keep, when); }
    std::string folder;
};

TEST_F(BackupTest, BackupIsACheckedPrivateCopyNamedByItsTime) {
    fill(db(), 50);
    // The time 2024-03-05 09:07:02 gives the name exams-20240305-090702.edb.
    const BackupResult r = backup(at(2024, 3, 5, 9, 7, 2));
    ASSERT_TRUE(r.ok()) << r->message;
    EXPECT_EQ(r->path, folder + "/exams-20240305-090702.edb");
    EXPECT_EQ(r->examinations, 50);
    EXPECT_EQ(mode(r->path), 0600);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"exams-20240305-090702.edb"});  // no temporary, no journal

    int exams = -1;
    // An empty check result means the copy passed. The count of examinations comes back through
    // the pointer.
    EXPECT_EQ(checkDatabaseFile(r->path, &exams), "");
    EXPECT_EQ(exams, 50);
    {
        RecordStore copy;
        ASSERT_TRUE(copy.openExam(r->path));
        EXPECT_EQ(treeText(*copy.exam()), treeText(db()));
        EXPECT_EQ(copy.exam()->row(5)->picture, db().row(5)->picture);
    }

    // The listing reads the time back from the file name and the count of examinations from the
    // file itself.
    const auto list = listBackups(folder, dbPath);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].time, at(2024, 3, 5, 9, 7, 2));
    EXPECT_EQ(list[0].examinations, 50);
    // The listed size is the backup's size on disk.
    EXPECT_EQ(list[0].size, (long long)fs::file_size(r->path));
    // The database itself keeps working.
    EXPECT_GE(file("后来", 1, at(2024, 3, 5)), 0);
}

// uswsctl's way: nobody else writes, so the file is copied whole, and the copy is that file to the
// byte; the checks of the copy are the same.
TEST_F(BackupTest, TheOnlyUserCopiesTheFileWholeAndChecksTheCopy) {
    fill(db(), 70, 5000);
    BackupControl c;
    c.soleUser = true;
    // Only the copying phase is recorded, and its last report must reach the total.
    long long lastDone = 0, total = 0;
    c.progress = [&](BackupControl::Phase p, long long done, long long all) {
        if (p == BackupControl::Phase::Copying) lastDone = done, total = all;
    };
    const BackupResult r = backupDatabase(handle(), dbPath, folder, 7, at(2024, 4, 1), c);
    ASSERT_TRUE(r.ok()) << r->message;
    EXPECT_EQ(r->examinations, 70);
    // Copied whole, the backup is the database byte for byte.
    EXPECT_EQ(test::readFile(r->path), test::readFile(dbPath));
    EXPECT_EQ(mode(r->path), 0600);
    EXPECT_GT(total, 0);
    EXPECT_EQ(lastDone, total);
    EXPECT_FALSE(hasTemporary(folder));
    // A damaged copy still fails its check, and nothing is named.
    setBackupStageHook([](const std::string& stage, const std::string& tmp) {
        if (stage != "copied") return;
        int fd = ::open(tmp.c_str(), O_WRONLY);
        const std::string junk(2 * 4096, '\x5a');
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), off_t(fs::file_size(tmp) / 2 / 4096 * 4096)), ssize_t(junk.size()));
        ::close(fd);
    });
    const BackupResult bad = backupDatabase(handle(), dbPath, folder, 7, at(2024, 4, 2), c);
    setBackupStageHook({});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.failure().code, FailureCode::Damaged) << bad->message;
    // Only the first backup is listed; the damaged copy was neither given a name nor left behind.
    EXPECT_EQ(listBackups(folder, dbPath, false).size(), 1u);
    EXPECT_FALSE(hasTemporary(folder));
    // Cancelled midway: no backup, no temporary file.
    std::atomic<bool> stop{true};
    // The flag is already set when the run starts, so it ends cancelled without a backup.
    c.cancel = &stop;
    const BackupResult stopped = backupDatabase(handle(), dbPath, folder, 7, at(2024, 4, 3), c);
    EXPECT_FALSE(stopped.ok());
    // The result is marked as cancelled as well as not ok.
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_EQ(listBackups(folder, dbPath, false).size(), 1u);
    EXPECT_FALSE(hasTemporary(folder));
}

TEST_F(BackupTest, RotationKeepsTheNewestOfThisDatabaseOnly) {
    fill(db(), 5);
    // Files of other databases and the safety copies of restores share the folder and stay.
    for (const char* other : {"other-20200101-000000.edb", "exams-before-restore-20200101-000000.edb", "exams-notes.txt"})
        test::writeFile(folder + "/" + other, "x");
    struct Case {
        int keep;
        int runs;
        std::vector<std::string> left;
    };
    // Runs are one second apart from 09:00:00. Keeping 1 of 3 leaves :02, keeping 3 of 5 leaves
    // :02 to :04, and keeping 7 of 2 removes nothing. In each case the number removed is runs
    // minus keep.
    const std::vector<Case> cases = {
        {1, 3, {"exams-20240101-090002.edb"}},
        {3, 5, {"exams-20240101-090002.edb", "exams-20240101-090003.edb", "exams-20240101-090004.edb"}},
        {7, 2, {"exams-20240101-090000.edb", "exams-20240101-090001.edb"}},
    };
    for (const auto& c : cases) {
        // Clears the previous case's backups so each case counts only its own runs.
        for (const auto& e : listBackups(folder, dbPath, false)) fs::remove(e.path);
        std::vector<std::string> removed;
        for (int i = 0; i < c.runs; ++i) {
            const BackupResult r = backup(at(2024, 1, 1, 9, 0, i), c.keep);
            ASSERT_TRUE(r.ok()) << r->message;
            removed.insert(removed.end(), r->removed.begin(), r->removed.end());
        }
        std::vector<std::string> left;
        // Inserting at the front reverses the listing, which comes newest first, so the expected
        // names read oldest first.
        for (const auto& e : listBackups(folder, dbPath, false)) left.insert(left.begin(), fs::path(e.path).filename().string());
        EXPECT_EQ(left, c.left) << "keep " << c.keep;
        EXPECT_EQ(int(removed.size()), std::max(0, c.runs - c.keep)) << "keep " << c.keep;
    }
    // A file of another database, a restore's safety copy and a file that is not a backup are
    // never rotated away.
    for (const char* other : {"other-20200101-000000.edb", "exams-before-restore-20200101-000000.edb", "exams-notes.txt"})
        EXPECT_TRUE(fs::exists(folder + "/" + other)) << other;
}

TEST_F(BackupTest, TwoBackupsInOneSecondGetTwoNames) {
    fill(db(), 3);
    const BackupResult a = backup(at(2024, 1, 1, 9, 0, 0));
    const BackupResult b = backup(at(2024, 1, 1, 9, 0, 0));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(fs::path(a->path).filename(), "exams-20240101-090000.edb");
    // The second backup in the same second moves on one second to a free name.
    EXPECT_EQ(fs::path(b->path).filename(), "exams-20240101-090001.edb");
}

// A copy that fails a check is never given a final name, and the older backups stay.
TEST_F(BackupTest, FailedChecksKeepTheOlderBackups) {
    fill(db(), 20);
    // At most 2 backups are kept, so a third backup that passed would rotate one away. A failed
    // one leaves both.
    ASSERT_TRUE(backup(at(2024, 1, 1), 2).ok());
    ASSERT_TRUE(backup(at(2024, 1, 2), 2).ok());
    const auto before = filesIn(folder);

    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"damaged pages in the copy",
         [] {
             setBackupStageHook([](const std::string& stage, const std::string& tmp) {
                 if (stage != "copied") return;
                 // Overwrite a run of pages in the middle of the copy.
                 int fd = ::open(tmp.c_str(), O_WRONLY);
                 const std::string junk(3 * 4096, '\x5a');
                 ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), off_t(fs::file_size(tmp) / 2 / 4096 * 4096)), ssize_t(junk.size()));
                 ::close(fd);
             });
         },
         "备份文件检查未通过"},
        // The search index is checked as `db check` checks it; the message says how to mend it.
        {"a row's words gone from the search index",
         [this] {
             // The search index's delete command removes row 4's words from the index while the
             // row stays, so the index no longer matches the records.
             ASSERT_EQ(sqlite3_exec(handle(),
                                    "INSERT INTO \"records_搜索_短\"(\"records_搜索_短\",rowid,\"关键词\",\"姓名\",\"送检医师\",\"检查医师\") "
                                    "SELECT 'delete',id,\"关键词\",\"姓名\",\"送检医师\",\"检查医师\" FROM \"records_搜索_短词源\" WHERE id=4",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         "与记录不一致"},
        {"a result entry of the search index changed",
         [this] {
             // One stored result entry gets a different name, and the message points to db check
             // --repair.
             ASSERT_EQ(sqlite3_exec(handle(), "UPDATE \"records_搜索_命中\" SET \"姓名\"='别人的名字' WHERE id=5", nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         "db check --repair"},
        {"a broken record tree in the database",
         [this] {
             // Row 4's item index is set to 99, beyond the rows of this 20-examination database,
             // so the tree check fails.
             ASSERT_EQ(sqlite3_exec(handle(), "UPDATE records SET \"项目索引\"=99 WHERE rowid=4", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         "记录树检查"},
    };
    // The hook is cleared after each run, so only the first case damages the copy; the later cases
    // change the live database through its own connection.
    for (const auto& c : cases) {
        c.damage();
        const BackupResult r = backup(at(2024, 1, 3), 2);
        setBackupStageHook({});
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.failure().code, FailureCode::Damaged) << c.name;
        EXPECT_NE(r->message.find(c.says), std::string::npos) << c.name << ": " << r->message;
        // The message also says the earlier backups were left unchanged, and comparing the folder
        // proves it.
        EXPECT_NE(r->message.find("以前的备份未改动"), std::string::npos) << r->message;
        EXPECT_EQ(filesIn(folder), before) << c.name;
    }
}

TEST_F(BackupTest, MissingFolderIsSaid) {
    fill(db(), 2);
    // A folder that does not exist fails as Missing, and the message names the folder.
    const BackupResult r = backupDatabase(handle(), dbPath, path("拔掉的U盘/备份"), 7, at(2024, 1, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().code, FailureCode::Missing);
    EXPECT_NE(r->message.find("拔掉的U盘/备份"), std::string::npos) << r->message;
}

TEST_F(BackupTest, StaleTemporariesGoButOneInUseStays) {
    fill(db(), 2);
    // Two temporary files left by other runs: one unlocked, with a journal, and one held under an
    // exclusive flock.
    const std::string stale = folder + "/.exams.backup-999999-0.usws-tmp";
    const std::string busy = folder + "/.exams.backup-999998-0.usws-tmp";
    test::writeFile(stale, "half a backup");
    test::writeFile(stale + "-journal", "j");
    test::writeFile(busy, "being written");
    int fd = ::open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as the run writing it holds it
    ASSERT_TRUE(backup(at(2024, 1, 1)).ok());
    // The backup removes the unlocked temporary and its journal but leaves the locked one in
    // place.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(stale + "-journal"));
    EXPECT_TRUE(fs::exists(busy));
    ::close(fd);
}

// The workstation backs up on a worker thread through the connection it files with.
TEST_F(BackupTest, FilingsGoOnDuringABackupThroughTheSameConnection) {
    // 400 examinations with 8000-byte pictures, copied four pages per step with a 200 µs pause,
    // keep the backup running long enough for filings on the main thread.
    fill(db(), 400, 8000);
    const int before = 400;
    std::atomic<bool> running{true};
    BackupResult result{BackupDone{}};
    std::thread worker([&] {
        BackupControl c;
        c.pagesPerStep = 4;
        c.pauseMicroseconds = 200;
        result = backupDatabase(handle(), dbPath, folder, 7, at(2024, 6, 1), c);
        running = false;
    });
    int filed = 0;
    // Files about one examination per millisecond until the worker reports that it is done.
    while (running) {
        auto r = test::exam("备份中", 2, at(2024, 12, 1));
        ASSERT_GE(records::fileExamination(db(), r)->examination, 0);
        ++filed;
        QThread::msleep(1);
    }
    worker.join();
    ASSERT_TRUE(result.ok()) << result->message;
    EXPECT_GT(filed, 0);
    // The copy holds the 400 from before and at most every examination filed during the backup.
    EXPECT_GE(result->examinations, before);
    EXPECT_LE(result->examinations, before + filed);
    EXPECT_EQ(checkDatabaseFile(result->path), "");
    // The live database still passes its own check after sharing its connection with the backup.
    EXPECT_TRUE(checkDatabase(db()).ok);
}

TEST_F(BackupTest, RestoreKeepsTheReplacedDatabaseAndLogsInToTheBackup) {
    fill(db(), 30);
    const BackupResult b = backup(at(2024, 2, 1));
    ASSERT_TRUE(b.ok());
    // Ten more examinations, filed in May with small pictures after the backup, which the restore
    // will drop.
    fill(db(), 10, 100, 5);  // filed after the backup
    const std::string later = treeText(db());
    store.closeExam();

    // Restoring at 2024-02-02 08:01:02 keeps the replaced file beside the database as
    // exams-before-restore-20240202-080102.edb.
    const BackupResult r = restoreDatabase(b->path, dbPath, at(2024, 2, 2, 8, 1, 2));
    ASSERT_TRUE(r.ok()) << r->message;
    EXPECT_EQ(r->examinations, 30);
    EXPECT_EQ(r->safetyCopy, path("exams-before-restore-20240202-080102.edb"));
    EXPECT_EQ(mode(dbPath), 0600);
    // The restored database is the backup byte for byte.
    EXPECT_EQ(test::readFile(dbPath), test::readFile(b->path));
    RecordStore kept;
    ASSERT_TRUE(kept.openExam(r->safetyCopy));
    EXPECT_EQ(treeText(*kept.exam()), later);
    // No temporary file is left beside the database.
    EXPECT_FALSE(hasTemporary(path()));
    ASSERT_TRUE(store.openExam(dbPath));
    EXPECT_EQ(int(db().treeRows().size()), 30 + 1 + 1);  // a year, a month, the examinations
}

TEST_F(BackupTest, RestoreOverALostDatabaseNeedsNoSafetyCopy) {
    fill(db(), 4);
    const BackupResult b = backup(at(2024, 2, 1));
    store.closeExam();
    fs::remove(dbPath);
    // With no file at the database path there is nothing to keep, so no safety copy is made.
    const BackupResult r = restoreDatabase(b->path, dbPath, at(2024, 2, 2));
    ASSERT_TRUE(r.ok()) << r->message;
    EXPECT_EQ(r->safetyCopy, "");
    EXPECT_EQ(checkDatabaseFile(dbPath), "");
}

TEST_F(BackupTest, BadBackupsAndABusyDatabaseChangeNothing) {
    fill(db(), 12);
    const BackupResult good = backup(at(2024, 2, 1));
    ASSERT_TRUE(good.ok());
    const std::string bytes = test::readFile(good->path);
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        FailureCode failure;
    };
    std::string badTree;
    {
        // Copies of the good backup are damaged with raw SQL: one gets a parent index that points
        // elsewhere, the other a search result that no longer matches its row.
        const std::string p = path("badtree.edb");
        test::writeFile(p, bytes);
        ASSERT_TRUE(test::rawSql(p, "UPDATE records SET \"父项索引\"=7 WHERE rowid=3"));
        badTree = test::readFile(p);
    }
    std::string badIndex;  // sound rows, a search index that disagrees with them
    {
        const std::string p = path("badindex.edb");
        test::writeFile(p, bytes);
        ASSERT_TRUE(test::rawSql(p, "UPDATE \"records_搜索_命中\" SET \"姓名\"='别人' WHERE id=6"));
        badIndex = test::readFile(p);
    }
    const std::vector<Case> cases = {
        {"missing", "", FailureCode::Missing},
        {"damaged search index", badIndex, FailureCode::Damaged},
        {"cut short", bytes.substr(0, bytes.size() / 2), FailureCode::Damaged},
        {"not a database", std::string(8192, 'x'), FailureCode::Damaged},
        {"broken tree", badTree, FailureCode::Damaged},
    };
    store.closeExam();
    const std::string current = test::readFile(dbPath);
    for (const auto& c : cases) {
        const std::string chosen = path(std::string("chosen-") + c.name + ".edb");
        // An empty content writes no file, so the chosen path is missing.
        if (!c.content.empty()) test::writeFile(chosen, c.content);
        // At 2024-03-01 09:30 a safety copy would be named
        // exams-before-restore-20240301-093000.edb, and none may appear.
        const BackupResult r = restoreDatabase(chosen, dbPath, at(2024, 3, 1));
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.failure().code, c.failure) << c.name << ": " << r->message;
        EXPECT_NE(r->message.find("当前数据库未改动"), std::string::npos) << c.name << ": " << r->message;
        if (c.name == std::string("damaged search index")) {
            EXPECT_NE(r->message.find("uswsctl db check --repair"), std::string::npos) << r->message;
        }
        // The database is unchanged after each refused restore.
        EXPECT_EQ(test::readFile(dbPath), current) << c.name;
        EXPECT_FALSE(fs::exists(path("exams-before-restore-20240301-093000.edb"))) << c.name;
        EXPECT_FALSE(hasTemporary(path())) << c.name;
    }
    // Open elsewhere (the workstation holds it): refused, nothing changed.
    ASSERT_TRUE(store.openExam(dbPath));
    // With the database open through the store, the restore is refused as Locked and nothing is
    // written.
    const BackupResult r = restoreDatabase(good->path, dbPath, at(2024, 3, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().code, FailureCode::Locked) << r->message;
    store.closeExam();
    EXPECT_EQ(test::readFile(dbPath), current);
    EXPECT_FALSE(hasTemporary(path()));
}

using BackupProcessTest = BackupTest;

TEST_F(BackupProcessTest, BackupKilledAtEachStageLeavesNoFinalNameAndTheDatabaseUntouched) {
    fill(db(), 60);
    store.closeExam();
    const std::string pristine = test::readFile(dbPath);
    // Both copying ways are killed at each stage: after the copy, after its check and after the
    // rename.
    for (const char* way : {"", "whole-"})
    for (const char* stage : {"copied", "checked", "renamed"}) {
        auto [code, out] = runChild(std::string(way) + "backup-stage-" + stage, dbPath, folder);
        EXPECT_EQ(code, -9) << stage << out;
        EXPECT_EQ(test::readFile(dbPath), pristine) << stage;
        // Killed before the rename: no final name; after it: a complete, checked backup.
        const auto list = listBackups(folder, dbPath, false);
        // Only a run killed after its rename leaves a backup, and that backup passes its check.
        EXPECT_EQ(list.size(), std::string(stage) == "renamed" ? 1u : 0u) << stage;
        for (const auto& e : list) EXPECT_EQ(checkDatabaseFile(e.path), "") << stage;
        for (const auto& e : list) fs::remove(e.path);
        // What a run killed before its rename leaves is only a temporary file (the next run's to remove).
        EXPECT_EQ(hasTemporary(folder), std::string(stage) != "renamed") << stage;
    }
    ASSERT_TRUE(store.openExam(dbPath));
    ASSERT_TRUE(backup(at(2024, 9, 9)).ok());  // the next backup clears what the killed ones left
    EXPECT_FALSE(hasTemporary(folder));
}

TEST_F(BackupProcessTest, BackupsKilledAtRandomMomentsLeaveOnlyCompleteBackups) {
    fill(db(), 150, 6000);
    store.closeExam();
    const std::string pristine = test::readFile(dbPath);
    // A fixed seed makes the kill times repeatable, from 150 to 849 ms after the start. The rounds
    // alternate between the whole-file way and the paged way.
    std::mt19937 rng(19);
    for (int round = 0; round < 8; ++round) {
        runChild(round % 2 ? "whole-backup-loop" : "backup-loop", dbPath, folder, {}, int(150 + rng() % 700));
        // A backup never changes the database, and every backup that was given a name is whole.
        EXPECT_EQ(test::readFile(dbPath), pristine) << round;
        for (const auto& e : listBackups(folder, dbPath, false))
            EXPECT_EQ(checkDatabaseFile(e.path), "") << "round " << round << ": " << e.path;
    }
    ASSERT_TRUE(store.openExam(dbPath));
    ASSERT_TRUE(backup(at(2030, 1, 1), 3).ok());
    EXPECT_FALSE(hasTemporary(folder));
    // The final backup keeps 3 and removes the surplus the loops left.
    EXPECT_LE(listBackups(folder, dbPath, false).size(), 3u);
}

TEST_F(BackupProcessTest, RestoreKilledAtEachStageLeavesTheOldOrTheRestoredDatabase) {
    fill(db(), 40);
    const BackupResult b = backup(at(2024, 2, 1));
    ASSERT_TRUE(b.ok());
    fill(db(), 5, 100, 6);
    store.closeExam();
    const std::string old = test::readFile(dbPath), restored = test::readFile(b->path);
    // The stages are copied, checked, kept (safety copy written) and swapped (restored file in
    // place).
    for (const char* stage : {"copied", "checked", "kept", "swapped"}) {
        // Each round starts from the old database, so every stage is tried against the same file.
        test::writeFile(dbPath, old);
        auto [code, out] = runChild(std::string("restore-stage-") + stage, dbPath, folder, b->path);
        EXPECT_EQ(code, -9) << stage << out;
        const std::string now = test::readFile(dbPath);
        // Up to the kept stage the database is the old one; after swapped it is the backup; it is
        // never a mix of the two.
        EXPECT_EQ(now, std::string(stage) == "swapped" ? restored : old) << stage;
        EXPECT_EQ(checkDatabaseFile(dbPath), "") << stage;
        const bool kept = fs::exists(path("exams-before-restore-20250101-093000.edb"));
        // The safety copy exists only once the kept stage is done, and it holds the old database.
        EXPECT_EQ(kept, std::string(stage) == "kept" || std::string(stage) == "swapped") << stage;
        if (kept) {
            EXPECT_EQ(test::readFile(path("exams-before-restore-20250101-093000.edb")), old) << stage;
        }
        // Removed so the next stage's check for the safety copy starts from nothing.
        fs::remove(path("exams-before-restore-20250101-093000.edb"));
    }
    // The next restore clears what the killed ones left.
    const BackupResult r = restoreDatabase(b->path, dbPath, at(2025, 2, 1));
    ASSERT_TRUE(r.ok()) << r->message;
    EXPECT_FALSE(hasTemporary(path()));
}

TEST_F(BackupProcessTest, RestoresKilledAtRandomMomentsNeverLeaveAMix) {
    fill(db(), 80, 6000);
    const BackupResult a = backup(at(2024, 2, 1));
    fill(db(), 30, 6000, 5);
    const BackupResult b = backup(at(2024, 2, 2));
    ASSERT_TRUE(a.ok() && b.ok());
    store.closeExam();
    const std::string original = test::readFile(dbPath);
    const std::string bytesA = test::readFile(a->path), bytesB = test::readFile(b->path);
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        // The child alternates between backups a and b. When it is killed partway, the database is
        // the original, a or b, whole.
        runChild("restore-loop", dbPath, a->path, b->path, int(150 + rng() % 500));
        const std::string now = test::readFile(dbPath);
        EXPECT_TRUE(now == original || now == bytesA || now == bytesB) << "round " << round;
        EXPECT_EQ(checkDatabaseFile(dbPath), "") << round;
        // No rollback journal is left beside the database.
        EXPECT_FALSE(fs::exists(dbPath + "-journal")) << round;
    }
}

// A file size limit makes the copy's writes fail partway, as a disk that fills up does.
TEST_F(BackupProcessTest, FullDiskMidwayKeepsTheOlderBackups) {
    fill(db(), 100, 10000);
    ASSERT_TRUE(backup(at(2024, 1, 1)).ok());
    ASSERT_TRUE(backup(at(2024, 1, 2)).ok());
    store.closeExam();
    const auto before = filesIn(folder);
    const std::string older = test::readFile(folder + "/" + before[0]);
    for (const char* way : {"", "whole-"}) {
        // The limit is a third of the database's size, so the copy's writes fail partway.
        auto [code, out] = runChild(std::string(way) + "fsize", dbPath, folder, std::to_string(fs::file_size(dbPath) / 3));
        // Exit code 0 means the child reached its say line rather than being stopped by the file
        // size limit.
        EXPECT_EQ(code, 0) << way;
        // The disk-full code and message: the disk holding the backup folder is full, the backup
        // did not finish and the earlier backups are unchanged.
        EXPECT_EQ(out, std::to_string(int(FailureCode::DiskFull)) + "|备份文件夹所在磁盘已满，备份未完成，以前的备份未改动\n") << way;
        EXPECT_EQ(filesIn(folder), before) << way;
        EXPECT_FALSE(hasTemporary(folder)) << way;
        // The older backup's bytes are as they were.
        EXPECT_EQ(test::readFile(folder + "/" + before[0]), older) << way;
    }
}

// A small file system of its own (a tmpfs in a private mount namespace, where the test may mount).
TEST_F(BackupProcessTest, SmallFileSystemSaysSoAndKeepsTheOlderBackups) {
    fill(db(), 100, 10000);
    store.closeExam();
    const auto size = fs::file_size(dbPath);
    const std::string mountPoint = path("小盘");
    fs::create_directory(mountPoint);
    // The tmpfs is 2.5 times the database plus 64 KiB. The two older copies take about twice the
    // database, so the new one cannot fit. For a 1,000,000-byte database that is 2,565,536 bytes.
    auto [code, out] = runChild("tmpfs", dbPath, mountPoint, std::to_string(size * 5 / 2 + 65536), -1,
                                {"unshare", "-m", "--propagation", "private", "--"});
    // The test skips when the child could not mount, or when it failed with no output, as when
    // unshare is not allowed here.
    if (out == "cannot-mount\n" || (code != 0 && out.empty())) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(std::to_string(int(FailureCode::DiskFull)) + "|备份文件夹所在磁盘空间不足"), std::string::npos) << out;
    EXPECT_NE(out.find("以前的备份未改动"), std::string::npos) << out;
    // Both older backups are still there and whole; nothing else was left.
    EXPECT_NE(out.find("\nexams-20240101-090000.edb|\nexams-20240102-090000.edb|\n"), std::string::npos) << out;
    // Three lines in all: the result, then the two older backups, each with an empty check result.
    // No third file or temporary file was left.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}
