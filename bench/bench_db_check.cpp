// `uswsctl db check` on a large file beside its floor, SQLite's own `PRAGMA integrity_check` on a
// connection of its own to the same file, alternated in each round (the machine may be busy: the
// load and each side's CPU time, user + sys of all its threads, are printed with the wall time).
// --parts times the check's pieces one after another, to see where the time goes.
// Usage: bench_db_check PATH [--rounds N] [--parts]   (PATH made with `uswsctl db sample PATH --exams 200000`)
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/SearchIndex.h"

using namespace usws::records;

namespace {

using Clock = std::chrono::steady_clock;

std::string load() {
    std::ifstream f("/proc/loadavg");
    std::string a;
    f >> a;
    return a;
}

// CPU seconds of this process so far (every thread), user + sys.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double wall = 0, cpu = 0;
};

template <class F>
Timed timed(F&& f) {
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    f();
    Timed t;
    t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    t.cpu = cpuSeconds() - c0;
    return t;
}

// The floor: sqlite3's integrity check, nothing else, on a plain read-only connection.
Timed integrityFloor(const std::string& path, std::string& answer) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const Timed t = timed([&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        answer.clear();
        while (sqlite3_step(st) == SQLITE_ROW) answer += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    });
    sqlite3_close(db);
    return t;
}

// What `uswsctl db check` does after opening the file.
Timed wholeCheck(const std::string& path, std::string& answer) {
    RecordStore store;
    if (!store.openExam(path, nullptr, RecordStore::Access::ReadOnly)) {
        answer = "cannot open";
        return {};
    }
    const Timed t = timed([&] {
        const FullCheck c = checkWholeDatabase(*store.exam());
        answer = c.ok() ? "正常：" + std::to_string(c.tree.rows) + "行" : c.problem();
    });
    return t;
}

void print(const char* what, const Timed& t, const std::string& answer) {
    std::printf("  %-44s wall %7.2f s  cpu %7.2f s  (load %s)  %s\n", what, t.wall, t.cpu, load().c_str(), answer.c_str());
    std::fflush(stdout);
}

void parts(const std::string& path) {
    RecordStore store;
    if (!store.openExam(path, nullptr, RecordStore::Access::ReadOnly)) return;
    sqlite3* h = store.exam()->table().handle();
    auto sqlPart = [&](const char* what, const std::string& sql) {
        std::string answer;
        const Timed t = timed([&] {
            char* err = nullptr;
            sqlite3_exec(
                h, sql.c_str(),
                [](void* a, int, char** v, char**) {
                    *static_cast<std::string*>(a) = v && v[0] ? v[0] : "";
                    return 0;
                },
                &answer, &err);
            if (err) answer = err;
            sqlite3_free(err);
        });
        print(what, t, answer);
    };
    std::string answer;
    Timed t = timed([&] { answer = checkSearchIndex(store.exam()->table()); });
    print("search index check (as the whole check runs it)", t, answer.empty() ? "agrees" : answer);
    sqlPart("search words: FTS5 integrity-check, rank 1", "INSERT INTO \"records_搜索_短\"(\"records_搜索_短\",rank) VALUES('integrity-check',1)");
    sqlPart("search words: FTS5 integrity-check, rank 0", "INSERT INTO \"records_搜索_短\"(\"records_搜索_短\",rank) VALUES('integrity-check',0)");
    sqlPart("search words: the words of every row", "SELECT count(*), sum(length(\"关键词\")) FROM \"records_搜索_短词源\"");
    t = timed([&] { answer = checkDatabase(*store.exam()).problem; });
    print("integrity_check + rows (checkDatabase)", t, answer.empty() ? "ok" : answer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_db_check PATH [--rounds N] [--parts]\n");
        return 2;
    }
    const std::string path = argv[1];
    int rounds = 3;
    bool withParts = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--parts") withParts = true;
    }
    if (withParts) {
        parts(path);
        return 0;
    }
    bool good = true;
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d\n", r + 1);
        std::string floorAnswer, checkAnswer;
        // Alternate which side goes first, so that neither always finds the file cached by the other.
        Timed floor, check;
        if (r % 2 == 0) {
            floor = integrityFloor(path, floorAnswer);
            print("floor: sqlite3 PRAGMA integrity_check", floor, floorAnswer);
            check = wholeCheck(path, checkAnswer);
        } else {
            check = wholeCheck(path, checkAnswer);
            floor = integrityFloor(path, floorAnswer);
            print("floor: sqlite3 PRAGMA integrity_check", floor, floorAnswer);
        }
        print("db check (checkWholeDatabase)", check, checkAnswer);
        std::printf("  ratio wall %.2f  cpu %.2f\n", floor.wall > 0 ? check.wall / floor.wall : 0.0,
                    floor.cpu > 0 ? check.cpu / floor.cpu : 0.0);
        good = good && floorAnswer == "ok" && checkAnswer.starts_with("正常");
    }
    return good ? 0 : 1;
}
