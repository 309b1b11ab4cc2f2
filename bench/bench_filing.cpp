// Filing one examination with a report picture into a large database (target: ≤ 30 ms with the JPEG
// and the fsync). Two measurements on the same file:
//   core    JPEG encoding of a 458 x 343 report picture + the one-transaction write (folders when
//           needed, the examination row, the commit with synchronous=FULL)
//   window  "记录备案" on a started workstation logged in to the file: form read, JPEG, transaction,
//           tree item added and selected, 记录 page filled, names recorded
//   floor   plain sqlite3: one row holding the same JPEG bytes inserted and committed with
//           synchronous=FULL into a scratch file beside the database (the disk's fsync and SQLite)
// Each filing adds one examination to the file (a few per run on top of the sample).
// Usage: bench_filing PATH [--exams N] [--runs R]
//   PATH is made with `uswsctl db sample PATH --exams N` when it does not exist (default 200000).
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "app/ExamWorkstation.h"
#include "capture/ReportPicture.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SampleData.h"
#include "settings/IniFile.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/MainWindow.h"

using namespace usws;
using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Stats {
    double median, p90, max;
};
static Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

// A report picture with detail, like a grabbed ultrasound frame.
static QByteArray pictureBytes(unsigned seed) {
    return QByteArray::fromStdString(records::samplePicture(seed, 458, 343));
}

// The floor: the same bytes as one row of a plain table, committed with a full sync.
static std::vector<double> sqliteFloor(const std::string& folder, const std::vector<std::string>& pictures) {
    const std::string file = folder + "/bench-filing-floor.tmp";
    std::remove(file.c_str());
    std::vector<double> v;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB)", nullptr,
                     nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t (data) VALUES (?1)", -1, &st, nullptr);
        for (const std::string& p : pictures) {
            auto t0 = Clock::now();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_blob(st, 1, p.data(), int(p.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            v.push_back(ms(t0, Clock::now()));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    std::remove(file.c_str());
    std::remove((file + "-journal").c_str());
    return v;
}

static records::ExamRecord patient(int k) {
    records::ExamRecord r;
    r.name = "测试病人" + std::to_string(k);
    r.sex = 1 + k % 2;
    r.age = "45";
    r.address = "新华路88号";
    r.department = "内科";
    r.referrer = "赵医生";
    r.examiner = "陈静";
    r.findings = "肝脏形态大小正常，包膜光整，实质回声均匀，肝内管道结构清晰。\r\n胆囊大小正常，壁光滑。";
    r.impression = "1、肝胆未见明显异常";
    r.time = QDateTime::currentDateTime();
    return r;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_filing PATH [--exams N] [--runs R]\n");
        return 2;
    }
    const std::string path = argv[1];
    int exams = 200000, runs = 30;
    for (int i = 2; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--exams")
            exams = std::atoi(argv[++i]);
        else if (a == "--runs")
            runs = std::atoi(argv[++i]);
    }

    if (!bench::makeSampleIfMissing(path, exams)) return 1;

    // --- core ---
    std::vector<double> core;
    std::vector<std::string> stored;  // the JPEG bytes filed, for the floor
    int rowsBefore = 0;
    {
        records::RecordStore store;
        if (!store.openExam(path)) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        rowsBefore = store.exam()->rowCount();
        capture::ReportPicture picture;
        for (int k = 0; k < runs; ++k) {
            picture.setSingle(pictureBytes(unsigned(k)));
            records::ExamRecord r = patient(k);
            auto t0 = Clock::now();
            r.picture = records::encodeReportPicture(picture.fullSizePicture());
            auto f = records::fileExamination(*store.exam(), r);
            auto t1 = Clock::now();
            if (f->examination < 0) return 1;
            core.push_back(ms(t0, t1));
            stored.push_back(r.picture);
        }
    }
    const std::vector<double> floorTimes = sqliteFloor(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), stored);
    if (floorTimes.empty()) return 1;

    // --- window ---
    std::vector<double> window;
    {
        QTemporaryDir dir;
        StartOptions o;
        for (const char* d : {"run", "desktop", "docs", "tmp"}) QDir(dir.path()).mkpath(d);
        o.programPath = (dir.path() + "/run/usws").toStdString();
        o.runDirectory = (dir.path() + "/run").toStdString();
        o.desktopDirectory = (dir.path() + "/desktop").toStdString();
        o.documentsDirectory = (dir.path() + "/docs").toStdString();
        o.tempDirectory = (dir.path() + "/tmp").toStdString();
        o.registerHotkey = false;
        o.showWindow = false;
        ini::writeValue(o.runDirectory + "/set.dll", "sjk", "sjkdz", path);
        ExamWorkstation ws(o);
        if (ws.start() != ExamWorkstation::StartResult::Started) return 1;
        MainWindow& w = *ws.window();
        auto t0 = Clock::now();
        w.controls().login.login->click();
        if (!w.store().exam()) {
            w.store().openExam(path);
            w.unlockWorkPages();
            emit w.loggedIn();
        }
        auto t1 = Clock::now();
        std::printf("login (open + tree): %.1f ms\n", ms(t0, t1));
        auto* filing = ws.controllers().filing;
        auto* capture = ws.controllers().capture;
        if (!filing || !w.store().exam()) return 1;
        const DiagnosisControls& form = w.controls().diagnosis;
        for (int k = 0; k < runs; ++k) {
            records::ExamRecord r = patient(k);
            form.patient.name->setText(QString::fromStdString(r.name));
            form.patient.sex->setText(k % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            form.patient.age->setText(QStringLiteral("45"));
            form.findings->setPlainText(QString::fromStdString(r.findings));
            form.impression->setPlainText(QString::fromStdString(r.impression));
            form.patient.department->setEditText(QStringLiteral("内科"));
            form.examiner->setEditText(QStringLiteral("陈静"));
            form.examDate->setDateTime(QDateTime::currentDateTime());
            if (capture) capture->session().picture().setSingle(pictureBytes(unsigned(100 + k)));
            auto a = Clock::now();
            bool ok = filing->fileExamination();
            auto b = Clock::now();
            if (!ok) return 1;
            window.push_back(ms(a, b));
        }
        records::CheckResult check = records::checkDatabase(*w.store().exam());
        std::printf("rows: %d before, %d after; db check: %s\n", rowsBefore, check.rows,
                    check.ok ? "ok" : check.problem.c_str());
    }

    Stats c = stats(core), wv = stats(window), fl = stats(floorTimes);
    std::printf("filing with picture, %d runs each\n", runs);
    std::printf("  core   (JPEG + transaction + fsync): median %.2f ms, p90 %.2f ms, max %.2f ms\n", c.median, c.p90,
                c.max);
    std::printf("  window (记录备案 on the workstation):  median %.2f ms, p90 %.2f ms, max %.2f ms\n", wv.median,
                wv.p90, wv.max);
    std::printf("  floor  (sqlite3 insert + commit, synchronous=FULL): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
                fl.median, fl.p90, fl.max);
    std::printf("target: <= 30 ms\n");
    return 0;
}
