/*
 * Keeps an append-only, hash-chained audit trail in SQLite tables. appendAudit runs inside one
 * Table transaction: it reads the last row's sequence number and hash, builds the next entry for
 * the process-wide actor, hashes that entry together with the previous hash, inserts it and
 * rewrites the single anchor row. The examination hooks turn a row index or rowid into a subject
 * and a text, then call appendAudit. readAudit filters rows with bound parameters. checkAuditChain
 * replays the chain from sequence 1, recomputes every hash and compares the end with the anchor.
 */
#include "records/Audit.h"

#include <sodium.h>

#include <QSysInfo>

#include <mutex>

#include "common/Clock.h"
#include "records/Deletion.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

using sql::text;
using sql::bindText;

// Quoted table names spliced into SQL text; both come from compile-time constants, not from input.
const std::string A = std::string("\"") + kAuditTable + "\"";
const std::string K = std::string("\"") + kAuditAnchorTable + "\"";

// Function-local statics are built on first use; setAuditActor and auditActor take this mutex
// before touching actorStore.
std::mutex& actorMutex() {
    static std::mutex m;
    return m;
}
AuditActor& actorStore() {
    static AuditActor a;
    return a;
}

// Each field with its length in front, so no two different rows hash the same bytes.
void feed(crypto_generichash_state& st, const std::string& v) {
    // The length goes in as eight little-endian bytes whatever the host order: a 5-byte value is
    // prefixed with 05 00 00 00 00 00 00 00.
    unsigned char len[8];
    std::uint64_t n = v.size();
    for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
    crypto_generichash_update(&st, len, sizeof len);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(v.data()), v.size());
}

// This fixed-width format sorts as text in time order, which the range filter in readAudit relies
// on.
std::string nowText() { return Clock::now().toString("yyyy-MM-dd HH:mm:ss").toStdString(); }

// CHECK(id=1) allows at most one anchor row. The two trigger names here are the ones
// checkAuditChain looks for.
const char* const kCreateSql =
    "CREATE TABLE IF NOT EXISTS \"records_审计\"(序号 INTEGER PRIMARY KEY, 时间 TEXT NOT NULL, 用户 TEXT NOT NULL,"
    " 站点 TEXT NOT NULL, 操作 TEXT NOT NULL, 对象 TEXT NOT NULL, 内容 TEXT NOT NULL, 哈希 TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS \"records_审计锚\"(id INTEGER PRIMARY KEY CHECK(id=1), 行数 INTEGER NOT NULL,"
    " 哈希 TEXT NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS \"records_审计_不可更改\" BEFORE UPDATE ON \"records_审计\""
    " BEGIN SELECT RAISE(ABORT,'审计记录不可更改'); END;"
    "CREATE TRIGGER IF NOT EXISTS \"records_审计_不可删除\" BEFORE DELETE ON \"records_审计\""
    " BEGIN SELECT RAISE(ABORT,'审计记录不可删除'); END;";

}  // namespace

void setAuditActor(const AuditActor& a) {
    std::lock_guard lock(actorMutex());
    actorStore() = a;
}

AuditActor auditActor() {
    std::lock_guard lock(actorMutex());
    AuditActor a = actorStore();
    // Defaults are filled on each read and not stored back, so the host name is looked up every
    // call while the station is unset.
    if (a.user.empty()) a.user = audit::kSharedUser;
    if (a.station.empty()) a.station = QSysInfo::machineHostName().toStdString();
    return a;
}

std::string auditRowHash(const AuditEntry& e, const std::string& previousHash) {
    // A negative sodium_init yields an empty hash, which appendAudit treats as a failed write.
    if (sodium_init() < 0) return {};
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES);
    // The domain string comes first; seq is hashed as its decimal text.
    feed(st, "usws-audit-1");
    feed(st, std::to_string(e.seq));
    feed(st, e.time);
    feed(st, e.user);
    feed(st, e.station);
    feed(st, e.action);
    feed(st, e.subject);
    feed(st, e.detail);
    feed(st, previousHash);
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_final(&st, out, sizeof out);
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

bool hasAuditTable(Table& t) { return sql::schemaHas(t.handle(), "table", kAuditTable); }

bool ensureAuditTable(Table& t) {
    // Both tables must exist to skip the script. If only one does, the IF NOT EXISTS clauses
    // create just what is missing.
    if (hasAuditTable(t) && sql::schemaHas(t.handle(), "table", kAuditAnchorTable)) return true;
    return t.transaction([&] { return sql::exec(t.handle(), kCreateSql); });
}

bool appendAudit(Table& t, const std::string& action, const std::string& subject, const std::string& detail) {
    return t.transaction([&] {
        if (!ensureAuditTable(t)) return false;
        const AuditActor who = auditActor();
        AuditEntry e;
        std::string previous;
        // On an empty table the step returns SQLITE_DONE, seq stays 0 and previous stays empty, so
        // the first row gets seq 1 and is hashed with an empty previous hash.
        sqlite3_stmt* last = t.statement("SELECT 序号, 哈希 FROM " + A + " ORDER BY 序号 DESC LIMIT 1");
        if (!last) return false;
        int rc = sqlite3_step(last);
        if (rc == SQLITE_ROW) {
            e.seq = sqlite3_column_int64(last, 0);
            previous = text(last, 1);
        }
        // Reset comes before the rc check so the statement is left reset on the error path too.
        sqlite3_reset(last);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
        e.seq += 1;
        e.time = nowText();
        e.user = who.user;
        e.station = who.station;
        e.action = action;
        e.subject = subject;
        e.detail = detail;
        // The hash covers exactly the values bound below, time included, because checkAuditChain
        // recomputes it from the stored columns.
        e.hash = auditRowHash(e, previous);
        if (e.hash.empty()) return false;
        sqlite3_stmt* ins = t.statement("INSERT INTO " + A + "(序号,时间,用户,站点,操作,对象,内容,哈希) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
        if (!ins) return false;
        sqlite3_bind_int64(ins, 1, e.seq);
        bindText(ins, 2, e.time);
        bindText(ins, 3, e.user);
        bindText(ins, 4, e.station);
        bindText(ins, 5, e.action);
        bindText(ins, 6, e.subject);
        bindText(ins, 7, e.detail);
        bindText(ins, 8, e.hash);
        rc = sqlite3_step(ins);
        sqlite3_reset(ins);
        if (rc != SQLITE_DONE) return false;
        // Replacing id 1 keeps one anchor row: after the seventh append it holds (7, hash of row
        // 7).
        sqlite3_stmt* anchor = t.statement("INSERT OR REPLACE INTO " + K + "(id,行数,哈希) VALUES(1,?1,?2)");
        if (!anchor) return false;
        sqlite3_bind_int64(anchor, 1, e.seq);
        bindText(anchor, 2, e.hash);
        rc = sqlite3_step(anchor);
        sqlite3_reset(anchor);
        return rc == SQLITE_DONE;
    });
}

std::string auditExamText(ExamDatabase& db, int index) {
    auto r = db.row(index, false);
    if (!r) return {};
    // The first ten characters are the date; a shorter timeText is taken whole.
    std::string date = r->timeText.substr(0, 10);
    return r->name + "，" + date + "，" + db.pathOf(index);
}

bool auditExamination(ExamDatabase& db, const char* action, int index, const std::string& extra) {
    std::string detail = auditExamText(db, index);
    if (!extra.empty()) detail += "；" + extra;
    return appendAudit(db.table(), action, examinationUid(db, index), detail);
}

bool auditExaminationRow(ExamDatabase& db, const char* action, long long rowid, const std::string& extra) {
    // Record numbers are 1-based and a number of 0 or less means the rowid was not found. Then a
    // row with no subject and only extra is written; otherwise number 5 becomes index 4.
    const int number = db.table().recordNumberOfRowid(rowid);
    if (number <= 0) return appendAudit(db.table(), action, {}, extra);
    return auditExamination(db, action, number - 1, extra);
}

bool auditDeletion(ExamDatabase& db, int n) {
    auto target = deletionTarget(db, n);
    if (!target) return true;  // nothing goes: the deletion itself refuses
    if (target->kind == RowKind::Examination)
        return appendAudit(db.table(), audit::kDelete, examinationUid(db, n), auditExamText(db, n));
    // Rows that are not examinations have no uid, so the path and the target's description form
    // the detail.
    return appendAudit(db.table(), audit::kDelete, {}, db.pathOf(n) + "：" + target->what);
}

bool auditDatabase(ExamDatabase& db, const char* action, const std::string& detail) {
    return appendAudit(db.table(), action, {}, detail);
}

std::vector<AuditEntry> readAudit(Table& t, const AuditFilter& f, bool* ok) {
    std::vector<AuditEntry> out;
    if (ok) *ok = true;
    // No table is not a failure: an empty list with ok still true.
    if (!hasAuditTable(t)) return out;
    // Bounds on the stored text: "YYYY-MM-DD" sorts before any time of that day, "YYYY-MM-DD~" after.
    sqlite3_stmt* s = t.statement("SELECT 序号,时间,用户,站点,操作,对象,内容,哈希 FROM " + A +
                                  " WHERE (?1='' OR 时间>=?1) AND (?2='' OR 时间<=?2||'~')"
                                  " AND (?3='' OR 用户=?3) AND (?4='' OR 操作=?4) ORDER BY 序号");
    if (!s) {
        if (ok) *ok = false;
        return out;
    }
    // An empty filter field binds '' and its clause passes every row.
    bindText(s, 1, f.from);
    bindText(s, 2, f.to);
    bindText(s, 3, f.user);
    bindText(s, 4, f.action);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        AuditEntry e;
        e.seq = sqlite3_column_int64(s, 0);
        e.time = text(s, 1);
        e.user = text(s, 2);
        e.station = text(s, 3);
        e.action = text(s, 4);
        e.subject = text(s, 5);
        e.detail = text(s, 6);
        e.hash = text(s, 7);
        out.push_back(std::move(e));
    }
    sqlite3_reset(s);
    // A step error drops the rows already read, so callers never get a partial list.
    if (rc != SQLITE_DONE) {
        if (ok) *ok = false;
        out.clear();
    }
    return out;
}

std::string checkAuditChain(Table& t) {
    sqlite3* h = t.handle();
    if (!hasAuditTable(t)) {
        // Someone who drops the whole table leaves the anchor behind.
        if (sql::schemaHas(h, "table", kAuditAnchorTable)) return "审计表已被删除";
        return {};
    }
    // These names must match the triggers created in kCreateSql.
    if (!sql::schemaHas(h, "trigger", "records_审计_不可更改") || !sql::schemaHas(h, "trigger", "records_审计_不可删除"))
        return "审计表的保护触发器已被删除";
    bool ok = true;
    const auto rows = readAudit(t, {}, &ok);
    if (!ok) return "审计表无法读取";
    std::string previous;
    // Rows come sorted by seq. With seqs 1, 2, 5 the check fails at 5 while expecting 3 and
    // reports rows 3 to 4 missing. A seq below the expected one, such as 0 first, is reported as a
    // wrong number.
    long long expected = 1;
    for (const auto& e : rows) {
        if (e.seq != expected) {
            if (e.seq > expected)
                return "审计记录第" + std::to_string(expected) + (e.seq - 1 > expected ? "至" + std::to_string(e.seq - 1) : "") + "行缺失";
            return "审计记录第" + std::to_string(e.seq) + "行序号有误";
        }
        if (auditRowHash(e, previous) != e.hash) {
            // A row whose own hash no longer fits was changed; a fitting hash that does not follow the
            // previous row means rows before it were changed or removed.
            return "审计记录第" + std::to_string(e.seq) + "行已被改动（" + e.time + " " + e.action + "）";
        }
        // Only a verified hash becomes the previous hash for the next row.
        previous = e.hash;
        ++expected;
    }
    long long anchorRows = -1;
    std::string anchorHash;
    sqlite3_stmt* s = t.statement("SELECT 行数, 哈希 FROM " + K + " WHERE id=1");
    // If the statement cannot be prepared, anchorRows stays -1 and is handled like a missing
    // anchor.
    if (s && sqlite3_step(s) == SQLITE_ROW) {
        anchorRows = sqlite3_column_int64(s, 0);
        anchorHash = text(s, 1);
    }
    if (s) sqlite3_reset(s);
    const long long count = static_cast<long long>(rows.size());
    // A missing anchor is fine only with no rows. An anchor of 10 over 8 rows reports rows 9 to 10
    // missing. Fewer anchor rows, or a different last hash, means the end does not match.
    if (anchorRows < 0) return count == 0 ? std::string() : "审计表的结尾记录已被删除";
    if (anchorRows > count) return "审计记录第" + std::to_string(count + 1) + "至" + std::to_string(anchorRows) + "行缺失（结尾被删除）";
    if (anchorRows < count || anchorHash != previous) return "审计表的结尾与记录不符";
    return {};
}

}  // namespace usws::records
