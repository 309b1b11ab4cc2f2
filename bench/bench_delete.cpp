// Deleting the oldest month, the usual clean-up: every later row is renumbered. Beside it, in the
// same run, its floor: a plain sqlite3 DELETE of the same rows (their pictures, search words and hit
// rows going with them through the file's triggers) in one transaction with a full sync, and no
// renumbering. Each runs on a fresh copy of the file, so the original is never changed; they take
// turns going first, and each side's CPU time (user + sys) is printed beside its wall time.
// --updating keeps the number indexes and updates them row by row, as for a deletion near the end.
// Usage: bench_delete PATH [--runs N] [--check] [--updating]   (PATH made with `uswsctl db sample PATH --exams 200000`)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "BenchFloor.h"
#include "records/DbCheck.h"
#include "records/Deletion.h"
#include "records/ExamDatabase.h"
#include "records/SearchIndex.h"

using namespace usws::records;
using bench::Clock;
using bench::ms;

namespace {

std::string load() {
    std::ifstream f("/proc/loadavg");
    std::string a;
    f >> a;
    return a;
}

// CPU milliseconds of this process so far (every thread), user + sys: the machine may be busy, and
// the wall time then says more of the others than of the deletion.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A copy of path whose data is on disk before anything is timed.
std::string freshCopy(const std::string& path, const char* tag) {
    const std::string copy = path + "." + tag + ".bench-copy.edb";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    int fd = ::open(copy.c_str(), O_RDONLY);
    if (fd >= 0) ::fsync(fd), ::close(fd);
    return copy;
}

struct OldestMonth {
    std::string name;
    int first = -1, last = -1;
};

OldestMonth oldestMonth(const std::string& path) {
    OldestMonth m;
    RecordStore store;
    if (!store.openExam(path, nullptr, RecordStore::Access::ReadOnly)) return m;
    ExamDatabase& db = *store.exam();
    auto years = db.children(-1);
    if (years.empty()) return m;
    auto months = db.children(years.front().index);
    if (months.empty()) return m;
    m.name = years.front().name + months.front().name;
    m.first = months.front().index;
    m.last = db.subtreeEnd(m.first);
    return m;
}

// The floor: the same rows deleted by plain SQL, nothing renumbered.
double plainDelete(const std::string& copy, const OldestMonth& m, int& removed, double& cpu) {
    sqlite3* db = nullptr;
    removed = -1;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return -1;
    registerSearchFunctions(db);  // the file's delete trigger computes the words that go
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const std::string sql = "DELETE FROM records WHERE \"项目索引\" BETWEEN " + std::to_string(m.first) + " AND " + std::to_string(m.last);
    const double c0 = cpuMs();
    auto t0 = Clock::now();
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) removed = sqlite3_changes(db);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    auto t1 = Clock::now();
    cpu = cpuMs() - c0;
    if (!ok) std::fprintf(stderr, "plain delete failed: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok ? ms(t0, t1) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_delete PATH [--runs N] [--check] [--updating]\n");
        return 2;
    }
    const std::string path = argv[1];
    int runs = 1;
    bool check = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--check") check = true;
        else if (a == "--updating") setRenumberRebuildFrom(std::numeric_limits<long long>::max());
    }
    const OldestMonth m = oldestMonth(path);
    if (m.first < 0) {
        std::fprintf(stderr, "cannot read the oldest month of %s\n", path.c_str());
        return 1;
    }
    std::printf("oldest month %s: rows %d..%d (%d rows)\n", m.name.c_str(), m.first, m.last, m.last - m.first + 1);
    bool good = true;
    for (int run = 0; run < runs; ++run) {
        int removed = 0;
        double floor = -1, floorCpu = 0, deleteCpu = 0;
        std::string floorLoad;
        auto runFloor = [&] {
            const std::string floorCopy = freshCopy(path, "floor");
            floor = plainDelete(floorCopy, m, removed, floorCpu);
            floorLoad = load();
            std::filesystem::remove(floorCopy);
        };
        bench::MonthDeletion d;
        std::string after, deleteLoad;
        auto runDeletion = [&] {
            const std::string copy = freshCopy(path, "delete");
            RecordStore store;
            store.openExam(copy);
            ExamDatabase& db = *store.exam();
            const double c0 = cpuMs();
            bench::timedDeletion(db, m.first, d);
            deleteCpu = cpuMs() - c0;
            deleteLoad = load();
            if (check) {
                const FullCheck c = checkWholeDatabase(db);
                after = c.ok() ? "check 正常" : "check: " + c.problem();
            }
            store.closeAll();
            std::filesystem::remove(copy);
        };
        // Each side goes first in every other run.
        if (run % 2 == 0) runFloor(), runDeletion();
        else runDeletion(), runFloor();
        good = good && d.ok && floor >= 0;
        std::printf("floor: plain DELETE of the same %d rows, no renumbering   %8.1f ms  cpu %7.1f ms  (load %s)\n", removed, floor,
                    floorCpu, floorLoad.c_str());
        std::printf("delete oldest month with renumbering (%d rows moved)     %8.1f ms  cpu %7.1f ms  (delete %.1f, renumber %.1f, commit %.1f)  "
                    "ratio wall %.2f cpu %.2f  (load %s)%s%s\n",
                    d.after - m.first, d.total, deleteCpu, d.remove, d.renumber, d.commit, floor > 0 ? d.total / floor : 0.0,
                    floorCpu > 0 ? deleteCpu / floorCpu : 0.0, deleteLoad.c_str(), after.empty() ? "" : "  ", after.c_str());
        std::fflush(stdout);
    }
    return good ? 0 : 1;
}
