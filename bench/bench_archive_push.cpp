// Sending a room to the department archive, each figure beside its floor measured in the same run:
//   floor      the same rows read from the room file and COPYed into a plain table of the archive's
//              database (text COPY, pictures in hexadecimal, no index): examinations a second
//   first      what the first look at the outbox costs the thread that owns the file: making the
//              outbox, counting the backfill and reading the first batch of 20 (the window's push
//              does this on its GUI thread), beside a plain sqlite3 pass listing every examination
//              row id (what queueing the backfill row by row had to read at least)
//   backfill   `uswsctl archive push`'s path (outbox, batches of 200, upserts): examinations a
//              second with their pictures, stills and versions, and how the time splits between
//              reading the room, the archive's statements and the outbox's trim
// Usage: bench_archive_push --server CONNSTRING ROOM.edb [--floor-rows N]
//   CONNSTRING names an empty database on a server of this machine; ROOM.edb is a copy the
//   benchmark may change (it gets its outbox). The floor reads the first N examinations (all when
//   not given). Every figure says its load (the load average when it was taken).
// A throw-away server for it (as an unprivileged user, the durability settings left as shipped):
//   runuser -u nobody -- /usr/lib/postgresql/15/bin/initdb -D DIR/data -U usws -E UTF8 --locale=C.UTF-8 --auth=trust
//   runuser -u nobody -- /usr/lib/postgresql/15/bin/pg_ctl start -w -D DIR/data -l DIR/log
//       -o "-c listen_addresses=127.0.0.1 -c port=PORT -c unix_socket_directories=DIR"   (one line)
//   createdb -h 127.0.0.1 -p PORT -U usws bench
//   bench_archive_push --server "host=127.0.0.1 port=PORT dbname=bench user=usws sslmode=disable" ROOM.edb
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/ArchiveSchema.h"
#include "archive/Outbox.h"
#include "archive/Pg.h"
#include "archive/Push.h"
#include "archive/Words.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"
#include "records/RecordEngine.h"

using namespace usws;
using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

static std::string load() {
    double l[3] = {};
    if (getloadavg(l, 3) < 1) return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", l[0]);
    return buf;
}

// CPU seconds (user + system) of a process of this machine: the benchmark itself or the server's
// backend serving a connection. The machine is shared: wall time alone says more about the others.
static double cpuOf(long pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[1024] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const char* p = std::strrchr(buf, ')');  // the command name may hold spaces
    if (!p || std::size_t(p - buf) >= n) return 0;
    unsigned long utime = 0, stime = 0;
    // After ")": state, then fields 4…13, then utime (14) and stime (15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

static long backendPid(PGconn* c) {
    PGresult* r = PQexec(c, "SELECT pg_backend_pid()");
    const long pid = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atol(PQgetvalue(r, 0, 0)) : 0;
    PQclear(r);
    return pid;
}

static void copyText(std::string& out, const std::string& v) {
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

static void hex(std::string& s, const std::string& b) {
    static const char* d = "0123456789abcdef";
    s += "\\\\x";
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
}

// Reads the first `limit` examinations of the room and COPYs them into a plain table.
static double copyFloor(const std::string& conninfo, records::ExamDatabase& db, long long limit, long long& rows, double& cpu) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    const long server = backendPid(c);
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_copy"));
    PQclear(PQexec(c, "CREATE TABLE bench_copy (uid text, name text, sex int, age text, address text, department text,"
                      " findings text, impression text, referrer text, examiner text, time_text text, picture bytea,"
                      " keyword_text text)"));
    const double cpu0 = cpuOf(getpid()) + cpuOf(server);
    const auto t0 = Clock::now();
    PQclear(PQexec(c, "COPY bench_copy FROM STDIN"));
    std::string buf;
    rows = 0;
    db.forEachRow([&](const records::ExamRecord& r) {
        if (!r.isExamination()) return true;
        buf.clear();
        buf += std::to_string(r.index) + "\t";
        copyText(buf, r.name), buf += "\t";
        buf += std::to_string(r.sex) + "\t";
        for (const std::string* s : {&r.age, &r.address, &r.department, &r.findings, &r.impression, &r.referrer, &r.examiner, &r.timeText})
            copyText(buf, *s), buf += "\t";
        if (r.picture.empty()) buf += "\\N";
        else hex(buf, r.picture);
        buf += "\t";
        copyText(buf, archive::keywordText(r));
        buf += "\n";
        PQputCopyData(c, buf.data(), int(buf.size()));
        return ++rows < limit;
    }, true, false);
    PQputCopyEnd(c, nullptr);
    PQclear(PQgetResult(c));
    const double t = ms(t0, Clock::now());
    cpu = cpuOf(getpid()) + cpuOf(server) - cpu0;
    PQclear(PQexec(c, "DROP TABLE bench_copy"));
    PQfinish(c);
    return t;
}

// Every examination's row id, read by plain sqlite3 from a connection of its own.
static double listFloor(const std::string& path, long long& rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM records WHERE \"图片索引\"<4", -1, &st, nullptr);
    rows = 0;
    const auto t0 = Clock::now();
    while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    const double t = ms(t0, Clock::now());
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::string server, file;
    long long floorRows = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--server" && i + 1 < argc) server = argv[++i];
        else if (a == "--floor-rows" && i + 1 < argc) floorRows = std::atoll(argv[++i]);
        else file = a;
    }
    if (server.empty() || file.empty()) {
        std::fprintf(stderr, "usage: bench_archive_push --server CONNSTRING ROOM.edb [--floor-rows N]\n");
        return 2;
    }
    archive::PgConnection c;
    if (!c.open(server) || !archive::initArchive(c).ok) {
        std::fprintf(stderr, "cannot open or init the archive: %s\n", c.error().c_str());
        return 1;
    }

    long long ids = 0;
    const double listed = listFloor(file, ids);
    records::RecordStore store;
    if (!store.openExam(file)) return std::fprintf(stderr, "cannot open %s\n", file.c_str()), 1;
    auto& db = *store.exam();
    if (!records::hasPatientTables(db.table())) {
        const auto t0 = Clock::now();
        if (!records::buildPatientIndex(db).ok) return std::fprintf(stderr, "cannot build the patient register\n"), 1;
        std::printf("(set-up: the patient register built in %.1f s, not counted)\n", ms(t0, Clock::now()) / 1000);
    }

    // The first look, as the window's push takes it (the count only after a failed attempt).
    {
        auto t0 = Clock::now();
        archive::Batch b;
        std::string why;
        if (!archive::collectBatch(db, {"室1", 20}, b, why)) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
        const double first = ms(t0, Clock::now());
        t0 = Clock::now();
        const long long waiting = archive::outboxStatus(db.table()).queued;
        const double counted = ms(t0, Clock::now());
        std::printf("first    outbox made and the first batch of %d read: %.1f ms; counting the %lld waiting: %.1f ms;"
                    " floor (sqlite3 listing the %lld examination row ids) %.1f ms (load %s)\n",
                    b.entries, first, waiting, counted, ids, listed, load().c_str());
        std::fflush(stdout);
    }

    {
        long long rows = 0;
        double cpu = 0;
        const double t = copyFloor(server, db, floorRows < 0 ? (1LL << 62) : floorRows, rows, cpu);
        std::printf("floor    COPY of the first %lld examinations (read + COPY, pictures %s): %.1f s = %.0f/s;"
                    " CPU (this process and its server backend) %.2f ms an examination (load %s)\n",
                    rows, db.lastRow(true) && !db.lastRow(true)->picture.empty() ? "yes" : "no", t / 1000,
                    rows / (t / 1000), cpu * 1000 / double(std::max(1LL, rows)), load().c_str());
        std::fflush(stdout);
    }

    // pushOutbox's steps one by one, to say where the time goes: reading the room, the archive's
    // statements and commit, the outbox's trim.
    double read = 0, send = 0, trim = 0;
    long long sent = 0;
    auto pidResult = c.exec("SELECT pg_backend_pid()");
    const long backend = long(pidResult.integer(0, 0));
    const double cpu0 = cpuOf(getpid()) + cpuOf(backend);
    const auto t0 = Clock::now();
    auto last = t0;
    long long lastDone = 0;
    const long long total = archive::outboxStatus(db.table()).queued;
    for (;;) {
        archive::Batch b;
        std::string why;
        auto t1 = Clock::now();
        if (!archive::collectBatch(db, {"室1", 200}, b, why)) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
        auto t2 = Clock::now();
        read += ms(t1, t2);
        if (b.empty()) break;
        bool lost = false;
        if (!archive::sendBatch(c, b, why, lost)) return std::fprintf(stderr, "push failed: %s\n", why.c_str()), 1;
        auto t3 = Clock::now();
        send += ms(t2, t3);
        if (!archive::trimBatch(db, b)) return std::fprintf(stderr, "trim failed\n"), 1;
        trim += ms(t3, Clock::now());
        sent += b.entries;
        if (sent - lastDone >= 20000 || sent == total) {
            const auto now = Clock::now();
            std::fprintf(stderr, "  %lld / %lld: %.0f/s over the last %lld\n", sent, total, (sent - lastDone) / (ms(last, now) / 1000),
                         sent - lastDone);
            last = now;
            lastDone = sent;
        }
    }
    const double t = ms(t0, Clock::now());
    const double cpu = cpuOf(getpid()) + cpuOf(backend) - cpu0;
    auto held = c.exec("SELECT count(*), count(picture), pg_size_pretty(pg_database_size(current_database())) FROM examinations");
    std::printf("backfill %lld examinations in %.1f s = %.0f/s (reading the room %.1f s, the archive's statements and commits"
                " %.1f s, trimming %.1f s); CPU (this process and its server backend) %.2f ms an examination;"
                " the archive holds %s (%s with a picture), %s (load %s)\n",
                sent, t / 1000, sent / (t / 1000), read / 1000, send / 1000, trim / 1000,
                cpu * 1000 / double(std::max(1LL, sent)), held.text(0, 0).c_str(),
                held.text(0, 1).c_str(), held.text(0, 2).c_str(), load().c_str());
    return 0;
}
