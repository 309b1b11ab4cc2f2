#include "archive/Outbox.h"

#include "archive/ArchiveSchema.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"

namespace usws::archive {
namespace {

using records::sql::exec;
using records::sql::schemaHas;

const std::string Q = std::string("\"") + kOutboxTable + "\"";
const std::string S = std::string("\"") + kOutboxStateTable + "\"";
const std::string E = std::string("\"") + records::kExamIdTable + "\"";
const std::string P = std::string("\"") + records::kPatientTable + "\"";

// The fields whose change is an examination's new content (not 项目索引/父项索引, which a deletion
// renumbers, nor 展开项目 and the images, which opening a folder changes).
const char* kContentFields =
    "\"项目名称\",\"姓名\",\"性别\",\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"描述\",\"诊断\",\"备注\","
    "\"送检医师\",\"检查医师\",\"时间\",\"图象\"";

// An examination waiting once is enough: the push sends the row as it is when its entry comes up.
std::string queueRow(const std::string& rowid) {
    return "INSERT INTO " + Q + "(kind,row) SELECT 'exam', " + rowid + " WHERE NOT EXISTS (SELECT 1 FROM " + Q +
           " WHERE kind='exam' AND row=" + rowid + ");";
}

std::string tablesSql() {
    std::string s =
        "CREATE TABLE IF NOT EXISTS " + Q +
        " (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, row INTEGER NOT NULL, uid TEXT NOT NULL DEFAULT '',"
        " at TEXT NOT NULL DEFAULT (datetime('now','localtime')));"
        "CREATE INDEX IF NOT EXISTS \"records_同步队列_行\" ON " + Q + "(row, kind);"
        "CREATE TABLE IF NOT EXISTS " + S + " (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT OR IGNORE INTO " + S + " VALUES ('format', '" + std::to_string(kRoomFormat) + "');"
        // What the file held before its outbox existed is the backfill, sent from a cursor over the
        // examination ids (no entry each: a big file's first push queues nothing row by row).
        "INSERT OR IGNORE INTO " + S + " SELECT 'backfill_to', coalesce(max(id), 0) FROM " + E +
        " WHERE NOT EXISTS (SELECT 1 FROM " + S + " WHERE key = 'backfilled');"
        "CREATE TRIGGER IF NOT EXISTS \"records_同步_新增\" AFTER INSERT ON records WHEN new.\"图片索引\"<4 BEGIN"
        " " + queueRow("new.rowid") + " END;"
        "CREATE TRIGGER IF NOT EXISTS \"records_同步_更正\" AFTER UPDATE OF " + kContentFields +
        " ON records WHEN new.\"图片索引\"<4 BEGIN " + queueRow("new.rowid") + " END;";
    // The id goes with its row after the delete: read it before.
    s += "CREATE TRIGGER IF NOT EXISTS \"records_同步_删除\" BEFORE DELETE ON records WHEN old.\"图片索引\"<4 BEGIN"
         " INSERT INTO " + Q + "(kind,row,uid) VALUES ('delete', old.rowid, coalesce((SELECT uid FROM " + E +
         " WHERE id=old.rowid), '')); END;"
         "CREATE TRIGGER IF NOT EXISTS \"records_同步_患者链接\" AFTER UPDATE OF patient ON " + E + " BEGIN"
         " " + queueRow("new.id") + " END;"
         "CREATE TRIGGER IF NOT EXISTS \"records_同步_患者\" AFTER UPDATE ON " + P + " BEGIN"
         " INSERT INTO " + Q + "(kind,row) SELECT 'exam', id FROM " + E + " e WHERE patient=new.key AND NOT EXISTS"
         " (SELECT 1 FROM " + Q + " q WHERE q.kind='exam' AND q.row=e.id); END;";
    return s;
}

// A still's marks (overlay, calibration) change after filing without touching the examination row.
// The stills table may come later than the outbox (the first filing with stills makes it): the
// trigger is added by the first ensureOutbox after that, which runs before every batch is read.
const char* kStillsTrigger = "records_同步_静态图像";
std::string stillsTriggerSql() {
    const std::string st = std::string("\"") + records::kStillsTable + "\"";
    return std::string("CREATE TRIGGER IF NOT EXISTS \"") + kStillsTrigger + "\" AFTER UPDATE OF overlay, mm_per_px, seq ON " +
           st + " BEGIN " + queueRow("new.exam") + " END;";
}

}  // namespace

bool hasOutbox(records::Table& t) { return schemaHas(t.handle(), "table", kOutboxTable); }

bool ensureOutbox(records::Table& t) {
    const bool stills = records::hasStillsTable(t);
    if (hasOutbox(t) && schemaHas(t.handle(), "trigger", "records_同步_患者") &&
        (!stills || schemaHas(t.handle(), "trigger", kStillsTrigger)))
        return true;
    // The patient triggers need the register; a file of an earlier build gets it at login first.
    if (!records::hasPatientTables(t)) return false;
    return t.transaction([&] { return exec(t.handle(), tablesSql() + (stills ? stillsTriggerSql() : std::string())); });
}

std::string outboxState(records::Table& t, const std::string& key) {
    if (!hasOutbox(t)) return {};
    sqlite3_stmt* s = t.statement("SELECT value FROM " + S + " WHERE key=?1");
    if (!s) return {};
    records::sql::bindText(s, 1, key);
    std::string v = sqlite3_step(s) == SQLITE_ROW ? records::sql::text(s, 0) : std::string();
    sqlite3_reset(s);
    return v;
}

bool setOutboxState(records::Table& t, const std::string& key, const std::string& value) {
    sqlite3_stmt* s = t.statement("INSERT OR REPLACE INTO " + S + " VALUES (?1, ?2)");
    if (!s) return false;
    records::sql::bindText(s, 1, key);
    records::sql::bindText(s, 2, value);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

bool startBackfill(records::Table& t) {
    if (!ensureOutbox(t)) return false;
    if (outboxState(t, "backfilled") == "1" || !outboxState(t, "backfill_to").empty()) return true;
    // An outbox made by an earlier build, never pushed: its backfill ends with what is filed now
    // (the later rows have their entries).
    return setOutboxState(t, "backfill_to", std::to_string(records::sql::scalar(t.handle(), "SELECT coalesce(max(id), 0) FROM " + E, 0)));
}

int queueBackfill(records::ExamDatabase& db) {
    if (!startBackfill(db.table())) return -1;
    return int(backfillPending(db.table()));
}

long long backfillPending(records::Table& t) {
    if (!hasOutbox(t) || outboxState(t, "backfilled") == "1" || outboxState(t, "backfill_to").empty()) return 0;
    // The examinations in the cursor's range less those of them the outbox holds: two range counts,
    // not a look-up in the outbox for each examination (the window counts after a failed attempt).
    records::sql::Stmt s(t.handle(), "SELECT (SELECT count(*) FROM " + E + " WHERE id > ?1 AND id <= ?2) - (SELECT count(*) FROM " +
                                     Q + " q JOIN " + E + " e ON e.id = q.row WHERE q.kind = 'exam' AND q.row > ?1 AND q.row <= ?2)");
    if (!s) return 0;
    s.integer(1, std::atoll(outboxState(t, "backfill_from").c_str()));
    s.integer(2, std::atoll(outboxState(t, "backfill_to").c_str()));
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : 0;
}

std::vector<long long> backfillRows(records::Table& t, int limit, bool& last) {
    std::vector<long long> rows;
    last = true;
    if (!hasOutbox(t) || outboxState(t, "backfilled") == "1" || outboxState(t, "backfill_to").empty()) return rows;
    // One more than asked tells whether these are the last.
    records::sql::Stmt s(t.handle(), "SELECT id FROM " + E + " e WHERE id > ?1 AND id <= ?2 AND NOT EXISTS"
                                     " (SELECT 1 FROM " + Q + " q WHERE q.row = e.id AND q.kind = 'exam') ORDER BY id LIMIT ?3");
    if (!s) return rows;
    s.integer(1, std::atoll(outboxState(t, "backfill_from").c_str()));
    s.integer(2, std::atoll(outboxState(t, "backfill_to").c_str()));
    s.integer(3, limit + 1);
    while (s.step() == SQLITE_ROW) rows.push_back(sqlite3_column_int64(s.st, 0));
    last = int(rows.size()) <= limit;
    if (!last) rows.pop_back();
    return rows;
}

OutboxStatus outboxStatus(records::Table& t) {
    OutboxStatus s;
    s.exists = hasOutbox(t);
    if (!s.exists) return s;
    s.queued = records::sql::scalar(t.handle(), "SELECT count(*) FROM " + Q, 0) + backfillPending(t);
    s.lastPush = outboxState(t, "last_push");
    s.lastError = outboxState(t, "last_error");
    s.lastErrorTime = outboxState(t, "last_error_time");
    s.format = std::atoi(outboxState(t, "format").c_str());
    s.backfilled = outboxState(t, "backfilled") == "1" || !outboxState(t, "backfill_to").empty();
    return s;
}

}  // namespace usws::archive
