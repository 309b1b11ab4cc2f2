#include "archive/Outbox.h"

#include "archive/ArchiveSchema.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"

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

}  // namespace

bool hasOutbox(records::Table& t) { return schemaHas(t.handle(), "table", kOutboxTable); }

bool ensureOutbox(records::Table& t) {
    if (hasOutbox(t) && schemaHas(t.handle(), "trigger", "records_同步_患者")) return true;
    // The patient triggers need the register; a file of an earlier build gets it at login first.
    if (!records::hasPatientTables(t)) return false;
    return t.transaction([&] { return exec(t.handle(), tablesSql()); });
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

int queueBackfill(records::ExamDatabase& db) {
    auto& t = db.table();
    if (!ensureOutbox(t)) return -1;
    if (outboxState(t, "backfilled") == "1") return 0;
    int queued = -1;
    const bool ok = t.transaction([&] {
        const long long before = records::sql::scalar(t.handle(), "SELECT count(*) FROM " + Q, -1);
        if (!exec(t.handle(), "INSERT INTO " + Q + "(kind,row) SELECT 'exam', rowid FROM records WHERE \"图片索引\"<4"
                              " AND rowid NOT IN (SELECT row FROM " + Q + " WHERE kind='exam') ORDER BY rowid"))
            return false;
        queued = int(records::sql::scalar(t.handle(), "SELECT count(*) FROM " + Q, -1) - before);
        return setOutboxState(t, "backfilled", "1");
    });
    return ok ? queued : -1;
}

OutboxStatus outboxStatus(records::Table& t) {
    OutboxStatus s;
    s.exists = hasOutbox(t);
    if (!s.exists) return s;
    s.queued = records::sql::scalar(t.handle(), "SELECT count(*) FROM " + Q, 0);
    s.lastPush = outboxState(t, "last_push");
    s.lastError = outboxState(t, "last_error");
    s.lastErrorTime = outboxState(t, "last_error_time");
    s.format = std::atoi(outboxState(t, "format").c_str());
    s.backfilled = outboxState(t, "backfilled") == "1";
    return s;
}

}  // namespace usws::archive
