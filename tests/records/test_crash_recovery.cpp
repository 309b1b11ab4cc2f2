// A process killed while SQLite writes a commit into the database file: the next open must let SQLite
// roll the hot journal back and find the state before or after, whole. The child is this test program
// with an SQLite file layer that kills it at its Nth write to a database file, so every step of a
// commit's write-out is tried, not only the moments a timer happens to hit.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <set>

#include "RecordsTestUtil.h"
#include "records/DbCheck.h"
#include "records/PatientIndex.h"
#include "records/SampleData.h"
#include "records/SearchIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

// ---- the killing file layer (child side) ----

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs killingVfs;
long long writesLeft = -1;  // kill at the write that brings this to 0; -1 never
long long writesSeen = 0;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool database;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int shimClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    if (reinterpret_cast<ShimFile*>(f)->database) {
        ++writesSeen;
        if (writesLeft > 0 && --writesLeft == 0) ::raise(SIGKILL);
    }
    return real(f)->pMethods->xWrite(real(f), p, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int shimSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int shimLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int shimUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int shimReserved(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int shimControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int shimSector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDevice(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

const sqlite3_io_methods shimMethods = {1, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize,
                                        shimLock, shimUnlock, shimReserved, shimControl, shimSector, shimDevice,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<ShimFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    f->base.pMethods = f->real->pMethods ? &shimMethods : nullptr;
    return rc;
}

void installKillingVfs(long long killAt) {
    realVfs = sqlite3_vfs_find(nullptr);
    killingVfs = *realVfs;
    killingVfs.zName = "killing";
    killingVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    killingVfs.xOpen = shimOpen;
    killingVfs.pNext = nullptr;
    sqlite3_vfs_register(&killingVfs, 1);
    writesLeft = killAt > 0 ? killAt : -1;
}

// ---- parent side ----

struct ChildRun {
    int code = 0;  // -9 when killed
    long long writes = 0;
};

ChildRun runChild(const std::string& what, const std::string& path, long long killAt) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("USWS_CRASH_CHILD", QString::fromStdString(what));
    env.insert("USWS_CRASH_PATH", QString::fromStdString(path));
    env.insert("USWS_CRASH_AT", QString::number(killAt));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CrashChild.Run", "--gtest_brief=1"});
    p.waitForFinished(120000);
    ChildRun r;
    r.code = p.exitStatus() == QProcess::CrashExit ? -9 : p.exitCode();
    r.writes = std::atoll(p.readAllStandardOutput().trimmed().constData());
    return r;
}

// The file is left with a journal and a header promising more pages than it has: the state a header
// check run before SQLite's recovery would call damaged.
bool hotJournalWithShortFile(const std::string& db) {
    struct stat j {};
    if (::stat((db + "-journal").c_str(), &j) != 0 || j.st_size == 0) return false;
    std::string bytes = test::readFile(db);
    if (bytes.size() < 100) return true;
    auto be = [&](std::size_t at) {
        auto u = [&](std::size_t k) { return unsigned(static_cast<unsigned char>(bytes[at + k])); };
        return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
    };
    unsigned page = (unsigned(static_cast<unsigned char>(bytes[16])) << 8) | static_cast<unsigned char>(bytes[17]);
    if (page == 1) page = 65536;
    return std::size_t(be(28)) * page > bytes.size();
}

int examinations(ExamDatabase& db) {
    int n = 0;
    db.forEachRow([&](const ExamRecord& r) {
        n += r.isExamination();
        return true;
    });
    return n;
}

}  // namespace

TEST(CrashChild, Run) {
    const std::string what = qEnvironmentVariable("USWS_CRASH_CHILD").toStdString();
    const std::string path = qEnvironmentVariable("USWS_CRASH_PATH").toStdString();
    if (what.empty()) GTEST_SKIP() << "child helper";
    installKillingVfs(qEnvironmentVariable("USWS_CRASH_AT").toLongLong());
    RecordStore store;
    if (!store.openExam(path)) ::_exit(4);
    bool ok = false;
    if (what == "file") {
        ExamRecord r = test::exam("新病人", 2, at(2031, 5, 6));
        r.picture = samplePicture(7, 640, 480);  // a new year, a new month and pages of picture
        ok = records::fileExamination(*store.exam(), r)->examination >= 0;
    } else if (what == "delete") {
        ok = store.exam()->deleteSubtree(1).ok();
    } else if (what == "sample") {
        SampleOptions o;
        o.examinations = 150;
        o.pictures = 4;
        o.firstYear = 2032;
        ok = fillSample(*store.exam(), o) == o.examinations;
    } else if (what == "upgrade") {
        ok = store.upgrade().ok();
    } else if (what == "patients") {
        ok = buildPatientIndex(*store.exam()).ok;
    }
    std::printf("%lld\n", writesSeen);
    std::fflush(stdout);
    ::_exit(ok ? 0 : 3);
}

class CrashRecovery : public test::TempDirTest {
protected:
    // A database of a few months; `oldLayout` gives it the old field names and no 地址标识.
    std::string pristine(bool oldLayout, bool noRegister = false) {
        const std::string db = path("pristine.edb");
        EXPECT_TRUE(RecordEngine::create(db));
        {
            RecordStore store;
            EXPECT_TRUE(store.openExam(db));
            store.exam()->transaction([&] {
                for (int m = 1; m <= 4; ++m)
                    for (int i = 0; i < 30; ++i)
                        records::fileExamination(*store.exam(), test::exam("病人" + std::to_string(i), 1 + i % 2, at(2030, m, 1 + i % 28)));
                return true;
            });
        }
        if (noRegister) {
            EXPECT_TRUE(test::rawSql(db, records::dropPatientIndexSql()));
        }
        if (oldLayout) {
            // A database of an earlier build has no search index either.
            EXPECT_TRUE(test::rawSql(db, records::dropSearchIndexSql() +
                                         "ALTER TABLE records RENAME COLUMN \"送检科室\" TO \"科别\";"
                                         "ALTER TABLE records DROP COLUMN \"地址标识\""));
        }
        return test::readFile(db);
    }
};

// Every write of the commit in turn, for each operation that writes several rows: after the kill the
// database opens, passes the check and holds the examinations of before or of after.
TEST_F(CrashRecovery, KilledAtEveryWriteOfACommitOpensWithTheStateBeforeOrAfter) {
    struct Case {
        const char* what;
        bool oldLayout;
        int before, after;  // examinations
        bool noRegister;    // a file of the build before the patient register
    };
    const Case cases[] = {
        {"file", false, 120, 121, false},
        {"delete", false, 120, 90, false},
        {"sample", false, 120, 270, false},
        {"upgrade", true, 120, 120, false},
        {"patients", false, 120, 120, true},
    };
    int shortFiles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = pristine(c.oldLayout, c.noRegister);
        const std::string db = path(std::string(c.what) + ".edb");
        test::writeFile(db, bytes);
        const ChildRun whole = runChild(c.what, db, 0);
        ASSERT_EQ(whole.code, 0);
        ASSERT_GT(whole.writes, 0);
        {
            RecordStore store;
            ASSERT_TRUE(store.openExam(db));
            if (c.oldLayout) { ASSERT_TRUE(store.upgrade()); }
            EXPECT_EQ(examinations(*store.exam()), c.after);
        }
        // Every write up to 12 (the header page comes first), then a spread of the rest.
        std::set<long long> kills;
        for (long long n = 1; n <= whole.writes; n += n < 12 ? 1 : std::max<long long>(1, whole.writes / 6)) kills.insert(n);
        kills.insert(whole.writes);
        for (long long n : kills) {
            SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(whole.writes));
            for (const char* leftover : {"-journal", ".upgrade", ".upgrade-journal"}) std::remove((db + leftover).c_str());
            test::writeFile(db, bytes);
            const ChildRun killed = runChild(c.what, db, n);
            ASSERT_EQ(killed.code, -9);
            shortFiles += hotJournalWithShortFile(db);
            RecordStore store;
            OpenError why = OpenError::None;
            ASSERT_TRUE(store.openExam(db, &why)) << int(why);
            if (c.oldLayout && store.layout().needsUpgrade()) { ASSERT_TRUE(store.upgrade()); }
            ASSERT_NE(store.exam(), nullptr);
            CheckResult r = checkDatabase(*store.exam());
            ASSERT_TRUE(r.ok) << r.problem;
            const int exams = examinations(*store.exam());
            EXPECT_TRUE(exams == c.before || exams == c.after) << exams;
            // A register is there whole or not at all; a later login builds what is missing.
            if (c.noRegister) {
                EXPECT_EQ(hasPatientIndex(store.exam()->table()), hasPatientTables(store.exam()->table()));
                EXPECT_TRUE(buildPatientIndex(*store.exam()).ok);
                EXPECT_EQ(checkPatientIndex(store.exam()->table()), "");
            }
        }
    }
    // The kills did reach the moment the issue is about.
    EXPECT_GT(shortFiles, 0);
}
