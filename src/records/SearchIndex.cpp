#include "records/SearchIndex.h"

#include <sqlite3.h>

#include "common/Text.h"

namespace usws::records {
namespace {

std::string q(const std::string& name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }

const std::string& table() {
    static const std::string s = q(kSearchTable);
    return s;
}
const std::string& hitTable() {
    static const std::string s = q(kSearchHitTable);
    return s;
}
// The hit table's columns: the raw values a result item shows or the name criteria test.
const std::vector<int>& hitFields() {
    static const std::vector<int> f = {col::Sex, col::ItemName, col::Name, col::Referrer, col::Examiner};
    return f;
}
std::string hitColumns(const std::string& row) {
    std::string s;
    for (int n : hitFields()) s += "," + row + q(fieldName(n));
    return s;
}
const std::string& contentTable() {
    static const std::string s = q(std::string(kSearchTable) + "_content");
    return s;
}
std::string triggerName(const char* what) { return q(std::string(kSearchTable) + "_" + what); }

constexpr const char* kStoredTime = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]";

// The indexed text of field n of a row, as SQL over `row` ("new.", "old." or a table prefix). It is
// what the keyword search compares: Latin letters in lower case (SQLite's lower() changes ASCII
// only), integers in decimal, the date-time as 2024年3月5日8时5分9秒 without the zero parts.
std::string fieldExpr(int n, const std::string& row) {
    const std::string v = row + q(fieldName(n));
    switch (examSchema()[std::size_t(n - 1)].type) {
    case FieldType::Integer:
    case FieldType::Boolean: return "printf('%d'," + v + ")";
    case FieldType::DateTime:
        return "CASE WHEN " + v + " GLOB '" + kStoredTime + "' THEN printf('%d年%d月%d日',substr(" + v + ",1,4),substr(" + v +
               ",6,2),substr(" + v + ",9,2))||CASE WHEN substr(" + v + ",12,8)<>'00:00:00' THEN printf('%d时',substr(" + v +
               ",12,2))||CASE WHEN substr(" + v + ",15,5)<>'00:00' THEN printf('%d分',substr(" + v +
               ",15,2)) ELSE '' END||CASE WHEN substr(" + v + ",18,2)<>'00' THEN printf('%d秒',substr(" + v +
               ",18,2)) ELSE '' END ELSE '' END ELSE '' END";
    default: return "lower(" + v + ")";
    }
}

std::string columnList() {
    std::string s;
    for (int n : searchedFields()) s += (s.empty() ? "" : ",") + q(fieldName(n));
    return s;
}

std::string exprList(const std::string& row) {
    std::string s;
    for (int n : searchedFields()) s += (s.empty() ? "" : ",") + fieldExpr(n, row);
    return s;
}

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

bool schemaHas(sqlite3* db, const char* type, const std::string& name) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type=?1 AND name=?2", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_bind_text(s, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

// One integer from a query without parameters; fallback when it gives no row.
long long scalar(sqlite3* db, const std::string& sql, long long fallback) {
    sqlite3_stmt* s = nullptr;
    long long v = fallback;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_type(s, 0) != SQLITE_NULL)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return v;
}

}  // namespace

const std::vector<int>& searchedFields() {
    static const std::vector<int> f = {col::ItemName, col::Name,     col::Sex,      col::AgeUnit, col::Age,
                                       col::AddressKind, col::Address, col::Department, col::Findings, col::Impression,
                                       col::Remark,  col::Referrer, col::Examiner, col::Time};
    return f;
}

std::string oddTimeCondition() {
    const std::string v = "coalesce(" + q(fieldName(col::Time)) + ",'')";
    return v + "<>'' AND " + v + " NOT GLOB '" + kStoredTime + "'";
}

std::string searchPhrase(const std::string& text, int column) {
    std::string phrase = "\"" + replaceAll(text, "\"", "\"\"") + "\"";
    return column > 0 ? q(fieldName(column)) + " : " + phrase : phrase;
}

std::string dropSearchIndexSql() {
    return "DROP TRIGGER IF EXISTS " + triggerName("新增") + ";DROP TRIGGER IF EXISTS " + triggerName("删除") +
           ";DROP TRIGGER IF EXISTS " + triggerName("修改") + ";DROP TABLE IF EXISTS " + table() + ";DROP INDEX IF EXISTS " +
           q(kOddTimeIndex) + ";DROP TABLE IF EXISTS " + hitTable() + ";";
}

bool hasSearchIndex(Table& t) {
    sqlite3* db = t.handle();
    return schemaHas(db, "table", kSearchTable) && schemaHas(db, "trigger", std::string(kSearchTable) + "_新增") &&
           schemaHas(db, "trigger", std::string(kSearchTable) + "_删除") &&
           schemaHas(db, "trigger", std::string(kSearchTable) + "_修改") && schemaHas(db, "index", kOddTimeIndex) &&
           schemaHas(db, "table", kSearchHitTable);
}

std::string searchIndexSchemaSql(bool withTriggers) {
    const std::string cols = columnList();
    // Trigram over the text as stored (no case folding: the text is already lower case where the
    // search ignores case), no column sizes (nothing ranks).
    std::string sql = "CREATE VIRTUAL TABLE " + table() + " USING fts5(" + cols +
                      ", tokenize='trigram case_sensitive 1', columnsize=0);CREATE INDEX " + q(kOddTimeIndex) + " ON records(" +
                      q(fieldName(col::Time)) + ") WHERE " + oddTimeCondition() + ";CREATE TABLE " + hitTable() +
                      " (id INTEGER PRIMARY KEY" + hitColumns("") + ");";
    if (!withTriggers) return sql;
    const std::string insert = "INSERT INTO " + table() + "(rowid," + cols + ") VALUES (new.rowid," + exprList("new.") + ");" +
                               "INSERT INTO " + hitTable() + " VALUES (new.rowid" + hitColumns("new.") + ");";
    const std::string remove = "DELETE FROM " + table() + " WHERE rowid=old.rowid;DELETE FROM " + hitTable() + " WHERE id=old.rowid;";
    return sql + "CREATE TRIGGER " + triggerName("新增") + " AFTER INSERT ON records BEGIN " + insert + " END;" +
           "CREATE TRIGGER " + triggerName("删除") + " AFTER DELETE ON records BEGIN " + remove + " END;" + "CREATE TRIGGER " +
           triggerName("修改") + " AFTER UPDATE OF " + cols + " ON records BEGIN " + remove + insert + " END;";
}

bool buildSearchIndex(Table& t, const std::function<void(int, int)>& progress) {
    for (int n : searchedFields())
        if (!t.fieldExists(fieldName(n))) return false;
    sqlite3* db = t.handle();
    bool ok = t.transaction([&] {
        if (!exec(db, dropSearchIndexSql()) || !exec(db, searchIndexSchemaSql(false))) return false;
        // Filled in rowid ranges so that a long build can report progress; the triggers come last.
        const long long total = scalar(db, "SELECT count(*) FROM records", 0);
        const long long last = scalar(db, "SELECT max(rowid) FROM records", 0);
        sqlite3_stmt* fill = nullptr;
        const std::string sql = "INSERT INTO " + table() + "(rowid," + columnList() + ") SELECT rowid," + exprList("") +
                                " FROM records WHERE rowid>=?1 AND rowid<?2";
        sqlite3_stmt* hits = nullptr;
        const std::string hitSql = "INSERT INTO " + hitTable() + " SELECT rowid" + hitColumns("") + " FROM records WHERE rowid>=?1 AND rowid<?2";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &fill, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, hitSql.c_str(), -1, &hits, nullptr) != SQLITE_OK) {
            sqlite3_finalize(fill);
            sqlite3_finalize(hits);
            return false;
        }
        long long done = 0;
        bool good = true;
        const long long chunk = 5000;
        for (long long from = scalar(db, "SELECT min(rowid) FROM records", 1); good && from <= last; from += chunk) {
            sqlite3_reset(fill);
            sqlite3_bind_int64(fill, 1, from);
            sqlite3_bind_int64(fill, 2, from + chunk);
            good = sqlite3_step(fill) == SQLITE_DONE;
            done += sqlite3_changes(db);
            sqlite3_reset(hits);
            sqlite3_bind_int64(hits, 1, from);
            sqlite3_bind_int64(hits, 2, from + chunk);
            good = good && sqlite3_step(hits) == SQLITE_DONE;
            if (progress) progress(int(done), int(total));
        }
        sqlite3_finalize(fill);
        sqlite3_finalize(hits);
        if (!good) return false;
        // Only the triggers of the full schema text: the table and index exist now.
        std::string all = searchIndexSchemaSql(true), head = searchIndexSchemaSql(false);
        return exec(db, all.substr(head.size()));
    });
    t.load();
    return ok;
}

std::string checkSearchIndex(Table& t) {
    sqlite3* db = t.handle();
    if (!schemaHas(db, "table", kSearchTable)) return "没有搜索索引（可用 uswsctl db check --repair 建立）";
    if (!hasSearchIndex(t)) return "搜索索引不完整：缺少触发器或时间索引（可用 uswsctl db check --repair 重建）";
    char* err = nullptr;
    int rc = sqlite3_exec(db, ("INSERT INTO " + table() + "(" + table() + ") VALUES('integrity-check')").c_str(), nullptr, nullptr, &err);
    std::string why = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) return "搜索索引已损坏（" + why + "），可用 uswsctl db check --repair 重建";
    // Every row has its entry with the text computed from it now ...
    std::string differs;
    const auto& f = searchedFields();
    for (std::size_t i = 0; i < f.size(); ++i)
        differs += " OR c.c" + std::to_string(i) + " IS NOT " + fieldExpr(f[i], "r.");
    long long bad = scalar(db, "SELECT r." + q(fieldName(col::ItemIndex)) + " FROM records r LEFT JOIN " + contentTable() +
                                   " c ON c.id=r.rowid WHERE c.id IS NULL" + differs + " ORDER BY r.rowid LIMIT 1",
                           -1);
    if (bad >= 0) return "搜索索引与记录不一致：项目索引" + std::to_string(bad) + "的索引内容不对（可用 uswsctl db check --repair 重建）";
    std::string hitDiffers;
    for (int n : hitFields()) hitDiffers += " OR h." + q(fieldName(n)) + " IS NOT r." + q(fieldName(n));
    bad = scalar(db, "SELECT r." + q(fieldName(col::ItemIndex)) + " FROM records r LEFT JOIN " + hitTable() +
                         " h ON h.id=r.rowid WHERE h.id IS NULL" + hitDiffers + " ORDER BY r.rowid LIMIT 1",
                 -1);
    if (bad >= 0) return "搜索索引与记录不一致：项目索引" + std::to_string(bad) + "的结果内容不对（可用 uswsctl db check --repair 重建）";
    // ... and no entry is left of a row that is gone.
    if (scalar(db, "SELECT count(*) FROM " + contentTable() + " c WHERE NOT EXISTS (SELECT 1 FROM records WHERE rowid=c.id)", 0) > 0 ||
        scalar(db, "SELECT count(*) FROM " + hitTable() + " h WHERE NOT EXISTS (SELECT 1 FROM records WHERE rowid=h.id)", 0) > 0)
        return "搜索索引与记录不一致：有已删除记录的索引（可用 uswsctl db check --repair 重建）";
    return {};
}

}  // namespace usws::records
