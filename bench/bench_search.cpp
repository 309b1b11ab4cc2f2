// The search index on a large database made by `uswsctl db sample PATH --exams 200000` (a file of an
// earlier build gets its index with `uswsctl db check PATH --repair`), each figure beside its floor
// measured in the same run:
//   search  the 记录 page's search for a rare, an absent and a common keyword and for keywords of one
//           and two characters (best of 5), beside a plain sqlite3 LIKE scan of the same 14 columns
//           (best of 3); name criteria of one and two characters beside LIKE on their column; the
//           first search after opening the file (a fresh open each time), beside the same LIKE
//   filing  one examination with its report picture per transaction (synchronous=FULL), beside the
//           disk's fsync
//   delete  a month in the middle with the renumbering, on a copy of the file
//   size    the pages of the index (dbstat) against the file
// Usage: bench_search PATH [--rare K] [--absent K] [--common K] [--short K] [--no-delete]
// Every figure says its load (the load average when it was taken).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SampleData.h"
#include "records/SearchIndex.h"

using namespace usws::records;
using bench::Clock;
using bench::likeScan;
using bench::fsyncFloor;
using bench::ms;

// The one-minute load average, said beside each figure.
static std::string load() {
    double l[3] = {};
    if (getloadavg(l, 3) < 1) return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", l[0]);
    return buf;
}

static long long pagesOf(sqlite3* db, const std::string& like) {
    sqlite3_stmt* st = nullptr;
    long long bytes = 0;
    std::string sql = "SELECT name FROM sqlite_schema WHERE name LIKE ?1";
    std::vector<std::string> names;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, like.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& n : names) {
        sqlite3_prepare_v2(db, "SELECT pgsize FROM dbstat WHERE name=?1 AND aggregate=TRUE", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) bytes += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    return bytes;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the sample picture is drawn with text
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search PATH [--rare K] [--absent K] [--common K] [--short K] [--no-delete]\n");
        return 2;
    }
    std::string path = argv[1], rare = "2020年3月5日", absent = "肾结石", common = "脂肪肝", shortKw = "欧阳";
    bool doDelete = true;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rare" && i + 1 < argc) rare = argv[++i];
        if (a == "--absent" && i + 1 < argc) absent = argv[++i];
        if (a == "--common" && i + 1 < argc) common = argv[++i];
        if (a == "--short" && i + 1 < argc) shortKw = argv[++i];
        if (a == "--no-delete") doDelete = false;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const std::vector<std::pair<const char*, std::string>> keywords = {
        {"rare", rare},        {"absent", absent},    {"common", common},     {"short", shortKw},   {"1 char rare", "癌"},
        {"1 char common", "肝"}, {"2 chars", "肝癌"},    {"2 chars", "结石"},     {"2 chars", "囊肿"},   {"2 chars name", "王芳"},
        {"1 char Latin", "c"}, {"2 chars absent", "𠮷𠮷"}};
    // Name criteria of one and two characters: (column, text).
    const std::vector<std::pair<const char*, std::string>> names = {
        {"姓名", "王"}, {"姓名", "王芳"}, {"姓名", "欧阳"}, {"送检医师", "赵"}, {"送检医师", "医生"}, {"检查医师", "陈"}, {"检查医师", "林娟"}};
    std::vector<std::pair<double, int>> nameFloors;
    for (const auto& [column, text] : names) {
        double like = 1e18;
        int rows = 0;
        for (int round = 0; round < 3; ++round) like = std::min(like, bench::likeColumn(path, column, text, rows));
        nameFloors.emplace_back(like, rows);
    }
    // The first search after an open: every `uswsctl search` is one.
    double firstSearch = 1e18, firstLike = 1e18;
    int firstHits = 0, firstLikeRows = 0;
    for (int round = 0; round < 5; ++round) {
        firstLike = std::min(firstLike, likeScan(path, rare, firstLikeRows));
        RecordStore fresh;
        if (!fresh.openExam(path, nullptr, RecordStore::Access::ReadOnly) || !fresh.exam()) break;
        auto t0 = Clock::now();
        firstHits = int(fresh.exam()->search({"", "", "", rare}).size());
        firstSearch = std::min(firstSearch, ms(t0, Clock::now()));
    }
    // The floor first: the workstation's open holds the file exclusively.
    std::vector<std::pair<double, int>> floors;
    for (const auto& kw : keywords) {
        double like = 1e18;
        int rows = 0;
        for (int round = 0; round < 3; ++round) like = std::min(like, likeScan(path, kw.second, rows));
        floors.emplace_back(like, rows);
    }

    {
        RecordStore store;
        if (!store.openExam(path) || !store.exam()) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        ExamDatabase& db = *store.exam();
        const bool indexed = db.hasSearchIndex();
        // A file without the index (an earlier build's) gives the filing and deletion figures without it.
        if (!indexed) std::printf("%s has no search index (uswsctl db check %s --repair builds it)\n", path.c_str(), path.c_str());
        std::printf("rows %d\n", db.rowCount());

        // --- size
        if (indexed) {
        const long long file = (long long)std::filesystem::file_size(path);
        const long long index = pagesOf(db.table().handle(), std::string(kSearchTable) + "%") + pagesOf(db.table().handle(), kOddTimeIndex);
        const long long shortIndex = pagesOf(db.table().handle(), std::string(kShortTable) + "%");
        std::printf("size: of which the one- and two-character index %.1f MB\n", shortIndex / 1e6);
        std::printf("size: file %.1f MB, search index %.1f MB (%.1f %% of the file; the file without it %.1f MB, +%.1f %%)\n",
                    file / 1e6, index / 1e6, 100.0 * index / file, (file - index) / 1e6, 100.0 * index / (file - index));

        // --- search vs LIKE, same file, same run
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            const auto& [what, k] = keywords[i];
            double ours = 1e18;
            const auto [like, likeHits] = floors[i];
            int oursHits = 0;
            bool fromIndex = false;
            for (int round = 0; round < 5; ++round) {
                auto t0 = Clock::now();
                auto hits = db.search({"", "", "", k});
                ours = std::min(ours, ms(t0, Clock::now()));
                oursHits = int(hits.size());
                fromIndex = db.lastSearchFromIndex();
            }
            std::printf("%-18s \"%s\": search %.1f ms (%d hits, %s), sqlite3 LIKE scan %.1f ms (%d rows), ratio %.3f, load %s\n",
                        what, k.c_str(), ours, oursHits, fromIndex ? "index" : "scan", like, likeHits, ours / like, load().c_str());
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& [column, text] = names[i];
            SearchCriteria c;
            (std::string(column) == "姓名" ? c.name : std::string(column) == "送检医师" ? c.referrer : c.examiner) = text;
            double ours = 1e18;
            int oursHits = 0;
            for (int round = 0; round < 5; ++round) {
                auto t0 = Clock::now();
                oursHits = int(db.search(c).size());
                ours = std::min(ours, ms(t0, Clock::now()));
            }
            std::printf("criterion %s \"%s\": search %.1f ms (%d hits, %s), sqlite3 LIKE on the column %.1f ms (%d rows), ratio %.3f, load %s\n",
                        column, text.c_str(), ours, oursHits, db.lastSearchFromIndex() ? "index" : "scan", nameFloors[i].first,
                        nameFloors[i].second, ours / nameFloors[i].first, load().c_str());
        }
        std::printf("first search after open \"%s\": %.1f ms (%d hits), sqlite3 LIKE scan %.1f ms (%d rows), ratio %.3f, load %s\n",
                    rare.c_str(), firstSearch, firstHits, firstLike, firstLikeRows, firstSearch / firstLike, load().c_str());

        }

        // --- filing, beside the disk's fsync
        const std::string picture = sampleReportPicture(5);
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            ExamRecord r;
            r.name = "基准病人" + std::to_string(i);
            r.sex = 1 + i % 2;
            r.age = "40";
            r.address = "新华路88号";
            r.department = "内科";
            r.findings = "肝脏形态大小正常，包膜光滑，实质回声均匀，肝内管道结构清晰。CDFI：肝内血流信号未见异常。";
            r.impression = "1、肝胆脾未见明显异常";
            r.referrer = "赵医生";
            r.examiner = "陈静";
            r.time = QDateTime(QDate(2026, 12, 13), QTime(9, 0).addSecs(i));
            r.picture = picture;
            auto t0 = Clock::now();
            bool ok = fileExamination(db, r)->examination >= 0;
            times.push_back(ms(t0, Clock::now()));
            if (!ok) std::printf("filing FAILED\n");
        }
        std::sort(times.begin(), times.end());
        std::printf("filing %s the index: median %.1f ms, max %.1f ms (15 filings); disk fsync floor %.1f ms\n",
                    indexed ? "with" : "without", times[times.size() / 2], times.back(), fsyncFloor(folder));
        if (indexed) std::printf("index check: %s\n", checkSearchIndex(db.table()).empty() ? "agrees" : checkSearchIndex(db.table()).c_str());
    }

    // --- delete a month in the middle, on a copy
    if (doDelete) {
        std::string problem;
        const bench::MonthDeletion d =
            bench::deleteMiddleMonthOnCopy(path, [&](ExamDatabase& db) { problem = checkSearchIndex(db.table()); });
        std::printf("delete month %s%s: %d rows removed, %.1f ms (delete with index entries %.1f, renumber %.1f, commit %.1f), %s\n",
                    d.year.c_str(), d.month.c_str(), d.before - d.after, d.total, d.remove, d.renumber, d.commit,
                    d.ok ? "ok" : "FAILED");
        std::printf("index after delete: %s\n", problem.empty() ? "agrees" : problem.c_str());
    }
    return 0;
}
