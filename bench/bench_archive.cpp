// The department archive on PostgreSQL read by the rooms, each figure beside its floor measured in
// the same run (the backfill's rate has its own benchmark, bench_archive_push):
//   set-up    the rooms' examinations are put into the archive with one bulk COPY (not the rooms'
//             push, which would take hours for a million): each room file is copied --copies times
//             (fresh examination and patient ids, same dates), pictures only for the first
//             --pictures examinations; then the archive's own indexes are built and ANALYZEd
//   history   a patient's examinations across rooms (median and worst of 200 patients), beside the
//             plain index look-up of the same patient's rows
//   search    a rare keyword and a two-character one through the words index, beside the bare index
//             look-up of the same words (ids only) and the scan of every row with strpos (best of 5)
//   stats     a department month's statistics for several groupings, beside a plain GROUP BY of one
//             column over the same month
// Usage: bench_archive --server CONNSTRING ROOM.edb [ROOM.edb …] [--copies N] [--pictures N]
//                      [--rare K] [--short K]
//   CONNSTRING names a database on a server of this machine whose archive tables the benchmark may
//   empty; the rooms are only read. Five 200,000-examination rooms (`uswsctl db sample`) with
//   --copies 1, or five smaller ones with --copies, make the million.
// Every figure says its load (the load average when it was taken).
#include <libpq-fe.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveStats.h"
#include "archive/Pg.h"
#include "archive/Push.h"
#include "archive/Words.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"

using namespace usws;
using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Formats the one-minute load average with two decimals; getloadavg returns how many samples it
// filled, so anything below 1 means it failed and the figure becomes "?".
static std::string load() {
    double l[3] = {};
    if (getloadavg(l, 3) < 1) return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", l[0]);
    return buf;
}

// COPY text form of one value.
static void copyText(std::string& out, const std::string& v) {
    // Escapes for PostgreSQL's COPY text form, where tab ends a column, newline ends a row and
    // backslash starts an escape; every other byte, UTF-8 included, passes through. For example
    // "a<tab>b" becomes "a\tb". An empty value stays an empty string, because NULL is written
    // separately as \N.
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

// Gives a bytea value in hex form for a COPY text row. The leading backslash is doubled because
// COPY's own unescaping eats one, so the server gets \x followed by two lowercase digits a byte:
// bytes 0x01 0xAB are written as \\x01ab.
static std::string hex(const std::string& b) {
    static const char* d = "0123456789abcdef";
    std::string s = "\\\\x";
    // Two digits a byte plus the three-character prefix.
    s.reserve(b.size() * 2 + 3);
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A text[] literal of the words (joined by U+001F), every element quoted.
static std::string arrayLiteral(const std::string& joined) {
    std::string out = "{";
    std::size_t from = 0;
    bool first = true;
    while (!joined.empty() && from <= joined.size()) {
        std::size_t end = joined.find(archive::kFieldSeparator, from);
        if (end == std::string::npos) end = joined.size();
        out += first ? "\"" : ",\"";
        first = false;
        for (std::size_t i = from; i < end; ++i) {
            if (joined[i] == '"' || joined[i] == '\\') out += '\\';
            out += joined[i];
        }
        out += '"';
        from = end + 1;
    }
    return out + "}";
}

// For an even count this takes the upper of the two middle values, and an empty vector gives 0.
// The vector is taken by value, so sorting it leaves the caller's order alone.
static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs one statement and counts it as done on either a command or a row result. On failure it
// prints the statement and the connection's error.
static bool run(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    PQclear(r);
    return ok;
}

// One COPY … FROM STDIN on c. Call begin, then append rows to buf and call flush, then call end.
// Rows are sent in chunks of at least 1 MiB (1 << 20 bytes) rather than one call a row. A
// connection carries only one COPY at a time, so fill opens and ends its three Copy objects one
// after another.
struct Copy {
    PGconn* c;
    std::string buf;
    bool begin(const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        if (!ok) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
        PQclear(r);
        return ok;
    }
    void flush(bool force = false) {
        if (buf.size() < (1 << 20) && !force) return;
        PQputCopyData(c, buf.data(), int(buf.size()));
        buf.clear();
    }
    // Sends what is left, ends the COPY and reads its result. The loop then drains any further
    // results so the connection can take the next command.
    bool end() {
        flush(true);
        PQputCopyEnd(c, nullptr);
        PGresult* r = PQgetResult(c);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "COPY: %s", PQerrorMessage(c));
        PQclear(r);
        while ((r = PQgetResult(c))) PQclear(r);
        return ok;
    }
};

// What a room's examination gives every copy of it.
struct RoomRow {
    // One examination read once from a room and reused for every copy. pid stays empty when no
    // patient is found. words holds the array literal, and fields holds the COPY-escaped columns
    // from item_name to sex_text, each ending in a tab except the last.
    int index;
    std::string uid, path, pid, issuer, name, birth, keyword, words, fields;
    int sex = 0;
};

// Fills the archive from the rooms; returns the examinations put in, -1 on failure.
static long long fill(const std::string& conninfo, const std::vector<std::string>& rooms, int copies, long long pictures) {
    // Uses a libpq connection of its own, separate from main's PgConnection. The comma expression
    // prints the error and then returns -1.
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) return std::fprintf(stderr, "%s", PQerrorMessage(c)), -1;
    const auto t0 = Clock::now();
    // The archive's own secondary indexes, built again after the rows are in.
    std::vector<std::string> indexes;
    {
        // Saves the full CREATE INDEX text of every non-primary-key index on examinations and
        // drops each index, so the COPYs maintain only the primary key. The saved statements
        // rebuild them after COMMIT. These statements run before BEGIN, each on its own.
        PGresult* r = PQexec(c, "SELECT indexname, indexdef FROM pg_indexes WHERE tablename = 'examinations'"
                                " AND indexname NOT LIKE '%pkey'");
        for (int i = 0; i < PQntuples(r); ++i) {
            indexes.push_back(PQgetvalue(r, i, 1));
            run(c, std::string("DROP INDEX ") + PQgetvalue(r, i, 0));
        }
        PQclear(r);
    }
    // The TRUNCATE and every COPY share one transaction, committed only after all rooms are in.
    if (!run(c, "BEGIN") || !run(c, "TRUNCATE stations, patients, examinations CASCADE")) return -1;
    long long patientId = 0, exams = 0, withPicture = 0;
    // Maps (issuer, tagged pid) to the patient id given to it, so repeat visits of one patient
    // within a copy share one patients row.
    std::map<std::pair<std::string, std::string>, long long> patients;
    Copy st{c, {}}, pt{c, {}}, ex{c, {}};
    // One station per room and copy. Room index 1 (0-based) with copy 0 gives station "bench-2-0"
    // in room "室2".
    if (!st.begin("COPY stations (station, room) FROM STDIN")) return -1;
    for (std::size_t i = 0; i < rooms.size(); ++i)
        for (int k = 0; k < copies; ++k) st.buf += "bench-" + std::to_string(i + 1) + "-" + std::to_string(k) + "\t室" + std::to_string(i + 1) + "\n";
    if (!st.end()) return -1;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        records::RecordStore store;
        if (!store.openExam(rooms[i])) return std::fprintf(stderr, "cannot open %s\n", rooms[i].c_str()), -1;
        auto& db = *store.exam();
        std::vector<RoomRow> rows;
        db.forEachRow([&](const records::ExamRecord& r) {
            // Rows that are not examinations are skipped; returning true keeps the walk going.
            if (!r.isExamination()) return true;
            RoomRow x;
            x.index = r.index;
            x.uid = records::examinationUid(db, r.index);
            x.path = db.pathOf(r.index);
            if (auto p = records::patientOfExamination(db, r.index)) x.pid = p->id, x.issuer = p->issuer, x.name = p->name, x.sex = p->sex, x.birth = p->birthDate;
            x.keyword = archive::keywordText(r);
            x.words = arrayLiteral(archive::indexWords(x.keyword));
            // The row's own columns in COPY form, from item_name to time_text.
            for (const std::string* v : {&r.itemName, &r.name}) copyText(x.fields, *v), x.fields += "\t";
            x.fields += std::to_string(r.sex) + "\t" + std::to_string(r.ageUnit) + "\t";
            copyText(x.fields, r.age);
            x.fields += "\t" + std::to_string(r.addressKind) + "\t";
            for (const std::string* v : {&r.address, &r.department, &r.findings, &r.impression, &r.remark, &r.referrer, &r.examiner, &r.timeText})
                copyText(x.fields, *v), x.fields += "\t";
            // exam_time gets the raw time text only when storedTimeFromText accepts it, and \N
            // otherwise.
            x.fields += (records::storedTimeFromText(r.timeText) ? r.timeText : std::string("\\N")) + "\t";
            // The title is the person's name when sex is 1 or 2, and the item name otherwise. The
            // sex_text column then gets 男, 女 or an empty string.
            copyText(x.fields, (r.sex == 1 || r.sex == 2) ? r.name : r.itemName);
            x.fields += std::string("\t") + (r.sex == 1 ? "男" : r.sex == 2 ? "女" : "");
            rows.push_back(std::move(x));
            return true;
        }, false, false);
        std::fprintf(stderr, "room %zu: %zu examinations read\n", i + 1, rows.size());
        for (int k = 0; k < copies; ++k) {
            // The tag keeps copies apart: copy 2 of uid "U" becomes "U-2". The patient key also
            // adds the 0-based room index, so pid "P" in room 0, copy 2 becomes "P-2-0".
            const std::string station = "bench-" + std::to_string(i + 1) + "-" + std::to_string(k), tag = "-" + std::to_string(k);
            // Patients for this copy are COPYed and ended first, because the examinations COPY
            // that follows needs the connection to itself.
            if (!pt.begin("COPY patients (id, pid, issuer, name, sex, birth_date) FROM STDIN")) return -1;
            // Patient id for each row of rows, with 0 meaning none, written as \N.
            std::vector<long long> ids(rows.size(), 0);
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const auto& x = rows[n];
                if (x.pid.empty()) continue;
                // The candidate id is patientId + 1. Only a fresh key takes it and writes a
                // patients row; a key already seen reuses its earlier id.
                auto [it, fresh] = patients.emplace(std::pair{x.issuer, x.pid + tag + "-" + std::to_string(i)}, patientId + 1);
                if (fresh) {
                    ++patientId;
                    pt.buf += std::to_string(patientId) + "\t";
                    copyText(pt.buf, it->first.second);
                    pt.buf += "\t";
                    copyText(pt.buf, x.issuer);
                    pt.buf += "\t";
                    copyText(pt.buf, x.name);
                    pt.buf += "\t" + std::to_string(x.sex) + "\t";
                    copyText(pt.buf, x.birth);
                    pt.buf += "\n";
                    pt.flush();
                }
                ids[n] = it->second;
            }
            if (!pt.end()) return -1;
            if (!ex.begin("COPY examinations (uid, station, patient, version, item_name, name, sex, age_unit, age,"
                          " address_kind, address, department, findings, impression, remark, referrer, examiner, time_text,"
                          " exam_time, title, sex_text, tree_path, keyword_text, words, picture) FROM STDIN"))
                return -1;
            // Checked once a copy. put checks the limit again for every row, so the pictures stop
            // exactly at --pictures, even part way through a copy.
            const bool needPictures = withPicture < pictures;
            std::size_t n = 0;
            auto put = [&](const std::string& picture) {
                const auto& x = rows[n];
                // Columns in the COPY's order: tagged uid, station, patient or \N, version 1, then
                // the prebuilt item_name…sex_text fields.
                ex.buf += x.uid + tag + "\t" + station + "\t" + (ids[n] ? std::to_string(ids[n]) : std::string("\\N")) + "\t1\t" + x.fields + "\t";
                copyText(ex.buf, x.path);
                ex.buf += "\t";
                copyText(ex.buf, x.keyword);
                ex.buf += "\t";
                copyText(ex.buf, x.words);
                ex.buf += "\t";
                // An examination without a picture, or one past the limit, gets a NULL picture.
                if (!picture.empty() && withPicture < pictures) {
                    ex.buf += hex(picture);
                    ++withPicture;
                } else {
                    ex.buf += "\\N";
                }
                ex.buf += "\n";
                ex.flush();
                ++n;
                ++exams;
            };
            // RoomRow keeps no picture, so the room is walked again and each examination's picture
            // goes to row n. This requires both walks to meet the examinations in the same order.
            if (needPictures) {
                db.forEachRow([&](const records::ExamRecord& r) {
                    if (r.isExamination() && n < rows.size()) put(r.picture);
                    return true;
                }, true, false);
            } else {
                while (n < rows.size()) put({});
            }
            if (!ex.end()) return -1;
            std::fprintf(stderr, "\r%lld examinations (%lld with pictures) in %.0f s", exams, withPicture, ms(t0, Clock::now()) / 1000);
        }
    }
    // Moves the sequence past the ids assigned by hand, so later inserts that draw from it don't
    // collide. The max with 1 keeps the value within the sequence's lowest allowed value when no
    // patient was made.
    if (!run(c, "SELECT setval('patients_id_seq', " + std::to_string(std::max(1LL, patientId)) + ")") || !run(c, "COMMIT")) return -1;
    const double copied = ms(t0, Clock::now());
    const auto t1 = Clock::now();
    // A larger maintenance_work_mem lets PostgreSQL build the indexes with more memory, and the
    // rebuild time is reported apart from the COPY time.
    run(c, "SET maintenance_work_mem = '1GB'");
    for (const auto& sql : indexes) run(c, sql);
    // VACUUM cannot run inside a transaction block; here it runs after COMMIT.
    run(c, "VACUUM ANALYZE");
    std::printf("set-up   %lld examinations (%lld with pictures) COPYed in %.0f s; indexes and ANALYZE %.0f s (load %s)\n", exams,
                withPicture, copied / 1000, ms(t1, Clock::now()) / 1000, load().c_str());
    PQfinish(c);
    return exams;
}

// Any argument that is not a recognised option is taken as a room file. An empty --rare value
// means a keyword is picked from the archive after filling.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::string server, rare = "", shortKey = "结石";
    int copies = 1;
    long long pictures = 200000;
    std::vector<std::string> rooms;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--server" && i + 1 < argc) server = argv[++i];
        else if (a == "--rare" && i + 1 < argc) rare = argv[++i];
        else if (a == "--short" && i + 1 < argc) shortKey = argv[++i];
        else if (a == "--copies" && i + 1 < argc) copies = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pictures" && i + 1 < argc) pictures = std::atoll(argv[++i]);
        else rooms.push_back(a);
    }
    if (server.empty() || rooms.empty()) {
        std::fprintf(stderr, "usage: bench_archive --server CONNSTRING ROOM.edb [ROOM.edb …] [--copies N] [--pictures N] [--rare K] [--short K]\n");
        return 2;
    }
    // initArchive prepares the archive's schema through this connection before fill truncates and
    // refills its tables.
    archive::PgConnection c;
    if (!c.open(server) || !archive::initArchive(c).ok) {
        std::fprintf(stderr, "cannot open or init the archive: %s\n", c.error().c_str());
        return 1;
    }
    const long long total = fill(server, rooms, copies, pictures);
    if (total < 0) return 1;
    std::printf("archive holds %lld examinations\n", total);

    // History: 200 patients picked at random, those with several visits included.
    auto who = c.exec("SELECT pid, issuer, id FROM patients ORDER BY md5(id::text) LIMIT 200");
    // h holds archiveHistory's times and hf holds the plain look-up of the same patient's rows by
    // patient id, so each figure has its floor.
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

    // The default rare keyword is the address of one row chosen by md5(uid) order, the same row
    // every run for the same data.
    if (rare.empty()) {
        auto a = c.exec("SELECT address FROM examinations WHERE address <> '' ORDER BY md5(uid) LIMIT 1");
        rare = a.text(0, 0);
    }
    // Keeps the fastest of the rounds, so other load on the machine inflates the figure less. Zero
    // rounds would return 1e18.
    auto best = [](int rounds, const std::function<void()>& fn) {
        double b = 1e18;
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = Clock::now();
            fn();
            b = std::min(b, ms(t0, Clock::now()));
        }
        return b;
    };
    for (const std::string& k : {rare, shortKey}) {
        const auto q = archive::keywordQuery(k);
        std::string joined;
        // Joins the query's words with the separator, so string_to_array($1, chr(31)) on the
        // server splits them again into the same words.
        for (const auto& w : q.words) joined += (joined.empty() ? "" : std::string(1, archive::kFieldSeparator)) + w;
        std::size_t hits = 0;
        const double search = best(5, [&] { hits = archive::archiveSearch(c, k).size(); });
        // The same query as the planner plans it by itself (no hint against reading every row).
        const std::string planned =
            "SELECT s.room, e.uid, e.title, e.sex_text, e.tree_path FROM examinations e JOIN stations s ON s.station = e.station"
            " WHERE e.deleted_at IS NULL AND e.words @> string_to_array($1, chr(31)) AND strpos(e.keyword_text, $2) > 0"
            " ORDER BY s.room, e.station, e.exam_time NULLS LAST, e.uid";
        // Runs the same filter as the search and reports it only beside the search time, not as a
        // floor.
        const double unhinted = best(3, [&] { c.exec(planned, {archive::param(joined), archive::param(q.text)}); });
        const double lookup = best(5, [&] {
            c.exec("SELECT uid FROM examinations WHERE deleted_at IS NULL AND words @> string_to_array($1, chr(31))", {archive::param(joined)});
        });
        const double scan = best(3, [&] {
            c.exec("SELECT uid FROM examinations WHERE deleted_at IS NULL AND strpos(keyword_text, $1) > 0", {archive::param(q.text)});
        });
        std::printf("search   \"%s\": %zu hits in %.1f ms (the planner left alone: %.1f ms); floor: the bare index look-up of its words"
                    " (ids only) %.1f ms; strpos over every row %.1f ms (load %s)\n",
                    k.c_str(), hits, search, unhinted, lookup, scan, load().c_str());
    }

    // A department month's statistics: the month holding the most examinations.
    auto month = c.exec("SELECT substr(time_text, 1, 7), count(*) FROM examinations WHERE deleted_at IS NULL"
                        " GROUP BY 1 ORDER BY 2 DESC, 1 DESC LIMIT 1");
    // Builds the first day of the busiest month from its "yyyy-MM" text.
    const QDate first = QDate::fromString(QString::fromStdString(month.text(0, 0)) + "-01", "yyyy-MM-dd");
    records::StatsQuery q;
    q.from = first;
    // The last day of the month, one day before the next month's first; a 30-day month ends on the
    // 30th.
    q.to = first.addMonths(1).addDays(-1);
    // The floor uses the half-open range from the first day up to, but not including, the next
    // month's first day, so it covers the whole month, the last day included.
    const double floor = best(5, [&] {
        c.exec("SELECT examiner, count(*) FROM examinations WHERE deleted_at IS NULL AND exam_time >= $1::timestamp"
               " AND exam_time < $2::timestamp GROUP BY 1",
               {archive::param(first.toString("yyyy-MM-dd").toStdString()), archive::param(first.addMonths(1).toString("yyyy-MM-dd").toStdString())});
    });
    std::printf("stats    month %s, %s examinations; floor (plain GROUP BY examiner over the month) %.1f ms (load %s)\n",
                month.text(0, 0).c_str(), month.text(0, 1).c_str(), floor, load().c_str());
    using records::StatsKey;
    // Five single groupings and one examiner × sex pair, each run through archiveStatistics over
    // the same month.
    const std::pair<StatsKey, std::optional<StatsKey>> keys[] = {
        {StatsKey::Day, {}}, {StatsKey::Examiner, {}}, {StatsKey::Department, {}}, {StatsKey::Sex, {}}, {StatsKey::Age, {}},
        {StatsKey::Examiner, StatsKey::Sex}};
    for (const auto& [by, then] : keys) {
        q.by = by;
        q.then = then;
        records::StatsResult r;
        // r keeps the result of the last of the five rounds, and its group count and totals are
        // printed beside the best time.
        const double t = best(5, [&] { r = archive::archiveStatistics(c, q); });
        std::printf("stats    %s%s: %zu groups, %lld examinations (%lld positive) in %.1f ms (load %s)\n", records::statsKeyInfo(by).name,
                    then ? (std::string(" × ") + records::statsKeyInfo(*then).name).c_str() : "", r.rows.size(), r.total,
                    r.totalPositive, t, load().c_str());
    }
    return 0;
}
