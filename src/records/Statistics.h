#pragma once
// Workload statistics: the examinations of a date range counted by day, month, examining doctor,
// referring doctor, referring department, organ, diagnosis, sex or age band, and crossed with a
// second grouping. A grouping with one label per examination is one SQL GROUP BY over the index on
// 时间; organs and diagnoses are counted in one pass over the range's rows, the organs kept at filing
// read once beside it. The window and `uswsctl stats` both call computeStatistics, so they show the
// same counts.
//
// The functions take the connection itself: the statistics window runs them on a worker thread over
// the program's own connection (SQLite's serialized mode), with statements of their own.
#include <QDate>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace usws::records {

enum class StatsKey { Day, Month, Examiner, Referrer, Department, Organ, Diagnosis, Sex, Age };

struct StatsKeyInfo {
    StatsKey key;
    const char* name;     // on the command line: "day", "examiner", …
    const char* caption;  // in the window: "按日", "按检查医师", …
};
// Every grouping, in the window's order.
std::span<const StatsKeyInfo> statsKeys();
std::optional<StatsKey> statsKeyFromName(std::string_view name);
const StatsKeyInfo& statsKeyInfo(StatsKey key);
// Day and month: a trend, listed newest first.
bool isTimeKey(StatsKey key);
// Whether every examination falls in exactly one group (shares of a whole). Organs and diagnoses
// are not: one examination may count for several, or for none.
bool isWholeKey(StatsKey key);

// Group labels beside the stored texts.
inline constexpr const char* kStatsBlank = "（空）";          // a blank doctor, department, sex or age
inline constexpr const char* kStatsTotal = "合计";
inline constexpr const char* kStatsNotRecorded = "（未记录）";  // diagnosis: filed before diseases were kept
inline constexpr const char* kStatsNoDisease = "（未选疾病）";  // diagnosis: organs ticked, no disease chosen
// Age bands, youngest first: under 1 year, 1 to 6, 7 to 17, 18 to 44, 45 to 59, 60 and over.
std::span<const char* const> ageBands();

struct StatsQuery {
    QDate from, to;  // both days included; given the other way round they are swapped
    StatsKey by = StatsKey::Day;
    std::optional<StatsKey> then;  // a second grouping crossing the first
    // Organ names looked for in the impression of examinations filed without recorded organs.
    std::vector<std::string> organs;
};

struct StatsRow {
    std::string group, group2;  // group2 only with a second grouping
    long long count = 0;
    long long positive = 0;  // of them, examinations whose impression is not a normal one
};

struct StatsResult {
    bool ok = false;
    std::string error;     // SQLite's message when !ok
    long long total = 0;   // examinations in the range
    long long totalPositive = 0;
    // Newest first for day and month, else largest first (ties by label). With a second grouping:
    // the first grouping's groups in that order (by their summed counts), each with its second groups
    // in the same manner.
    std::vector<StatsRow> rows;
};

StatsResult computeStatistics(sqlite3* db, const StatsQuery& q);

// The lines `uswsctl stats` prints: "group<TAB>count" (with a second grouping
// "group<TAB>group2<TAB>count"), then "合计<TAB>total", each ending in a line feed.
std::string statsLines(const StatsResult& r, bool crossed);

// The examinations of one group (and one second group when q.then is set), by date.
struct StatsExam {
    long long rowid = 0;
    int index = -1;  // 项目索引 when read; resolve rowid again before use after a deletion
    std::string name, time, examiner, impression;
    int sex = 0;
};
std::vector<StatsExam> examinationsInGroup(sqlite3* db, const StatsQuery& q, const std::string& group,
                                           const std::string& group2 = {}, bool* ok = nullptr);
// 项目索引 of the row with this rowid; -1 when it is gone.
int indexOfRowid(sqlite3* db, long long rowid);

// Whether an impression says the examination found nothing: every statement of it (numbered items,
// lines, sentences) says "未见明显异常" or the like. An empty impression is normal too.
bool isNormalImpression(std::string_view impression);

}  // namespace usws::records
