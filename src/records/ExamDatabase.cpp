/*
 * Implements the examination table's reads and writes over the records table, mostly through
 * statements cached by Table (st and t_.statement). forEachRow and forEachExaminationBetween
 * prepare their own statement so their callbacks can call back into this class. Every failed step
 * goes through noteStep, which keeps the reason for readError() and readFailure(), so an absent
 * row can be told from an unreadable one. Tree navigation (parentOf, pathOf, subtreeEnd) walks up
 * 父项索引 with a 64-step guard. deleteSubtree and appendRow rely on 项目索引 staying dense: deleteSubtree
 * renumbers the rows after what it removes, and appendRow takes the row count as the new index.
 */
#include "records/ExamDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <algorithm>
#include <unordered_map>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "records/Deletion.h"
#include "records/Audit.h"
#include "records/Filing.h"
#include "records/SearchIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace {

// Column order fixes readRecord's positions 0 to 19; a picture expression appended after it
// becomes column 20.
const char* kAllColumns =
    "\"项目编号\",\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"展开项目\",\"项目名称\",\"姓名\",\"性别\","
    "\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"描述\",\"诊断\",\"备注\",\"送检医师\",\"检查医师\",\"时间\"";

// SQL NULL reads as an empty string; the byte count, not a terminator, gives the length.
std::string text(sqlite3_stmt* st, int i) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, sqlite3_column_bytes(st, i)) : std::string();
}

// Into a string that may already hold room: a reader that reuses one record allocates nothing.
void assignText(std::string& to, sqlite3_stmt* st, int i) {
    // assign keeps the string's capacity when it suffices, so a reused record needs no new
    // allocation for texts no longer than before.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    if (p) to.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    else to.clear();
}

// A function-local static shared by every ExamDatabase; it stays empty until setDeleteStepHook
// sets it.
std::function<void(int)>& deleteHook() {
    static std::function<void(int)> h;
    return h;
}

// col is a 1-based column number, so its schema entry is col − 1; the text is passed through
// gbPrefix with that entry's width.
std::string cut(const std::string& s, int col) { return gbPrefix(s, std::size_t(examSchema()[col - 1].width)); }

}  // namespace

void ExamDatabase::setDeleteStepHook(std::function<void(int)> hook) { deleteHook() = std::move(hook); }

ExamDatabase::ExamDatabase(Table& table) : t_(table) {}

// Each index is created only when the schema lacks it. ok is and-ed so that one failure does not
// skip the later ones. The (父项索引, 项目索引) pair serves both children's ordered lookup and
// subtreeEnd's min query.
bool ExamDatabase::ensureIndexes() {
    sqlite3* db = t_.handle();
    auto has = [&](const char* name) { return sql::schemaHas(db, "index", name); };
    bool ok = true;
    if (!has("records_项目索引"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_项目索引\" ON records(\"项目索引\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!has("records_父项索引"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_父项索引\" ON records(\"父项索引\",\"项目索引\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok &= t_.ensurePictureTable();
    if (!has("records_项目编号"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_项目编号\" ON records(\"项目编号\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The export selects a date range's rows through this one.
    if (!has("records_时间"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_时间\" ON records(\"时间\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok;
}

int ExamDatabase::rowCount() {
    const int n = t_.recordCount();
    // A negative count is a failed read. If the connection's last code is ROW or DONE, which
    // noteStep takes as success, SQLITE_ERROR is noted instead, so a failed count always leaves a
    // read error behind.
    if (n < 0 && noteStep(sqlite3_extended_errcode(t_.handle()))) noteStep(SQLITE_ERROR);
    return n;
}

// Positions follow kAllColumns. With withTime false, time stays invalid while timeText is still
// filled.
ExamRecord ExamDatabase::readRecord(sqlite3_stmt* s, bool withPicture, bool withTime) {
    ExamRecord r;
    r.itemNumber = sqlite3_column_int(s, 0);
    r.index = sqlite3_column_int(s, 1);
    r.parent = sqlite3_column_int(s, 2);
    r.image = sqlite3_column_int(s, 3);
    r.selectedImage = sqlite3_column_int(s, 4);
    r.expanded = sqlite3_column_int(s, 5) != 0;
    r.itemName = text(s, 6);
    r.name = text(s, 7);
    r.sex = sqlite3_column_int(s, 8);
    r.ageUnit = sqlite3_column_int(s, 9);
    r.age = text(s, 10);
    r.addressKind = sqlite3_column_int(s, 11);
    r.address = text(s, 12);
    r.department = text(s, 13);
    r.findings = text(s, 14);
    r.impression = text(s, 15);
    r.remark = text(s, 16);
    r.referrer = text(s, 17);
    r.examiner = text(s, 18);
    r.timeText = text(s, 19);
    if (withTime) r.time = dateTimeFromText(r.timeText);
    // A statement built without the picture expression has only 20 columns, so the picture is read
    // only when a 21st column exists.
    if (withPicture && sqlite3_column_count(s) > 20) {
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, 20));
        if (p) r.picture.assign(p, std::size_t(sqlite3_column_bytes(s, 20)));
    }
    return r;
}

std::optional<ExamRecord> ExamDatabase::row(int index, bool withPicture) {
    // Built per call because pictureExpr comes from the table, while the picture-less text is the
    // same for every table and kept static. ORDER BY rowid LIMIT 1 picks the earliest stored row
    // should two share an index.
    const std::string with = std::string("SELECT ") + kAllColumns + "," + t_.pictureExpr() + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1";
    static const std::string without = std::string("SELECT ") + kAllColumns + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1";
    sqlite3_stmt* s = t_.statement(withPicture ? with : without);
    if (!s) return std::nullopt;
    sqlite3_bind_int(s, 1, index);
    std::optional<ExamRecord> r;
    // A damaged page is told apart from a row that is not there (readError()).
    if (const int rc = sqlite3_step(s); rc == SQLITE_ROW) r = readRecord(s, withPicture);
    else noteStep(rc);
    sqlite3_reset(s);
    return r;
}

std::optional<ExamRecord> ExamDatabase::lastRow(bool withPicture) {
    // Latest by storage key (rowid), not by highest 项目索引.
    const std::string with = std::string("SELECT ") + kAllColumns + "," + t_.pictureExpr() + " FROM records ORDER BY rowid DESC LIMIT 1";
    static const std::string without = std::string("SELECT ") + kAllColumns + " FROM records ORDER BY rowid DESC LIMIT 1";
    sqlite3_stmt* s = t_.statement(withPicture ? with : without);
    if (!s) return std::nullopt;
    std::optional<ExamRecord> r;
    if (sqlite3_step(s) == SQLITE_ROW) r = readRecord(s, withPicture);
    sqlite3_reset(s);
    return r;
}

// Returns empty alike for no row, no picture or a statement that could not be prepared.
std::string ExamDatabase::picture(int index) {
    sqlite3_stmt* s = t_.statement("SELECT " + t_.pictureExpr() + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return {};
    sqlite3_bind_int(s, 1, index);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
        if (p) out.assign(p, std::size_t(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_reset(s);
    return out;
}

long long ExamDatabase::rowidOf(int index) {
    sqlite3_stmt* s = st("SELECT rowid FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, index);
    const long long rid = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return rid;
}

int ExamDatabase::recordNumberOf(int index) {
    sqlite3_stmt* s = st("SELECT rowid FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, index);
    long long rid = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    // The rowid is mapped to a 1-based record number by the table; 0 when no row has this index.
    return rid ? t_.recordNumberOfRowid(rid) : 0;
}

std::vector<TreeRow> ExamDatabase::children(int parent) {
    std::vector<TreeRow> out;
    sqlite3_stmt* s = st(
        "SELECT \"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\" FROM records "
        "WHERE \"父项索引\"=?1 ORDER BY \"项目索引\"");
    if (!s) return out;
    sqlite3_bind_int(s, 1, parent);
    // On a read failure, readRows leaves out empty rather than partial.
    readRows(s, out);
    return out;
}

bool ExamDatabase::readRows(sqlite3_stmt* s, std::vector<TreeRow>& out) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                       sqlite3_column_int(s, 3), text(s, 4)});
    sqlite3_reset(s);
    // After a failed step, the rows gathered so far are cleared and false is returned. A normal
    // end returns true.
    return noteStep(rc) || (out.clear(), false);
}

bool ExamDatabase::noteStep(int rc) {
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    // Masking with 0xff reduces an extended code to its primary one, so variants such as an
    // index-level corruption also set damaged_. damaged_ never resets, while readError_ keeps only
    // the latest failure.
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) damaged_ = true;
    readErrorCode_ = rc;
    readError_ = sqlite3_errstr(rc);
    // Fallback text in case SQLite gives no message for the code.
    if (readError_.empty()) readError_ = "SQLite error " + std::to_string(rc);
    return false;
}

std::vector<TreeRow> ExamDatabase::treeRows() {
    std::vector<TreeRow> out;
    sqlite3_stmt* s = st(
        "SELECT \"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\" FROM records ORDER BY rowid");
    if (!s) return out;
    readRows(s, out);
    return out;
}

bool ExamDatabase::forEachRow(const std::function<bool(const ExamRecord&)>& fn, bool withPicture, bool withTime) {
    // A statement of its own: fn may call back into this class.
    std::string sql = std::string("SELECT ") + kAllColumns + (withPicture ? "," + t_.pictureExpr() : std::string()) + " FROM records ORDER BY rowid";
    sql::Stmt s(t_.handle(), sql);
    if (!s) return noteStep(sqlite3_extended_errcode(t_.handle()));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        if (!fn(readRecord(s.st, withPicture, withTime))) {
            rc = SQLITE_DONE;
            break;
        }
    return noteStep(rc);
}

namespace {
// A half-open range on the stored text, which sorts chronologically. From "2024-03-01" to
// "2024-04-01" takes "2024-03-31 23:59:59" and leaves out "2024-04-01 00:00:00", because that text
// is ≥ the upper bound.
constexpr const char* kBetween = " FROM records WHERE \"时间\">=?1 AND \"时间\"<?2";
}  // namespace

bool ExamDatabase::forEachExaminationBetween(const std::string& fromText, const std::string& toText,
                                             const std::function<bool(const ExamRecord&)>& fn) {
    // A statement of its own: fn may call back into this class. Table order; the sort is over the
    // chosen rows only, and carries only the columns read.
    static const std::string sql = std::string(
        "SELECT \"图片索引\",\"姓名\",\"性别\",\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"诊断\","
        "\"送检医师\",\"检查医师\",\"时间\"") + kBetween + " ORDER BY rowid";
    sql::Stmt between(t_.handle(), sql);
    if (!between) return noteStep(sqlite3_extended_errcode(t_.handle()));
    between.text(1, fromText);
    between.text(2, toText);
    sqlite3_stmt* s = between.st;
    int rc;
    // All twelve read fields are overwritten on every row, so nothing carries over. The fields
    // never read keep their defaults.
    ExamRecord r;  // one for every row: its texts keep their room from row to row
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        r.image = sqlite3_column_int(s, 0);
        assignText(r.name, s, 1);
        r.sex = sqlite3_column_int(s, 2);
        r.ageUnit = sqlite3_column_int(s, 3);
        assignText(r.age, s, 4);
        r.addressKind = sqlite3_column_int(s, 5);
        assignText(r.address, s, 6);
        assignText(r.department, s, 7);
        assignText(r.impression, s, 8);
        assignText(r.referrer, s, 9);
        assignText(r.examiner, s, 10);
        assignText(r.timeText, s, 11);
        // Folders in the range, i.e. those with an image at or above the closed folder, are read
        // but not passed to fn.
        if (r.isExamination() && !fn(r)) {
            rc = SQLITE_DONE;
            break;
        }
    }
    return noteStep(rc);
}

// Counts folders with a 时间 as well. A failed prepare or step gives 0.
int ExamDatabase::countRowsBetween(const std::string& fromText, const std::string& toText) {
    sqlite3_stmt* s = st((std::string("SELECT count(*)") + kBetween).c_str());
    if (!s) return 0;
    sqlite3_bind_text(s, 1, fromText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, toText.c_str(), -1, SQLITE_TRANSIENT);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return n;
}

std::optional<int> ExamDatabase::parentOf(int n) {
    sqlite3_stmt* s = st("SELECT \"父项索引\" FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return std::nullopt;
    sqlite3_bind_int(s, 1, n);
    std::optional<int> p;
    // No row gives nullopt without a read error; other codes are noted.
    if (const int rc = sqlite3_step(s); rc == SQLITE_ROW) p = sqlite3_column_int(s, 0);
    else noteStep(rc);
    sqlite3_reset(s);
    return p;
}

std::string ExamDatabase::pathOf(int index) {
    std::vector<std::string> parts;
    int k = index;
    // Climbs from the row to its year; the year's parent −1 ends the loop. With rows 0 "2024年"
    // (−1), 3 "3月" (0) and 7 "5—张三" (3), pathOf(7) collects the names leaf first and joins them
    // reversed as "2024年\3月\5—张三".
    for (int guard = 0; k >= 0 && guard < 64; ++guard) {
        sqlite3_stmt* s = st("SELECT \"父项索引\",\"项目名称\" FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
        if (!s) break;
        sqlite3_bind_int(s, 1, k);
        if (const int rc = sqlite3_step(s); rc != SQLITE_ROW) {
            noteStep(rc);  // a path cut short by a damaged page must not pass for a whole one
            sqlite3_reset(s);
            break;
        }
        parts.push_back(text(s, 1));
        int p = sqlite3_column_int(s, 0);
        sqlite3_reset(s);
        // In tree order a parent precedes its child, so a parent index not below the child's means
        // the table is inconsistent.
        if (p >= k) break;  // a damaged table must not loop
        k = p;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += "\\";
        out += *it;
    }
    return out;
}

int ExamDatabase::subtreeEnd(int n) {
    // In tree order the subtree of n ends before the first later row whose parent is n's parent or one
    // of its ancestors; each of those is one lookup in the (父项索引, 项目索引) index.
    auto p = parentOf(n);
    if (!p) return -1;
    int last = rowCount() - 1;
    sqlite3_stmt* s = st("SELECT min(\"项目索引\") FROM records WHERE \"父项索引\"=?1 AND \"项目索引\">?2");
    int next = -1;
    int a = *p;
    bool readFailed = last < 0;
    for (int guard = 0; guard < 64; ++guard) {
        sqlite3_reset(s);
        sqlite3_bind_int(s, 1, a);
        sqlite3_bind_int(s, 2, n);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) {
            int m = sqlite3_column_int(s, 0);
            if (next < 0 || m < next) next = m;
        } else if (!noteStep(rc)) {
            readFailed = true;
        }
        sqlite3_reset(s);
        // The top level (parent −1) has now been queried, so there is nothing further up.
        if (a < 0) break;
        auto up = parentOf(a);
        if (!up || *up >= a) break;
        a = *up;
    }
    if (readFailed) return -1;  // a subtree guessed from a damaged file could take others' rows with it
    // With no later sibling at any level, the subtree runs to the table's last row.
    return next < 0 ? last : next - 1;
}

int ExamDatabase::countDay(int n) {
    auto r = row(n, false);
    if (!r) return 0;
    // The day is the name up to "—", or the whole name when it has none. "5—张三" gives the prefix
    // "5—", matched against siblings under the same month.
    std::string day = r->itemName.substr(0, r->itemName.find("—"));
    sqlite3_stmt* s = st(
        "SELECT count(*) FROM records WHERE \"父项索引\"=?1 AND substr(\"项目名称\",1,length(?2))=?2");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, r->parent);
    std::string prefix = day + "—";
    sqlite3_bind_text(s, 2, prefix.data(), int(prefix.size()), SQLITE_TRANSIENT);
    int c = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return c;
}

int ExamDatabase::countMonth(int n) {
    int e = subtreeEnd(n);
    // Rows after n through the subtree's end. In the example above, countMonth(1) = 3 − 1 = 2.
    return e < 0 ? 0 : e - n;
}

int ExamDatabase::countYear(int n) {
    int e = subtreeEnd(n);
    if (e < 0) return 0;
    sqlite3_stmt* s = st("SELECT count(*) FROM records WHERE \"父项索引\"=?1");
    sqlite3_bind_int(s, 1, n);
    int months = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    // Rows below the year minus its direct children (the month folders) leaves the examinations.
    // In the example, subtreeEnd(0) is 5 with two months, so the result is 5 − 0 − 2 = 3 (rows 2,
    // 3 and 5).
    return e - n - months;
}

Status ExamDatabase::deleteSubtree(int n) {
    auto none = [&] {
        // Once any read has failed on this file, that failure is reported instead of a plain "no
        // row".
        return readError_.empty() ? Failure{FailureCode::Failed, t_.path(), "no row " + std::to_string(n)} : readFailure();
    };
    auto p = parentOf(n);
    if (!p) return none();
    int e = subtreeEnd(n);
    if (e < n) return none();
    int size = e - n + 1;
    const Status done = t_.atomically([&]() -> Status {
        // Audited first, while the rows to be named can still be read.
        if (!auditDeletion(*this, n)) return t_.lastFailure();  // names what goes, before it goes
        sqlite3_stmt* del = st("DELETE FROM records WHERE \"项目索引\">=?1 AND \"项目索引\"<=?2");
        sqlite3_bind_int(del, 1, n);
        sqlite3_bind_int(del, 2, e);
        int rc = sqlite3_step(del);
        sqlite3_reset(del);
        if (rc != SQLITE_DONE) {
            noteStep(rc);
            return failure(rc);
        }
        if (deleteHook()) deleteHook()(1);
        // Later rows move down by the subtree's size; a parent after the subtree moves with them, one at
        // or above p keeps its number.
        rc = renumberAfterDeletion(t_, e, size, *p);
        if (rc != SQLITE_DONE) {
            noteStep(rc);
            return failure(rc);
        }
        if (deleteHook()) deleteHook()(2);
        sqlite3_stmt* fold = st(
            "UPDATE records SET \"图片索引\"=4,\"选中图片索引\"=5,\"展开项目\"=0 WHERE \"项目索引\"=?1 AND \"图片索引\"=6");
        sqlite3_bind_int(fold, 1, *p);
        rc = sqlite3_step(fold);
        sqlite3_reset(fold);
        if (rc != SQLITE_DONE) return failure(rc);
        return {};
    });
    // Called whether or not the transaction committed.
    t_.invalidateRows();
    return done;
}

std::pair<int, int> ExamDatabase::setExpanded(int n, bool expanded) {
    auto r = row(n, false);
    if (!r) return {-1, -1};
    int image = r->image, sel = r->selectedImage;
    // Only a closed folder being expanded or an open folder being collapsed changes images; any
    // other image, an examination's for instance, is kept.
    if (expanded && image == img::FolderClosed) image = img::FolderOpen, sel = img::FolderOpenSelected;
    if (!expanded && image == img::FolderOpen) image = img::FolderClosed, sel = img::FolderClosedSelected;
    sqlite3_stmt* s = st(
        "UPDATE records SET \"展开项目\"=?1,\"图片索引\"=?2,\"选中图片索引\"=?3 WHERE \"项目索引\"=?4");
    sqlite3_bind_int(s, 1, expanded ? 1 : 0);
    sqlite3_bind_int(s, 2, image);
    sqlite3_bind_int(s, 3, sel);
    sqlite3_bind_int(s, 4, n);
    sqlite3_step(s);
    sqlite3_reset(s);
    return {image, sel};
}

Failure ExamDatabase::failure(int sqliteCode) const { return sql::failure(t_.handle(), sqliteCode, t_.path()); }

Failure ExamDatabase::readFailure() const {
    // Damaged when any failure was SQLite's finding of corruption; otherwise the kind is taken
    // from the mapping of the last recorded code.
    Failure f{damaged_ ? FailureCode::Damaged : FailureCode::Io, t_.path(), readError_};
    if (!damaged_ && readErrorCode_ != 0) f.code = sql::failure(nullptr, readErrorCode_, {}).code;
    return f;
}

ExamDatabase::LastFolders ExamDatabase::lastFolders() {
    LastFolders f;
    sqlite3_stmt* s = st("SELECT \"项目索引\",\"项目名称\" FROM records WHERE \"父项索引\"=?1 ORDER BY \"项目索引\" DESC LIMIT 1");
    // One statement serves both steps: first, parent −1 gives the highest-indexed year; then,
    // rebound to that year, its highest-indexed month.
    sqlite3_bind_int(s, 1, -1);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) f.year = sqlite3_column_int(s, 0), f.yearName = text(s, 1);
    sqlite3_reset(s);
    if (!noteStep(rc)) f.failed = true, f.sqliteCode = rc;
    // Without a year, the month query is not run and month stays −1.
    if (f.year < 0) return f;
    sqlite3_bind_int(s, 1, f.year);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) f.month = sqlite3_column_int(s, 0), f.monthName = text(s, 1);
    sqlite3_reset(s);
    if (!noteStep(rc)) f.failed = true, f.sqliteCode = rc;
    return f;
}

Result<int> ExamDatabase::appendRow(const ExamRecord& r) {
    auto failed = [&](int rc) { return Result<int>(failure(rc), -1); };
    // Indexes are dense from 0, so the next one equals the row count.
    int index = rowCount();
    if (index < 0) return failed(readErrorCode_ ? readErrorCode_ : SQLITE_ERROR);
    sqlite3_stmt* m = st("SELECT max(\"项目编号\") FROM records");
    if (!m) return failed(sqlite3_extended_errcode(t_.handle()));
    int rc = sqlite3_step(m);
    // On an empty table max() is NULL, which column_int64 reads as 0, so the first serial is 1.
    long long serial = rc == SQLITE_ROW ? sqlite3_column_int64(m, 0) + 1 : 1;
    sqlite3_reset(m);
    if (!noteStep(rc)) return failed(rc);
    sqlite3_stmt* s = st(
        "INSERT INTO records (\"项目编号\",\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"展开项目\",\"项目名称\","
        "\"姓名\",\"性别\",\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"描述\",\"诊断\",\"备注\",\"送检医师\","
        "\"检查医师\",\"时间\",\"图象\") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21)");
    if (!s) return failed(sqlite3_extended_errcode(t_.handle()));
    auto bindText = [&](int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); };
    sqlite3_bind_int64(s, 1, serial);
    sqlite3_bind_int(s, 2, index);
    sqlite3_bind_int(s, 3, r.parent);
    sqlite3_bind_int(s, 4, r.image);
    sqlite3_bind_int(s, 5, r.selectedImage);
    sqlite3_bind_int(s, 6, r.expanded ? 1 : 0);
    // Texts bound to width-limited columns are cut to their widths. 描述, 诊断 and 备注 are stored
    // whole.
    bindText(7, cut(r.itemName, col::ItemName));
    bindText(8, cut(r.name, col::Name));
    sqlite3_bind_int(s, 9, r.sex);
    sqlite3_bind_int(s, 10, r.ageUnit);
    bindText(11, cut(r.age, col::Age));
    sqlite3_bind_int(s, 12, r.addressKind);
    bindText(13, cut(r.address, col::Address));
    bindText(14, cut(r.department, col::Department));
    bindText(15, r.findings);
    bindText(16, r.impression);
    bindText(17, r.remark);
    bindText(18, cut(r.referrer, col::Referrer));
    bindText(19, cut(r.examiner, col::Examiner));
    bindText(20, dateTimeToText(r.time));
    const bool separate = t_.hasPictureTable();
    // With a side table, 图象 gets an empty blob, and the bytes go to the side table under the new
    // rowid.
    if (separate) sqlite3_bind_zeroblob(s, 21, 0);
    else sqlite3_bind_blob(s, 21, r.picture.data(), int(r.picture.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return failed(rc);
    const long long rowid = sqlite3_last_insert_rowid(t_.handle());
    // The table is told of the new rowid as soon as the insert succeeds, before any picture write.
    t_.noteAppended(rowid);
    if (separate && !r.picture.empty()) {
        // INSERT OR REPLACE overwrites any entry already under this rowid.
        sqlite3_stmt* p = t_.statement(std::string("INSERT OR REPLACE INTO \"") + kPictureTable + "\" (id,data) VALUES (?1,?2)");
        if (!p) return failed(sqlite3_extended_errcode(t_.handle()));
        sqlite3_bind_int64(p, 1, rowid);
        sqlite3_bind_blob(p, 2, r.picture.data(), int(r.picture.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(p);
        sqlite3_reset(p);
        if (rc != SQLITE_DONE) return failed(rc);
    }
    return index;
}

Result<int> ExamDatabase::appendFolder(int parent, const std::string& name) {
    ExamRecord r;
    r.parent = parent;
    r.itemName = name;
    // A closed-folder image makes the row a folder; its kind, year or month, then follows from
    // parent alone.
    r.image = img::FolderClosed;
    r.selectedImage = img::FolderClosedSelected;
    return appendRow(r);
}

}  // namespace usws::records
