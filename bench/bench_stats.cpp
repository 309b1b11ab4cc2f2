// Statistics over ten years of records: every grouping of the statistics window over all 200,000
// examinations of a `uswsctl db sample` file (the whole range: the worst a department head can ask),
// and two crossings, with CPU time beside the wall time (a busy machine waits for a core). Target:
// each <= 300 ms. Floors, measured in the same run on a connection of
// their own: a plain sqlite3 GROUP BY of the same rows by a stored column, by the day, and the
// organ names looked up in the impressions of the same rows (the path of examinations filed without
// the organ page).
//
// The database is made once with `uswsctl db sample` under /tmp/bench-stats/ (or $USWS_BENCH_DB) and
// reused: delete it when done. The sample's later examinations have their organs and diseases
// recorded, the earlier ones only their impression, so both ways of counting organs are measured.
//
// Each figure beside its floor in one run, alternating (the machine may be busy):
//   bench_stats --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
// CPU time (the thread's user + system time) beside wall time tells what a loaded machine adds by
// waiting for a core: on a shared machine compare the CPU columns, each with its floor's.
// The organ-names floor costs seconds a round; --benchmark_filter='GroupBy|statistics' leaves it out.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/ExamDatabase.h"
#include "records/Statistics.h"
#include "report/OrganCatalogue.h"

namespace {

using namespace usws;

constexpr int kExams = 200000;
const QDate kFrom(2016, 1, 1), kTo(2025, 12, 31);

std::string dbPath() {
    if (const char* p = std::getenv("USWS_BENCH_DB")) return p;
    return "/tmp/bench-stats/exams200k.edb";
}

bool ensureDb() {
    static const bool ok = [] {
        if (QFileInfo::exists(QString::fromStdString(dbPath()))) return true;
        const std::string dir = QFileInfo(QString::fromStdString(dbPath())).absolutePath().toStdString();
        const std::string cmd = "mkdir -p '" + dir + "' && '" USWS_BINARY_DIR "/uswsctl' db sample '" + dbPath() +
                                "' --exams " + std::to_string(kExams) + " > /dev/null";
        return std::system(cmd.c_str()) == 0;
    }();
    return ok;
}

std::vector<std::string> organs() {
    std::vector<std::string> v;
    for (const auto& e : report::organEntries()) v.emplace_back(e.caption);
    return v;
}

// --- floors: their own read-only connection, before the store takes the file exclusively ---

void floorQuery(benchmark::State& state, const std::string& sql, bool bindOrgans) {
    if (!ensureDb()) {
        state.SkipWithError("no database");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const std::string from = records::storedDateText(kFrom), to = records::storedDateText(kTo.addDays(1));
    sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, to.c_str(), -1, SQLITE_TRANSIENT);
    if (bindOrgans) {
        int i = 3;
        for (const auto& o : organs()) sqlite3_bind_text(st, i++, o.c_str(), -1, SQLITE_TRANSIENT);
    }
    long long counted = 0;
    int groups = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        counted = 0;
        groups = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            counted += sqlite3_column_int64(st, 1);
            ++groups;
        }
    }
    state.counters["groups"] = groups;
    state.counters["counted"] = double(counted);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

constexpr const char* kRange = " FROM records WHERE \"时间\">=?1 AND \"时间\"<?2 AND \"图片索引\"<4";

void BM_Floor_Sqlite3GroupByColumn(benchmark::State& state) {
    floorQuery(state, std::string("SELECT \"检查医师\", count(*)") + kRange + " GROUP BY 1", false);
}
BENCHMARK(BM_Floor_Sqlite3GroupByColumn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_Sqlite3GroupByDay(benchmark::State& state) {
    floorQuery(state, std::string("SELECT substr(\"时间\",1,10), count(*)") + kRange + " GROUP BY 1", false);
}
BENCHMARK(BM_Floor_Sqlite3GroupByDay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a crossing: the same rows grouped by a stored column and the month.
void BM_Floor_Sqlite3GroupByColumnAndMonth(benchmark::State& state) {
    floorQuery(state, std::string("SELECT \"检查医师\", count(*), substr(\"时间\",1,7)") + kRange + " GROUP BY 1,3", false);
}
BENCHMARK(BM_Floor_Sqlite3GroupByColumnAndMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_Sqlite3OrganNamesInImpression(benchmark::State& state) {
    std::string values;
    for (std::size_t i = 0; i < organs().size(); ++i) values += (i ? ",(?" : "(?") + std::to_string(3 + i) + ")";
    floorQuery(state,
               "WITH o(g) AS (VALUES " + values + ") SELECT o.g, count(*) FROM records r JOIN o ON instr(r.\"诊断\",o.g)>0 WHERE "
               "r.\"时间\">=?1 AND r.\"时间\"<?2 AND r.\"图片索引\"<4 GROUP BY 1",
               true);
}
BENCHMARK(BM_Floor_Sqlite3OrganNamesInImpression)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the statistics, on the workstation's own (exclusive) connection ---

// Each statistic opens the store for itself and closes it when done: the store holds the file
// exclusively, and the floors, interleaved with the statistics in one run
// (--benchmark_enable_random_interleaving), read it between them.
void statistics(benchmark::State& state, records::StatsKey by, std::optional<records::StatsKey> then = std::nullopt) {
    records::RecordStore store;
    records::ExamDatabase* db = ensureDb() && store.openExam(dbPath(), nullptr, records::RecordStore::Access::ReadOnly) ? store.exam() : nullptr;
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    records::StatsQuery q;
    q.from = kFrom;
    q.to = kTo;
    q.by = by;
    q.then = then;
    q.organs = organs();
    // The program's connection is warm when a statistic is asked (the login read the tree): one
    // untimed run first, so the first grouping measured does not pay for filling the cache.
    records::StatsResult r = records::computeStatistics(db->table().handle(), q);
    for (auto _ : state) {
        r = records::computeStatistics(db->table().handle(), q);
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    state.counters["examinations"] = double(r.total);
    state.counters["groups"] = double(r.rows.size());
}

using K = records::StatsKey;
BENCHMARK_CAPTURE(statistics, day, K::Day)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, month, K::Month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, examiner, K::Examiner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, referrer, K::Referrer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, department, K::Department)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, organ, K::Organ)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, diagnosis, K::Diagnosis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, sex, K::Sex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, age, K::Age)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, examiner_x_month, K::Examiner, K::Month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, organ_x_examiner, K::Organ, K::Examiner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(statistics, diagnosis_x_organ, K::Diagnosis, K::Organ)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
