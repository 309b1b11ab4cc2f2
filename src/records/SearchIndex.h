#pragma once
// The search index of an examination database: an FTS5 table with the trigram tokenizer in the same
// file, one column per searched field, holding the text the keyword search compares: texts with
// Latin letters in lower case, integers in decimal, the date-time in its keyword form. Triggers on
// "records" keep it in the same transaction as every insert, delete and change of a searched field,
// so a filing, a deletion or an upgrade can never leave it disagreeing with the rows.
//
// A phrase query of three or more characters on it is an exact substring test per field (positions
// of consecutive trigrams), so a keyword answers from the index. Shorter texts have no trigram and
// are searched by a scan. Rows whose date-time is not in the stored "YYYY-MM-DD HH:MM:SS" form are
// listed by a small partial index and always checked one by one.
#include <functional>
#include <string>

#include "records/RecordEngine.h"

namespace usws::records {

inline constexpr const char* kSearchTable = "records_搜索";
// Beside it, keyed by rowid, the few raw values a result item shows (性别, 项目名称, 姓名, 送检医师,
// 检查医师): a search with many hits reads this small table instead of the wide rows.
inline constexpr const char* kSearchHitTable = "records_搜索_命中";

// The 14 searched fields in schema order (项目名称 … 时间).
const std::vector<int>& searchedFields();

// Whether the table holds the whole index (tables, triggers, partial index).
bool hasSearchIndex(Table& t);

// Creates the index and fills it from the rows, as one transaction (joins an open one). progress is
// called between chunks with (rows done, rows in all). Replaces an earlier, possibly damaged index.
bool buildSearchIndex(Table& t, const std::function<void(int done, int total)>& progress = {});

// SQL that creates the index of an empty "records" table (table, partial index, and the triggers when
// withTriggers).
std::string searchIndexSchemaSql(bool withTriggers = true);
// SQL that removes every object of the index (for fixtures that make a database of an older build).
std::string dropSearchIndexSql();

// Compares the index with the rows: its own integrity, then every row's indexed text against the
// text computed from the row, and no entry without a row. Empty when they agree, else the first
// disagreement (Chinese).
std::string checkSearchIndex(Table& t);

// SQL pieces for the indexed search.
// The FTS5 query string for a phrase in one column (column < 0: any column).
std::string searchPhrase(const std::string& text, int column);
// Condition on "records" that selects the rows whose 时间 is neither blank nor in the stored form.
std::string oddTimeCondition();
inline constexpr const char* kOddTimeIndex = "records_时间异形";

}  // namespace usws::records
