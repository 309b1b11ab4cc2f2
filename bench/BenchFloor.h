#pragma once
// What the record benchmarks share: milliseconds between two clock readings, the floor of a
// keyword search — a plain sqlite3 LIKE scan of the 14 searched columns of the same file — and the
// timed deletion of a month on a copy of the database.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"
#include "records/RecordEngine.h"
#include "records/SampleData.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Runs `sql` (one parameter, bound to %text%) on its own read-only connection and times the
// stepping alone (open and prepare excluded); hits receives the number of rows.
inline double timedLike(const std::string& path, const char* sql, const std::string& text, int& hits) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const std::string pattern = "%" + text + "%";
    sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    auto t0 = Clock::now();
    hits = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++hits;
    auto t1 = Clock::now();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms(t0, t1);
}

// The disk's floor: the median of ten 4 KiB writes each followed by fdatasync, in `folder`.
inline double fsyncFloor(const std::string& folder) {
    const std::string f = folder + "/bench-fsync-floor.tmp";
    int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char block[4096] = {};
    std::vector<double> v;
    for (int i = 0; i < 10; ++i) {
        auto t0 = Clock::now();
        if (::pwrite(fd, block, sizeof block, 0) != sizeof block) break;
        ::fdatasync(fd);
        v.push_back(ms(t0, Clock::now()));
    }
    ::close(fd);
    std::remove(f.c_str());
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Time of the scan alone (open and prepare excluded); hits receives the number of matching rows.
inline double likeScan(const std::string& path, const std::string& keyword, int& hits) {
    const char* sql =
        "SELECT \"项目索引\" FROM records WHERE \"项目名称\" LIKE ?1 OR \"姓名\" LIKE ?1 OR \"性别\" LIKE ?1 OR "
        "\"年龄单位\" LIKE ?1 OR \"年龄\" LIKE ?1 OR \"地址标识\" LIKE ?1 OR \"地址\" LIKE ?1 OR \"送检科室\" LIKE ?1 OR "
        "\"描述\" LIKE ?1 OR \"诊断\" LIKE ?1 OR \"备注\" LIKE ?1 OR \"送检医师\" LIKE ?1 OR \"检查医师\" LIKE ?1 OR "
        "\"时间\" LIKE ?1";
    return timedLike(path, sql, keyword, hits);
}

// The floor of a name criterion: a plain sqlite3 LIKE scan of that one column (open and prepare
// excluded). LIKE ignores the case of Latin letters where the criterion heeds it: for Chinese
// texts both count the same rows.
inline double likeColumn(const std::string& path, const std::string& column, const std::string& text, int& hits) {
    const std::string sql = "SELECT \"项目索引\" FROM records WHERE \"" + column + "\" LIKE ?1";
    return timedLike(path, sql.c_str(), text, hits);
}

// Deletes the middle month of the middle year from a copy of the database at `path`, timing the
// deletion's steps; `check` sees the copy afterwards, before it is removed.
struct MonthDeletion {
    std::string year, month;
    int index = -1;            // the month folder's row
    int before = 0, after = 0; // row counts
    bool ok = false;
    double total = 0, remove = 0, renumber = 0, commit = 0;  // ms
};
// Makes a `db sample` file of `exams` examinations at `path` unless one is there; false when it
// cannot be made.
inline bool makeSampleIfMissing(const std::string& path, int exams) {
    if (std::filesystem::exists(path)) return true;
    std::printf("making %s with %d examinations...\n", path.c_str(), exams);
    std::fflush(stdout);
    usws::records::RecordEngine::create(path);
    usws::records::RecordStore store;
    if (!store.openExam(path)) return false;
    usws::records::SampleOptions o;
    o.examinations = exams;
    usws::records::fillSample(*store.exam(), o);
    return true;
}

// Deletes the subtree at `index`, timing its steps into d (row counts, ok and the times).
inline void timedDeletion(usws::records::ExamDatabase& db, int index, MonthDeletion& d) {
    using usws::records::ExamDatabase;
    d.before = db.rowCount();
    Clock::time_point steps[3];
    ExamDatabase::setDeleteStepHook([&](int s) { steps[s] = Clock::now(); });
    auto t0 = Clock::now();
    d.ok = db.deleteSubtree(index).ok();
    auto t1 = Clock::now();
    ExamDatabase::setDeleteStepHook({});
    d.after = db.rowCount();
    d.total = ms(t0, t1);
    d.remove = ms(t0, steps[1]);
    d.renumber = ms(steps[1], steps[2]);
    d.commit = ms(steps[2], t1);
}

inline MonthDeletion deleteMiddleMonthOnCopy(const std::string& path,
                                             const std::function<void(usws::records::ExamDatabase&)>& check) {
    using namespace usws::records;
    const std::string copy = path + ".bench-copy.edb";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    // The copy's data must be on disk before timing: the deletion's fsync would otherwise flush it.
    int fd = ::open(copy.c_str(), O_RDONLY);
    if (fd >= 0) ::fsync(fd), ::close(fd);
    MonthDeletion d;
    {
        RecordStore store;
        store.openExam(copy);
        ExamDatabase& db = *store.exam();
        auto years = db.children(-1);
        auto midYear = years[years.size() / 2];
        auto months = db.children(midYear.index);
        auto midMonth = months[months.size() / 2];
        d.year = midYear.name;
        d.month = midMonth.name;
        d.index = midMonth.index;
        timedDeletion(db, midMonth.index, d);
        if (check) check(db);
        store.closeAll();
    }
    std::filesystem::remove(copy);
    return d;
}

}  // namespace bench
