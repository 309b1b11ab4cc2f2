/*
 * Keeps the association log in the records_dicom_log table of the examination database. logEntry
 * turns a server, a description and a network result into a row. appendLog inserts that row and
 * drops rows older than kLogDays in one transaction. readLog returns the newest rows first. Both
 * appendLog and readLog create the table and its index before using them, so either may run first
 * on a fresh database.
 */
#include "dicom/DicomLog.h"

#include <sqlite3.h>

#include "records/SqlHelpers.h"

namespace usws::dicom {

namespace {

using records::sql::text;
// Timestamps are stored as zero-padded text in this fixed layout, so SQL string comparison (at<?1,
// ORDER BY at) follows time order.
constexpr const char* kFormat = "yyyy-MM-dd HH:mm:ss";

// Creates the table and its time index when they are absent. It returns false on any SQLite error,
// and callers then return without touching the table.
bool ensure(sqlite3* db) {
    return sqlite3_exec(db,
                        "CREATE TABLE IF NOT EXISTS records_dicom_log (id INTEGER PRIMARY KEY, at TEXT NOT NULL,"
                        " peer TEXT NOT NULL, calling TEXT NOT NULL, called TEXT NOT NULL, what TEXT NOT NULL,"
                        " status TEXT NOT NULL, error TEXT NOT NULL);"
                        "CREATE INDEX IF NOT EXISTS records_dicom_log_at ON records_dicom_log(at);",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

LogEntry logEntry(const DicomServer& s, const std::string& what, const NetResult& r, const QDateTime& when) {
    LogEntry e;
    e.time = when;
    e.peer = s.host + ":" + std::to_string(s.port);
    e.callingAe = s.callingAe;
    e.calledAe = s.calledAe;
    e.what = what;
    // An ok result wins over refused. A refused failure is logged as 拒绝 and any other failure as
    // 失败.
    e.status = r.ok ? "成功" : r.refused ? "拒绝" : "失败";
    e.error = r.message;
    return e;
}

bool appendLog(records::Table& t, const LogEntry& e) {
    sqlite3* db = t.handle();
    if (!ensure(db)) return false;
    const std::string at = e.time.toString(QString::fromLatin1(kFormat)).toStdString();
    // The cutoff is measured from the new entry's own time, not the clock: with kLogDays 90, an
    // entry stamped at noon removes every row stamped before noon 90 days earlier.
    const std::string oldest = e.time.addDays(-kLogDays).toString(QString::fromLatin1(kFormat)).toStdString();
    // Both statements run inside the table's transaction. The lambda returns false when either
    // statement fails to prepare or does not finish with SQLITE_DONE.
    return t.transaction([&] {
        records::sql::Stmt ins(db,
                               "INSERT INTO records_dicom_log (at, peer, calling, called, what, status, error)"
                               " VALUES (?1,?2,?3,?4,?5,?6,?7)");
        records::sql::Stmt del(db, "DELETE FROM records_dicom_log WHERE at<?1");
        if (!ins || !del) return false;
        int i = 1;
        // Binds the seven values to ?1..?7; the pointer list keeps the order of the INSERT column
        // list.
        for (const std::string* v : {&at, &e.peer, &e.callingAe, &e.calledAe, &e.what, &e.status, &e.error}) ins.text(i++, *v);
        del.text(1, oldest);
        return ins.step() == SQLITE_DONE && del.step() == SQLITE_DONE;
    });
}

std::vector<LogEntry> readLog(records::Table& t, int limit) {
    std::vector<LogEntry> out;
    sqlite3* db = t.handle();
    if (!ensure(db)) return out;
    // id DESC breaks ties between entries written within the same second, so the later insert
    // comes first.
    records::sql::Stmt select(db,
                              "SELECT at, peer, calling, called, what, status, error FROM records_dicom_log"
                              " ORDER BY at DESC, id DESC LIMIT ?1");
    if (!select) return out;
    sqlite3_stmt* st = select.st;
    // SQLite treats a negative LIMIT as no limit.
    sqlite3_bind_int(st, 1, limit);
    while (sqlite3_step(st) == SQLITE_ROW) {
        LogEntry e;
        e.time = QDateTime::fromString(QString::fromStdString(text(st, 0)), QString::fromLatin1(kFormat));
        e.peer = text(st, 1);
        e.callingAe = text(st, 2);
        e.calledAe = text(st, 3);
        e.what = text(st, 4);
        e.status = text(st, 5);
        e.error = text(st, 6);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace usws::dicom
