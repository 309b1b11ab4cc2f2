// What the stills add to a filing (target: four 640 x 480 stills add ≤ 30 ms). On the same large
// database, alternating so that the disk's state is shared:
//   plain    one examination with its report picture (JPEG 75), filed as 记录备案 does
//   grab     the same with four 640 x 480 stills (JPEG 90, the default) stored in the filing's
//            transaction, encoded in the background when they were grabbed (the image list's
//            encoder, finished before the filing as it is long before 记录备案 is pressed)
//   filing   the same with the stills encoded inside the filing (what a grab whose encoding is
//            missing or of the other format costs)
//   png      the grab-time path with the stills as PNG (the 设置 page's lossless choice)
//   floor    plain sqlite3 with synchronous=FULL in a scratch file beside the database: one row, and
//            one row plus four rows holding the same still bytes, each committed once; their
//            difference is what storing the stills costs the disk and SQLite alone
// Each filing adds one examination to the file (a few per run on top of the sample).
// Usage: bench_stills PATH [--exams N] [--runs R]
//   PATH is made with `uswsctl db sample PATH --exams N` when it does not exist (default 200000).
#include <QFileInfo>
#include <QGuiApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "capture/ImageList.h"
#include "capture/ReportPicture.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SampleData.h"
#include "records/Stills.h"

using namespace usws;
using bench::Clock;
using bench::ms;

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p90(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}

QImage still(unsigned seed) {
    QImage img;
    const std::string bytes = records::samplePicture(seed, 640, 480);
    img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    return img.convertToFormat(QImage::Format_RGB32);
}

records::ExamRecord patient(int k) {
    records::ExamRecord r;
    r.name = "图片病人" + std::to_string(k);
    r.sex = 1 + k % 2;
    r.age = "45";
    r.department = "内科";
    r.referrer = "赵医生";
    r.examiner = "陈静";
    r.findings = "甲状腺左叶可见一低回声结节。";
    r.impression = "1、甲状腺左叶结节";
    r.time = QDateTime::currentDateTime();
    return r;
}

// The floor: a plain table, one row (or one row and `stills` rows of still bytes) per commit.
void sqliteFloor(const std::string& folder, const std::string& picture, const std::vector<std::string>& stills, int runs,
                 std::vector<double>& one, std::vector<double>& withStills) {
    const std::string file = folder + "/bench-stills-floor.tmp";
    std::remove(file.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB);"
                         "CREATE TABLE s (id INTEGER PRIMARY KEY, exam INTEGER, data BLOB)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (data) VALUES (?1)", -1, &row, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO s (exam, data) VALUES (?1, ?2)", -1, &st, nullptr);
    for (int k = 0; k < runs; ++k)
        for (bool stillsToo : {false, true}) {
            auto t0 = Clock::now();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_blob(row, 1, picture.data(), int(picture.size()), SQLITE_STATIC);
            sqlite3_step(row);
            sqlite3_reset(row);
            if (stillsToo)
                for (const std::string& s : stills) {
                    sqlite3_bind_int64(st, 1, sqlite3_last_insert_rowid(db));
                    sqlite3_bind_blob(st, 2, s.data(), int(s.size()), SQLITE_STATIC);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            (stillsToo ? withStills : one).push_back(ms(t0, Clock::now()));
        }
    sqlite3_finalize(row);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::remove(file.c_str());
    std::remove((file + "-journal").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stills PATH [--exams N] [--runs R]\n");
        return 2;
    }
    const std::string path = argv[1];
    int exams = 200000, runs = 20;
    for (int i = 2; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--exams") exams = std::atoi(argv[++i]);
        else if (a == "--runs") runs = std::atoi(argv[++i]);
    }
    if (!bench::makeSampleIfMissing(path, exams)) return 1;

    std::vector<QImage> frames;
    for (unsigned i = 0; i < 4; ++i) frames.push_back(still(100 + i));
    const QDateTime grabbed = QDateTime::currentDateTime();

    records::RecordStore store;
    if (!store.openExam(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    records::ExamDatabase& db = *store.exam();
    const int rows = db.rowCount();
    capture::ReportPicture picture;
    records::StillFormat format = records::StillFormat::Jpeg;
    enum Variant { Plain, Grab, Filing, Png, Variants };
    Variant variant = Plain;
    // The image list as the window keeps it: the grabs encoded in the background as they are listed.
    capture::ImageList grabs;
    double encodeMs = 0;
    const int writer = records::addFilingWriter([&](records::ExamDatabase& d, long long rowid) {
        if (variant == Plain) return true;
        auto t0 = Clock::now();
        std::vector<records::Still> stills;
        const std::string kind = records::stillFormatExtension(format);
        for (const capture::ImageListEntry* e : grabs.examinationEntries()) {
            std::string bytes = variant == Filing ? std::string() : capture::ImageList::encodedStill(*e, kind);
            stills.push_back(bytes.empty() ? records::makeStill(e->still, grabbed, format)
                                           : records::makeStill(std::move(bytes), e->still.size(), grabbed, format));
        }
        encodeMs = ms(t0, Clock::now());
        return records::storeStills(d, rowid, stills);
    });

    std::vector<double> plain, jpeg, jpegFiling, png, jpegEncode, filingEncode, pngEncode, grabEncode;
    std::string reportJpeg;
    for (int k = 0; k < runs; ++k) {
        for (int v = 0; v < Variants; ++v) {
            variant = Variant(v);
            format = variant == Png ? records::StillFormat::Png : records::StillFormat::Jpeg;
            // The grabs of this patient, encoded at the grab; waited for here, outside the timing.
            grabs.startExamination();
            grabs.clear(false);
            grabs.setEncoder(records::stillFormatExtension(format),
                             [f = format](const QImage& img) { return records::encodeStill(img, f); });
            auto g0 = Clock::now();
            for (const QImage& f : frames) grabs.append("", f);
            for (const capture::ImageListEntry* e : grabs.examinationEntries()) e->encoded.wait();
            if (variant == Grab) grabEncode.push_back(ms(g0, Clock::now()));
            picture.setSingle(QByteArray::fromStdString(records::samplePicture(unsigned(k), 458, 343)));
            records::ExamRecord r = patient(k * Variants + v);
            auto t0 = Clock::now();
            r.picture = records::encodeReportPicture(picture.fullSizePicture());
            const auto f = records::fileExamination(db, r);
            const double t = ms(t0, Clock::now());
            if (!f) {
                std::fprintf(stderr, "filing failed\n");
                return 1;
            }
            reportJpeg = r.picture;
            (variant == Plain ? plain : variant == Grab ? jpeg : variant == Filing ? jpegFiling : png).push_back(t);
            if (variant == Grab) jpegEncode.push_back(encodeMs);
            if (variant == Filing) filingEncode.push_back(encodeMs);
            if (variant == Png) pngEncode.push_back(encodeMs);
        }
    }
    records::removeFilingWriter(writer);

    std::vector<std::string> stillBytes;
    for (const QImage& f : frames) stillBytes.push_back(records::encodeStill(f, records::StillFormat::Jpeg));
    std::size_t stillSize = 0, pngSize = 0;
    for (const auto& s : stillBytes) stillSize += s.size();
    for (const QImage& f : frames) pngSize += records::encodeStill(f, records::StillFormat::Png).size();
    std::vector<double> floorOne, floorStills;
    const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    sqliteFloor(folder, reportJpeg, stillBytes, runs, floorOne, floorStills);

    std::printf("database: %s, %d rows before, %d filings of each kind\n", path.c_str(), rows, runs);
    std::printf("four 640x480 stills: JPEG 90 %zu bytes, PNG %zu bytes\n", stillSize, pngSize);
    std::printf("%-34s %9s %9s\n", "", "median", "p90");
    auto line = [](const char* what, const std::vector<double>& v) { std::printf("%-34s %7.2f ms %7.2f ms\n", what, median(v), p90(v)); };
    line("filing, no stills", plain);
    line("filing + 4 stills (JPEG 90, grab)", jpeg);
    line("  of which making the still rows", jpegEncode);
    line("filing + 4 stills (JPEG 90, filing)", jpegFiling);
    line("  of which encoding the stills", filingEncode);
    line("filing + 4 stills (PNG, grab)", png);
    line("  of which making the still rows", pngEncode);
    line("grab-time encoding of 4 (background)", grabEncode);
    line("floor: sqlite3 one row", floorOne);
    line("floor: sqlite3 row + 4 still rows", floorStills);
    std::printf("added by 4 stills (JPEG 90, encoded at the grab): %.2f ms (target <= 30 ms); floor adds %.2f ms; fsync %.2f ms\n",
                median(jpeg) - median(plain), median(floorStills) - median(floorOne), bench::fsyncFloor(folder));
    std::printf("added by 4 stills (JPEG 90, encoded at filing):   %.2f ms\n", median(jpegFiling) - median(plain));
    std::printf("added by 4 stills (PNG, encoded at the grab):     %.2f ms\n", median(png) - median(plain));
    return 0;
}
