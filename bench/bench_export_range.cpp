// Export from a 200,000-examination database: the time must follow the rows exported, not the
// table. Targets: 10,000 examinations <= 0.5 s and <= 3x the floor; an empty range <= 50 ms.
// The floor is the sqlite3 shell writing the same rows as CSV (sqlite3 -csv), measured in the same
// run. `db check` over the whole table is shown beside them (it reads every row).
//
// The database is made once with `uswsctl db sample` under /tmp/bench-h16/ (or $USWS_BENCH_DB) and
// reused: delete it when done.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/SpreadsheetExporter.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws;

constexpr int kExams = 200000;
// The sample spreads 200,000 examinations evenly over 2016-2025: about 55 a day, so half a year
// holds about 10,000.
const QDate kFrom(2020, 1, 1), kTo(2020, 6, 30);
const QDate kEmptyFrom(2030, 1, 1), kEmptyTo(2030, 12, 31);

std::string dbPath() {
    if (const char* p = std::getenv("USWS_BENCH_DB")) return p;
    return "/tmp/bench-h16/exams200k.edb";
}

std::string outPath() { return QFileInfo(QString::fromStdString(dbPath())).absolutePath().toStdString() + "/导出.xls"; }

bool ensureDb() {
    if (QFileInfo::exists(QString::fromStdString(dbPath()))) return true;
    const std::string dir = QFileInfo(QString::fromStdString(dbPath())).absolutePath().toStdString();
    const std::string cmd = "mkdir -p '" + dir + "' && '" USWS_BINARY_DIR "/uswsctl' db sample '" + dbPath() +
                            "' --exams " + std::to_string(kExams) + " > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

bool ensureIndexed() {
    static bool done = [] {
        if (!ensureDb()) return false;
        records::RecordStore s;
        return s.openExam(dbPath());
    }();
    return done;
}

records::RecordStore& store() {
    static records::RecordStore s;
    static bool opened = ensureDb() && s.openExam(dbPath());
    if (!opened) std::fprintf(stderr, "cannot open %s\n", dbPath().c_str());
    return s;
}

output::ExportQuery query(QDate a, QDate b) {
    output::ExportQuery q;
    q.date1 = a;
    q.date2 = b;
    q.departmentText = output::kAllDepartments;
    return q;
}

void exportRange(benchmark::State& state, QDate a, QDate b) {
    records::ExamDatabase* db = store().exam();
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        auto r = output::SpreadsheetExporter::exportTo(*db, query(a, b), outPath());
        if (r->outcome != output::ExportOutcome::Written) state.SkipWithError("export failed");
        rows = r->rows;
    }
    state.counters["rows"] = rows;
}

// Rows the floor wrote, for the export's benchmark to compare with (-1: not measured).
int& floorRows() {
    static int n = -1;
    return n;
}

// Records of a CSV file: line ends outside quoted fields (a report text may hold line breaks).
int csvRecords(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    int records = 0, c, last = '\n';
    bool quoted = false;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '"') quoted = !quoted;
        else if (c == '\n' && !quoted) ++records;
        last = c;
    }
    std::fclose(f);
    return records + (last != '\n' ? 1 : 0);
}

// The floor: the sqlite3 shell writing the same rows (the export's columns, the same range, table
// order) as CSV to a file, as a process of its own, and the file flushed to disk (the export
// flushes its workbook too).
void BM_Floor_Sqlite3CsvSameRows(benchmark::State& state) {
    // The workstation holds its database exclusively: the shell reads it before the store opens it,
    // after one open has made the index on 时间 (so both read the same way).
    if (!ensureIndexed()) {
        state.SkipWithError("no database");
        return;
    }
    const std::string csv = outPath() + ".csv";
    const std::string sql =
        "SELECT \"时间\",\"姓名\",\"性别\",\"年龄\",\"年龄单位\",\"地址标识\",\"地址\",\"诊断\",\"送检科室\",\"送检医师\","
        "\"检查医师\" FROM records WHERE \"时间\">='" + records::storedDateText(kFrom) + "' AND \"时间\"<'" +
        records::storedDateText(kTo.addDays(1)) + "' AND \"图片索引\"<4 ORDER BY rowid";
    // The shell gets the SQL as one argument, with no shell between: its date literals keep their quotes.
    QProcess shell;
    shell.setStandardOutputFile(QString::fromStdString(csv));
    const QStringList args = {QStringLiteral("-csv"), QString::fromStdString(dbPath()), QString::fromStdString(sql)};
    // The shell's own CPU time beside the wall time: on a busy machine the wall time of both sides
    // is mostly waiting for a core.
    rusage before {}, after {};
    ::getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        shell.start(QStringLiteral("sqlite3"), args);
        if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        const int fd = ::open(csv.c_str(), O_RDONLY);
        if (fd >= 0) ::fsync(fd), ::close(fd);
    }
    ::getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    state.counters["child_cpu_ms"] = (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) /
                                     static_cast<double>(state.iterations());
    // A floor that returns other rows than the export measures nothing: its rows are counted.
    floorRows() = csvRecords(csv);
    state.counters["rows"] = floorRows();
    if (floorRows() <= 0) state.SkipWithError("the floor returned no rows");
    std::remove(csv.c_str());
}
BENCHMARK(BM_Floor_Sqlite3CsvSameRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Export10000Of200000(benchmark::State& state) {
    exportRange(state, kFrom, kTo);
    const int rows = int(state.counters["rows"]);
    if (floorRows() >= 0 && floorRows() != rows)
        state.SkipWithError(("the floor wrote " + std::to_string(floorRows()) + " rows, the export " + std::to_string(rows)).c_str());
}
BENCHMARK(BM_Export10000Of200000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportEmptyRangeOf200000(benchmark::State& state) { exportRange(state, kEmptyFrom, kEmptyTo); }
BENCHMARK(BM_ExportEmptyRangeOf200000)->Unit(benchmark::kMillisecond)->Iterations(5);


void BM_DbCheck200000(benchmark::State& state) {
    records::ExamDatabase* db = store().exam();
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    int rows = 0;
    for (auto _ : state) rows = records::checkDatabase(*db).rows;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_DbCheck200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(outPath().c_str());
    return 0;
}
