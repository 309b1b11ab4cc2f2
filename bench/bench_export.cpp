// Exporting 10,000 examinations to .xls (target: 2 s), from reading the database to the renamed
// file on disk; and the workbook writer alone on the same amount of text.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "output/SpreadsheetExporter.h"
#include "output/XlsWriter.h"
#include "records/ExamDatabase.h"
#include "records/SampleData.h"

namespace {

using namespace usws;

// Builds the sample database in a temporary folder; the export's workbook is written into the same
// folder.
struct SampleDb {
    QTemporaryDir dir;
    std::string dbPath, outPath;
    records::RecordStore store;
    explicit SampleDb(int examinations) {
        dbPath = (dir.path() + "/bench.edb").toStdString();
        outPath = (dir.path() + "/导出.xls").toStdString();
        records::RecordEngine::create(dbPath);
        store.openExam(dbPath);
        records::SampleOptions o;
        o.examinations = examinations;
        o.pictures = 4;
        records::fillSample(*store.exam(), o);
    }
};

SampleDb& sampleDb() {
    // Made once, on first use, and kept for the whole process. It is built before the timed loop
    // starts, so filling 10,000 examinations is never part of a measured run.
    static auto db = std::make_unique<SampleDb>(10000);
    return *db;
}

void BM_ExportAll10000(benchmark::State& state) {
    SampleDb& db = sampleDb();
    output::ExportQuery q;
    // The dates span 1900 to 2999 and all departments are asked for, so the query narrows nothing
    // by date or department.
    q.date1 = QDate(1900, 1, 1);
    q.date2 = QDate(2999, 12, 31);
    q.departmentText = output::kAllDepartments;
    int rows = 0;
    for (auto _ : state) {
        auto r = output::SpreadsheetExporter::exportTo(*db.store.exam(), q, db.outPath);
        // Only the last run's count is kept. It becomes the "rows" counter, to show how many rows
        // the export wrote.
        rows = r->rows;
    }
    state.counters["rows"] = rows;
}
// Five fixed iterations: each one reads the database and writes a whole file.
BENCHMARK(BM_ExportAll10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WorkbookWriter130000Cells(benchmark::State& state) {
    for (auto _ : state) {
        xls::Workbook wb;
        int s = wb.addSheet("Sheet1");
        // 10,000 rows of 13 columns make the 130,000 cells; column 9 holds a two-line text joined
        // by CR LF.
        for (int r = 0; r < 10000; ++r)
            for (int c = 0; c < 13; ++c)
                wb.setText(s, r, c, c == 9 ? "1.脂肪肝\r\n2.胆囊结石 " + std::to_string(r) : "内科医生" + std::to_string(c));
        // Building the file bytes is part of what is timed; DoNotOptimize keeps that work from
        // being dropped.
        benchmark::DoNotOptimize(wb.fileBytes());
    }
}
BENCHMARK(BM_WorkbookWriter130000Cells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The sample pictures are JPEG: image plugins need an application object, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
