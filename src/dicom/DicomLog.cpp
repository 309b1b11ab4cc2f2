#include "dicom/DicomLog.h"

#include <sqlite3.h>

#include "records/SqlHelpers.h"

namespace usws::dicom {

namespace {

using records::sql::text;
constexpr const char* kFormat = "yyyy-MM-dd HH:mm:ss";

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
    e.status = r.ok ? "成功" : r.refused ? "拒绝" : "失败";
    e.error = r.message;
    return e;
}

bool appendLog(records::Table& t, const LogEntry& e) {
    sqlite3* db = t.handle();
    if (!ensure(db)) return false;
    const std::string at = e.time.toString(QString::fromLatin1(kFormat)).toStdString();
    const std::string oldest = e.time.addDays(-kLogDays).toString(QString::fromLatin1(kFormat)).toStdString();
    return t.transaction([&] {
        sqlite3_stmt* ins = nullptr;
        sqlite3_stmt* del = nullptr;
        bool ok = sqlite3_prepare_v2(db,
                                     "INSERT INTO records_dicom_log (at, peer, calling, called, what, status, error)"
                                     " VALUES (?1,?2,?3,?4,?5,?6,?7)",
                                     -1, &ins, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, "DELETE FROM records_dicom_log WHERE at<?1", -1, &del, nullptr) == SQLITE_OK;
        if (ok) {
            int i = 1;
            for (const std::string* v : {&at, &e.peer, &e.callingAe, &e.calledAe, &e.what, &e.status, &e.error})
                sqlite3_bind_text(ins, i++, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(del, 1, oldest.data(), static_cast<int>(oldest.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_step(del) == SQLITE_DONE;
        }
        sqlite3_finalize(ins);
        sqlite3_finalize(del);
        return ok;
    });
}

std::vector<LogEntry> readLog(records::Table& t, int limit) {
    std::vector<LogEntry> out;
    sqlite3* db = t.handle();
    if (!ensure(db)) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT at, peer, calling, called, what, status, error FROM records_dicom_log"
                           " ORDER BY at DESC, id DESC LIMIT ?1",
                           -1, &st, nullptr) != SQLITE_OK)
        return out;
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
    sqlite3_finalize(st);
    return out;
}

}  // namespace usws::dicom
