#include "records/SearchIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace {

using sql::exec;
using sql::scalar;
using sql::schemaHas;

std::string q(const std::string& name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }

// The trigram table of an earlier build, dropped when the index is built.
const std::string& oldTrigramTable() {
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
std::string triggerName(const char* what) { return q(std::string(kSearchTable) + "_" + what); }
const std::string& shortTable() {
    static const std::string s = q(kShortTable);
    return s;
}
const std::string& shortSource() {
    static const std::string s = q(kShortSource);
    return s;
}
constexpr const char* kShortFunction = "usws_短词";
// The short index's columns after 关键词: the raw name criteria fields.
const std::vector<int>& shortNameFields() {
    static const std::vector<int> f = {col::Name, col::Referrer, col::Examiner};
    return f;
}

// Length of the UTF-8 character at s[i] (1 for a stray byte, so that every text splits somehow).
std::size_t charLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// One character as part of an index word. The ascii tokenizer keeps Latin letters, digits and every
// byte from 0x80 up inside a word and splits at any other ASCII byte; so a character other than a
// letter or digit is written as 0xC0 and its byte + 0x80, and a stray byte of broken UTF-8 as 0xC1
// and itself (neither 0xC0 nor 0xC1 begins a UTF-8 character): every word stands for one text.
void appendWordChar(std::string& out, std::string_view ch) {
    if (ch.size() > 1) {
        out += ch;
        return;
    }
    const auto c = static_cast<unsigned char>(ch[0]);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        out += char(c);
    } else {
        out += c < 0x80 ? '\xC0' : '\xC1';
        out += char(c < 0x80 ? c + 0x80 : c);
    }
}

// The words of one text: each character, and each pair of adjacent characters, separated by spaces.
void appendWords(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t one = charLength(s, i);
        out += ' ';
        appendWordChar(out, s.substr(i, one));
        if (i + one < s.size()) {
            out += ' ';
            appendWordChar(out, s.substr(i, one));
            appendWordChar(out, s.substr(i + one, charLength(s, i + one)));
        }
        i += one;
    }
}

// usws_短词(text, ...): the words of each argument (never a pair across two arguments). Repeated
// words are left to FTS5, which keeps one entry per word, row and column.
void shortWords(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string out;
    for (int a = 0; a < argc; ++a) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[a]));
        if (p) appendWords(out, std::string_view(p, std::size_t(sqlite3_value_bytes(argv[a]))));
    }
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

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

// The short index's column list and the values of a row (over `row` as fieldExpr).
std::string shortColumnList() {
    std::string s = q("关键词");
    for (int n : shortNameFields()) s += "," + q(fieldName(n));
    return s;
}
std::string shortValues(const std::string& row) {
    std::string s = std::string(kShortFunction) + "(" + exprList(row) + ")";
    for (int n : shortNameFields()) s += "," + std::string(kShortFunction) + "(" + row + q(fieldName(n)) + ")";
    return s;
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

void registerSearchFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, kShortFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               shortWords, nullptr, nullptr, nullptr);
}

std::string searchPhrase(const std::string& text, int column) {
    // One or two characters: their one word. More: every pair of adjacent characters, each once.
    std::vector<std::string> words;
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size(); i += chars.back().size()) chars.push_back(std::string_view(text).substr(i, charLength(text, i)));
    if (chars.empty()) return {};
    if (chars.size() <= 2) {
        words.emplace_back();
        for (auto ch : chars) appendWordChar(words.back(), ch);
    } else {
        for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
            std::string w;
            appendWordChar(w, chars[i]);
            appendWordChar(w, chars[i + 1]);
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
        }
    }
    const std::string columnName = column > 0 ? q(fieldName(column)) : q("关键词");
    std::string query;
    for (const auto& w : words) query += (query.empty() ? "" : " AND ") + columnName + " : \"" + w + "\"";
    return query;
}

std::string dropSearchIndexSql() {
    return "DROP TRIGGER IF EXISTS " + triggerName("新增") + ";DROP TRIGGER IF EXISTS " + triggerName("删除") +
           ";DROP TRIGGER IF EXISTS " + triggerName("修改") + ";DROP TABLE IF EXISTS " + oldTrigramTable() + ";DROP INDEX IF EXISTS " +
           q(kOddTimeIndex) + ";DROP TABLE IF EXISTS " + hitTable() + ";DROP TABLE IF EXISTS " + shortTable() +
           ";DROP VIEW IF EXISTS " + shortSource() + ";";
}

bool hasSearchIndex(Table& t) {
    sqlite3* db = t.handle();
    return schemaHas(db, "table", kShortTable) && schemaHas(db, "view", kShortSource) &&
           schemaHas(db, "trigger", std::string(kSearchTable) + "_新增") && schemaHas(db, "trigger", std::string(kSearchTable) + "_删除") &&
           schemaHas(db, "trigger", std::string(kSearchTable) + "_修改") && schemaHas(db, "index", kOddTimeIndex) &&
           schemaHas(db, "table", kSearchHitTable);
}

std::string searchIndexSchemaSql(bool withTriggers) {
    const std::string cols = columnList();
    std::string sql = "CREATE INDEX " + q(kOddTimeIndex) + " ON records(" + q(fieldName(col::Time)) + ") WHERE " + oddTimeCondition() +
                      ";CREATE TABLE " + hitTable() + " (id INTEGER PRIMARY KEY" + hitColumns("") + ");";
    // The words: which row and column hold each (no positions, no column sizes, no copy of the text:
    // the view computes it from the row when FTS5 needs it).
    sql += "CREATE VIEW " + shortSource() + "(id," + shortColumnList() + ") AS SELECT rowid," + shortValues("") + " FROM records;" +
           "CREATE VIRTUAL TABLE " + shortTable() + " USING fts5(" + shortColumnList() + ", content=" + shortSource() +
           ", content_rowid=id, tokenize='ascii', detail=column, columnsize=0);";
    if (!withTriggers) return sql;
    const std::string insert = "INSERT INTO " + hitTable() + " VALUES (new.rowid" + hitColumns("new.") + ");" + "INSERT INTO " +
                               shortTable() + "(rowid," + shortColumnList() + ") VALUES (new.rowid," + shortValues("new.") + ");";
    const std::string remove = "DELETE FROM " + hitTable() + " WHERE id=old.rowid;" + "INSERT INTO " + shortTable() + "(" +
                               shortTable() + ",rowid," + shortColumnList() + ") VALUES ('delete',old.rowid," + shortValues("old.") + ");";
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
        sql::Stmt words(db, "INSERT INTO " + shortTable() + "(rowid," + shortColumnList() + ") SELECT id," + shortColumnList() +
                                " FROM " + shortSource() + " WHERE id>=?1 AND id<?2");
        sql::Stmt hits(db, "INSERT INTO " + hitTable() + " SELECT rowid" + hitColumns("") + " FROM records WHERE rowid>=?1 AND rowid<?2");
        if (!words || !hits) return false;
        long long done = 0;
        bool good = true;
        const long long chunk = 5000;
        for (long long from = scalar(db, "SELECT min(rowid) FROM records", 1); good && from <= last; from += chunk) {
            hits.reset();
            hits.integer(1, from);
            hits.integer(2, from + chunk);
            good = hits.step() == SQLITE_DONE;
            done += sqlite3_changes(db);
            words.reset();
            words.integer(1, from);
            words.integer(2, from + chunk);
            good = good && words.step() == SQLITE_DONE;
            if (progress) progress(int(done), int(total));
        }
        if (!good) return false;
        // Only the triggers of the full schema text: the table and index exist now.
        std::string all = searchIndexSchemaSql(true), head = searchIndexSchemaSql(false);
        return exec(db, all.substr(head.size()));
    });
    t.load();
    return ok;
}

bool searchIndexNotBuiltYet(const std::string& problem) { return problem.starts_with("没有搜索索引"); }

namespace {
// The hit table against the rows: both read once in rowid order side by side (a lookup per row
// costs several times more). A value must be the very same (type and bytes): the triggers copy it.
std::string compareHitTable(sqlite3* db) {
    std::string rowCols, hitCols;
    for (int n : hitFields()) rowCols += "," + q(fieldName(n)), hitCols += "," + q(fieldName(n));
    sql::Stmt rows(db, "SELECT rowid," + q(fieldName(col::ItemIndex)) + rowCols + " FROM records ORDER BY rowid");
    sql::Stmt hits(db, "SELECT id" + hitCols + " FROM " + hitTable() + " ORDER BY id");
    if (!rows || !hits) return "搜索索引无法读取（可用 uswsctl db check --repair 重建）";
    const int fields = int(hitFields().size());
    auto same = [&](int rc, int hc) {
        sqlite3_stmt* r = rows.st;
        sqlite3_stmt* h = hits.st;
        const int type = sqlite3_column_type(r, rc);
        if (type != sqlite3_column_type(h, hc)) return false;
        switch (type) {
        case SQLITE_NULL: return true;
        case SQLITE_INTEGER: return sqlite3_column_int64(r, rc) == sqlite3_column_int64(h, hc);
        case SQLITE_FLOAT: return sqlite3_column_double(r, rc) == sqlite3_column_double(h, hc);
        default: {
            const void* a = sqlite3_column_blob(r, rc);
            const int na = sqlite3_column_bytes(r, rc);
            const void* b = sqlite3_column_blob(h, hc);
            const int nb = sqlite3_column_bytes(h, hc);
            return na == nb && (na == 0 || std::memcmp(a, b, std::size_t(na)) == 0);
        }
        }
    };
    long long firstBad = -1;
    bool orphan = false;
    int rrc = rows.step(), hrc = hits.step();
    while (rrc == SQLITE_ROW || hrc == SQLITE_ROW) {
        const long long rid = rrc == SQLITE_ROW ? sqlite3_column_int64(rows.st, 0) : LLONG_MAX;
        const long long hid = hrc == SQLITE_ROW ? sqlite3_column_int64(hits.st, 0) : LLONG_MAX;
        if (hid < rid) {  // an entry whose row is gone
            orphan = true;
            hrc = hits.step();
            continue;
        }
        if (firstBad < 0) {
            bool ok = hid == rid;
            for (int k = 0; ok && k < fields; ++k) ok = same(2 + k, 1 + k);
            if (!ok) firstBad = sqlite3_column_int64(rows.st, 1);
        }
        if (hid == rid) hrc = hits.step();
        rrc = rows.step();
        if (firstBad >= 0 && orphan) break;
    }
    if ((rrc != SQLITE_ROW && rrc != SQLITE_DONE) || (hrc != SQLITE_ROW && hrc != SQLITE_DONE))
        return "搜索索引无法读完（" + std::string(sqlite3_errstr(rrc != SQLITE_ROW && rrc != SQLITE_DONE ? rrc : hrc)) +
               "），可用 uswsctl db check --repair 重建";
    if (firstBad >= 0) return "搜索索引与记录不一致：项目索引" + std::to_string(firstBad) + "的结果内容不对（可用 uswsctl db check --repair 重建）";
    if (orphan) return "搜索索引与记录不一致：有已删除记录的索引（可用 uswsctl db check --repair 重建）";
    return {};
}
}  // namespace

std::string checkSearchIndex(Table& t) {
    sqlite3* db = t.handle();
    // A file of an earlier build has no index, or one without the words table: built at login.
    if (!schemaHas(db, "table", kShortTable)) return "没有搜索索引（可用 uswsctl db check --repair 建立）";
    if (!hasSearchIndex(t)) return "搜索索引不完整：缺少触发器、时间索引或结果表（可用 uswsctl db check --repair 重建）";
    // Every row's result values, and no entry left of a row that is gone ...
    if (std::string p = compareHitTable(db); !p.empty()) return p;
    // ... and the words against the rows: FTS5 computes every row's words again through the view and
    // compares them with its index, in both directions (rank 1: against the content, not only the
    // index's own structure).
    char* err = nullptr;
    const int rc = sqlite3_exec(
        db, ("INSERT INTO " + shortTable() + "(" + shortTable() + ",rank) VALUES('integrity-check',1)").c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) return "搜索索引已损坏或与记录不一致（" + why + "），可用 uswsctl db check --repair 重建";
    return {};
}

}  // namespace usws::records
