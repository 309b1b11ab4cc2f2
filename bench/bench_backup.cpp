// Backing up a large examination database while filings go on (target: a filing stays ≤ 30 ms while
// the backup runs). The backup runs as the workstation runs it: on a worker thread, through the
// connection the filings use, in steps of 64 pages with a short pause between them. Filings are made
// on the main thread every 100 ms (a report picture of 918 x 358 as JPEG, as `db sample` files it, one transaction with
// synchronous=FULL), before the backup (baseline), during the copy and during the check of the copy.
// The floor, measured in the same run: a plain copy of the database file with one fsync.
// Usage: bench_backup DB BACKUP_FOLDER   (DB made with `uswsctl db sample DB --exams 200000`)
#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "records/Backup.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SampleData.h"

using namespace usws;
using Steady = std::chrono::steady_clock;

static double ms(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

static void report(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("%-34s (no filings)\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-34s n=%4zu  median %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, v.size(), v[v.size() / 2],
                v[v.size() * 9 / 10], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back());
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_backup DB BACKUP_FOLDER\n");
        return 2;
    }
    const std::string db = argv[1], folder = argv[2];
    std::filesystem::create_directories(folder);
    const double gb = double(std::filesystem::file_size(db)) / double(1 << 30);

    // Floor: the file copied and flushed, nothing else.
    const std::string floorCopy = folder + "/floor-copy.edb";
    auto f0 = Steady::now();
    if (!records::copyFileSynced(db, floorCopy)) return 1;
    auto f1 = Steady::now();
    std::filesystem::remove(floorCopy);

    records::RecordStore store;
    if (!store.openExam(db) || !store.exam()) {
        std::fprintf(stderr, "cannot open %s\n", db.c_str());
        return 1;
    }
    records::ExamDatabase& exam = *store.exam();
    const int before = exam.rowCount();
    const std::string picture = records::sampleReportPicture(7);
    int k = 0;
    auto fileOne = [&] {
        records::ExamRecord r;
        r.name = "备份中病人" + std::to_string(++k);
        r.sex = 1 + k % 2;
        r.age = "45";
        r.department = "内科";
        r.findings = "肝脏形态大小正常，包膜光整，实质回声均匀。";
        r.impression = "1、肝胆未见明显异常";
        r.time = QDateTime::currentDateTime();
        r.picture = picture;
        auto a = Steady::now();
        const bool ok = records::fileExamination(exam, r)->examination >= 0;
        auto b = Steady::now();
        if (!ok) std::fprintf(stderr, "filing failed\n");
        return ms(a, b);
    };

    std::vector<double> baseline, duringCopy, duringCheck;
    for (int i = 0; i < 30; ++i) {
        baseline.push_back(fileOne());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::atomic<int> phase{0};
    std::atomic<bool> done{false};
    records::BackupResult result{records::BackupDone{}};
    Steady::time_point copyEnd;
    auto b0 = Steady::now();
    std::thread worker([&] {
        records::BackupControl c;
        c.pagesPerStep = 64;        // as the workstation runs it
        c.pauseMicroseconds = 300;
        c.progress = [&](records::BackupControl::Phase p, long long, long long) {
            if (p == records::BackupControl::Phase::Checking && phase.exchange(1) == 0) copyEnd = Steady::now();
        };
        result = records::backupDatabase(exam.table().handle(), db, folder, 7, QDateTime::currentDateTime(), c);
        done = true;
    });
    while (!done) {
        const int p = phase;
        const double t = fileOne();
        (p == 0 ? duringCopy : duringCheck).push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    auto b1 = Steady::now();

    std::printf("database %s: %d rows before, %.2f GB\n", db.c_str(), before, gb);
    std::printf("floor: plain copy + fsync           %8.1f s  (%.0f MB/s)\n", ms(f0, f1) / 1000, gb * 1024 / (ms(f0, f1) / 1000));
    std::printf("backup (copy in steps)              %8.1f s\n", ms(b0, copyEnd) / 1000);
    std::printf("backup total (copy + both checks)   %8.1f s  -> %s (%s)\n", ms(b0, b1) / 1000, result.ok() ? "ok" : "FAILED",
                result.ok() ? result->path.c_str() : result->message.c_str());
    report("filing, no backup", baseline);
    report("filing during the copy", duringCopy);
    report("filing during the check", duringCheck);
    if (result.ok()) std::filesystem::remove(result->path);
    return result.ok() ? 0 : 1;
}
