// The department archive on PostgreSQL, each figure beside its floor measured in the same run:
//   backfill  rooms pushed one after another (`uswsctl archive push`'s path: outbox, batches of 200,
//             upserts), examinations a second, with and without pictures, beside a COPY of the same
//             rows into a plain table (reading them from the room file included)
//   history   a patient's examinations across rooms (median and worst of 200 patients), beside the
//             plain index look-up of the same patient's rows
//   search    a rare keyword and a two-character one through the words index, beside the scan of
//             every row with strpos (best of 3)
// Usage: bench_archive --server CONNSTRING ROOM.edb [ROOM.edb …] [--rare K] [--short K]
//   CONNSTRING names an empty database on a server of this machine; the rooms are copies the
//   benchmark may change (it adds their outbox). Rooms after the first can be made without pictures
//   with `sqlite3 ROOM.edb 'UPDATE records SET 图象=NULL'` before the run.
// Every figure says its load (the load average when it was taken).
#include <libpq-fe.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/Pg.h"
#include "archive/Push.h"
#include "archive/Words.h"
#include "records/ExamDatabase.h"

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

// COPY text form of one value.
static void copyText(std::string& out, const std::string& v) {
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

static std::string hex(const std::string& b) {
    static const char* d = "0123456789abcdef";
    std::string s = "\\\\x";
    s.reserve(b.size() * 2 + 3);
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Reads every examination of the room and COPYs it into a plain table: the floor of the backfill.
static double copyFloor(const std::string& conninfo, records::ExamDatabase& db, long long& rows) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_copy"));
    PQclear(PQexec(c, "CREATE TABLE bench_copy (uid text, name text, sex int, age text, address text, department text,"
                      " findings text, impression text, referrer text, examiner text, time_text text, picture bytea,"
                      " keyword_text text)"));
    const auto t0 = Clock::now();
    PQclear(PQexec(c, "COPY bench_copy FROM STDIN"));
    std::string buf;
    rows = 0;
    db.forEachRow([&](const records::ExamRecord& r) {
        if (!r.isExamination()) return true;
        buf.clear();
        buf += std::to_string(r.index) + "\t";
        for (const std::string* s : {&r.name}) copyText(buf, *s), buf += "\t";
        buf += std::to_string(r.sex) + "\t";
        for (const std::string* s : {&r.age, &r.address, &r.department, &r.findings, &r.impression, &r.referrer, &r.examiner, &r.timeText})
            copyText(buf, *s), buf += "\t";
        buf += r.picture.empty() ? "\\N" : hex(r.picture);
        buf += "\t";
        copyText(buf, archive::keywordText(r));
        buf += "\n";
        PQputCopyData(c, buf.data(), int(buf.size()));
        ++rows;
        return true;
    }, true, false);
    PQputCopyEnd(c, nullptr);
    PQclear(PQgetResult(c));
    const double t = ms(t0, Clock::now());
    PQclear(PQexec(c, "DROP TABLE bench_copy"));
    PQfinish(c);
    return t;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::string server, rare = "", shortKey = "结石";
    std::vector<std::string> rooms;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--server" && i + 1 < argc) server = argv[++i];
        else if (a == "--rare" && i + 1 < argc) rare = argv[++i];
        else if (a == "--short" && i + 1 < argc) shortKey = argv[++i];
        else rooms.push_back(a);
    }
    if (server.empty() || rooms.empty()) {
        std::fprintf(stderr, "usage: bench_archive --server CONNSTRING ROOM.edb [ROOM.edb …] [--rare K] [--short K]\n");
        return 2;
    }
    archive::PgConnection c;
    if (!c.open(server) || !archive::initArchive(c).ok) {
        std::fprintf(stderr, "cannot open or init the archive: %s\n", c.error().c_str());
        return 1;
    }

    long long total = 0;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        records::RecordStore store;
        if (!store.openExam(rooms[i])) return std::fprintf(stderr, "cannot open %s\n", rooms[i].c_str()), 1;
        auto& db = *store.exam();
        const bool pictures = db.lastRow(true) && !db.lastRow(true)->picture.empty();
        if (i == 0) {
            long long rows = 0;
            const double t = copyFloor(server, db, rows);
            std::printf("floor   COPY of room 1's rows (read + COPY, pictures %s): %lld rows in %.1f s = %.0f/s (load %s)\n",
                        pictures ? "yes" : "no", rows, t / 1000, rows / (t / 1000), load().c_str());
        }
        const auto t0 = Clock::now();
        const auto r = archive::pushOutbox(db, c, {"室" + std::to_string(i + 1), 200});
        const double t = ms(t0, Clock::now());
        if (!r.ok) return std::fprintf(stderr, "push failed: %s\n", r.why.c_str()), 1;
        total += r.sent;
        std::printf("backfill room %zu (pictures %s): %lld examinations in %.1f s = %.0f/s (load %s)\n", i + 1,
                    pictures ? "yes" : "no", r.sent, t / 1000, r.sent / (t / 1000), load().c_str());
        std::fflush(stdout);
    }
    c.exec("ANALYZE");
    std::printf("archive holds %lld examinations\n", total);

    // History: 200 patients picked at random, those with several visits included.
    auto who = c.exec("SELECT pid, issuer, id FROM patients ORDER BY md5(id::text) LIMIT 200");
    std::vector<double> h, hf;
    for (int i = 0; i < who.rows(); ++i) {
        auto t0 = Clock::now();
        archive::archiveHistory(c, who.text(i, 0), who.text(i, 1));
        h.push_back(ms(t0, Clock::now()));
        t0 = Clock::now();
        c.exec("SELECT uid, time_text, examiner FROM examinations WHERE patient = $1 AND deleted_at IS NULL", {archive::param(who.text(i, 2))});
        hf.push_back(ms(t0, Clock::now()));
    }
    std::printf("history  median %.2f ms, worst %.2f ms over %zu patients; floor (index look-up) median %.2f ms (load %s)\n",
                median(h), h.empty() ? 0 : *std::max_element(h.begin(), h.end()), h.size(), median(hf), load().c_str());

    if (rare.empty()) {
        auto a = c.exec("SELECT address FROM examinations WHERE address <> '' ORDER BY md5(uid) LIMIT 1");
        rare = a.text(0, 0);
    }
    for (const std::string& k : {rare, shortKey}) {
        double best = 1e18, floor = 1e18;
        std::size_t hits = 0;
        const auto q = archive::keywordQuery(k);
        for (int i = 0; i < 3; ++i) {
            auto t0 = Clock::now();
            hits = archive::archiveSearch(c, k).size();
            best = std::min(best, ms(t0, Clock::now()));
            t0 = Clock::now();
            c.exec("SELECT uid FROM examinations WHERE deleted_at IS NULL AND strpos(keyword_text, $1) > 0", {archive::param(q.text)});
            floor = std::min(floor, ms(t0, Clock::now()));
        }
        std::printf("search   \"%s\": %zu hits in %.1f ms; floor (strpos over every row) %.1f ms (load %s)\n", k.c_str(), hits, best,
                    floor, load().c_str());
    }
    return 0;
}
