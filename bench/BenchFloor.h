#pragma once
// What the record benchmarks share: milliseconds between two clock readings, and the floor of a
// keyword search — a plain sqlite3 LIKE scan of the 14 searched columns of the same file.
#include <sqlite3.h>

#include <chrono>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Time of the scan alone (open and prepare excluded); hits receives the number of matching rows.
inline double likeScan(const std::string& path, const std::string& keyword, int& hits) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        "SELECT \"项目索引\" FROM records WHERE \"项目名称\" LIKE ?1 OR \"姓名\" LIKE ?1 OR \"性别\" LIKE ?1 OR "
        "\"年龄单位\" LIKE ?1 OR \"年龄\" LIKE ?1 OR \"地址标识\" LIKE ?1 OR \"地址\" LIKE ?1 OR \"送检科室\" LIKE ?1 OR "
        "\"描述\" LIKE ?1 OR \"诊断\" LIKE ?1 OR \"备注\" LIKE ?1 OR \"送检医师\" LIKE ?1 OR \"检查医师\" LIKE ?1 OR "
        "\"时间\" LIKE ?1";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::string pattern = "%" + keyword + "%";
    sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    auto t0 = Clock::now();
    hits = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++hits;
    auto t1 = Clock::now();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms(t0, t1);
}

}  // namespace bench
