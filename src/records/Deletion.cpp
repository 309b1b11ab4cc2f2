#include "records/Deletion.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "records/SqlHelpers.h"

namespace usws::records {

std::optional<DeletionTarget> deletionTarget(ExamDatabase& db, int n) {
    if (n < 0) return std::nullopt;
    auto r = db.row(n, false);
    if (!r) return std::nullopt;
    const int e = db.subtreeEnd(n);
    if (e < n) return std::nullopt;
    DeletionTarget t;
    t.kind = r->kind();
    t.index = n;
    t.lastIndex = e;
    t.label = r->itemName;
    const auto count = [](int c) { return "（共" + std::to_string(c) + "人）"; };
    switch (t.kind) {
    case RowKind::Examination:
        t.examinations = 1;
        t.what = "检查记录“" + t.label + "”";
        break;
    case RowKind::Month: {
        t.examinations = db.countMonth(n);
        auto year = db.row(r->parent, false);
        t.what = (year ? year->itemName : std::string()) + t.label + "的全部记录" + count(t.examinations);
        break;
    }
    case RowKind::Year:
        t.examinations = db.countYear(n);
        t.what = t.label + "的全部记录" + count(t.examinations);
        break;
    }
    return t;
}

std::string deletionQuestion(const DeletionTarget& t) {
    if (t.kind == RowKind::Examination) return "确定要删除" + t.what + "吗？删除后无法恢复。";
    return "此操作将会删除" + t.what + "，删除后无法恢复，请问是否继续？";
}

std::string deletionDone(const DeletionTarget& t) { return "已删除" + t.what; }

int recordNumberAfterDeletion(int recordNumber, const DeletionTarget& t) {
    const int index = recordNumber - 1;
    if (recordNumber <= 0 || index < t.index) return recordNumber;
    if (index <= t.lastIndex) return 0;
    return recordNumber - (t.lastIndex - t.index + 1);
}

namespace {
// Below this many moved rows the indexes are kept and updated row by row.
constexpr long long kRebuildIndexesFrom = 20000;
long long rebuildFrom = kRebuildIndexesFrom;

// The indexes of the records table that hold 项目索引 or 父项索引: (name, the SQL that made them).
std::vector<std::pair<std::string, std::string>> numberIndexes(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name,sql FROM sqlite_schema WHERE type='index' AND tbl_name='records' AND sql IS NOT NULL "
                           "AND (instr(sql,'\"项目索引\"')>0 OR instr(sql,'\"父项索引\"')>0)",
                           -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    return out;
}
}  // namespace

void setRenumberRebuildFrom(long long rows) { rebuildFrom = rows < 0 ? kRebuildIndexesFrom : rows; }

int renumberAfterDeletion(Table& t, int last, int size, int parent) {
    sqlite3* db = t.handle();
    // Numbers are dense, so the highest one says how many rows move.
    const long long highest = sql::scalar(db, "SELECT max(\"项目索引\") FROM records", -1);
    const long long moving = highest - last;
    if (moving <= 0) return SQLITE_DONE;
    // Deleting an early month moves nearly every row: updating both number indexes entry by entry
    // then costs more than building them again once from the renumbered rows, which are read in
    // storage order instead of index order as well.
    std::vector<std::pair<std::string, std::string>> rebuilt;
    if (moving >= rebuildFrom && moving * 2 >= highest) {
        rebuilt = numberIndexes(db);
        for (const auto& [name, sqlText] : rebuilt)
            if (!sql::exec(db, "DROP INDEX \"" + replaceAll(name, "\"", "\"\"") + "\"")) return sqlite3_errcode(db);
    }
    sqlite3_stmt* ren = t.statement(
        "UPDATE records SET \"项目索引\"=\"项目索引\"-?1, "
        "\"父项索引\"=CASE WHEN \"父项索引\">?2 THEN \"父项索引\"-?1 ELSE \"父项索引\" END "
        "WHERE \"项目索引\">?3");
    if (!ren) return sqlite3_errcode(db);
    sqlite3_bind_int(ren, 1, size);
    sqlite3_bind_int(ren, 2, parent);
    sqlite3_bind_int(ren, 3, last);
    const int rc = sqlite3_step(ren);
    sqlite3_reset(ren);
    if (rc != SQLITE_DONE) return rc;
    for (const auto& [name, sqlText] : rebuilt)
        if (!sql::exec(db, sqlText)) return sqlite3_errcode(db);
    return SQLITE_DONE;
}

}  // namespace usws::records
