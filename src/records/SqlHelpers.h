// Small SQLite helpers shared by the side tables' code (search index, patient register, audit, stills, DICOM).
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/Failure.h"

namespace usws::records::sql {

// Runs statements without results; true when SQLite took them all.
bool exec(sqlite3* db, const std::string& sql);
// Whether the schema holds an object of `type` ("table", "trigger", …) named `name`.
bool schemaHas(sqlite3* db, const char* type, const std::string& name);
// One integer from a query without parameters; `fallback` when it gives no row or NULL.
long long scalar(sqlite3* db, const std::string& sql, long long fallback);
// A column's text as stored (NULL reads as empty).
std::string text(sqlite3_stmt* st, int column);
// Binds a text parameter, copied by SQLite.
void bindText(sqlite3_stmt* st, int parameter, const std::string& value);

// A prepared statement finalized when it leaves scope. Test it with `if (!st)` after making it:
// a statement SQLite refused holds no handle, and stepping it gives SQLITE_MISUSE.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    Stmt(sqlite3* db, const std::string& sql) : Stmt(db, sql.c_str()) {}
    ~Stmt() { sqlite3_finalize(st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    explicit operator bool() const { return st != nullptr; }
    void text(int i, const std::string& s) { bindText(st, i, s); }
    void integer(int i, long long v) { sqlite3_bind_int64(st, i, v); }
    int step() { return sqlite3_step(st); }
    void reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// The failure an SQLite result code means, with SQLite's message (and the system's, for an I/O
// error) as its detail. db may be null; its message is used only when it belongs to rc.
Failure failure(sqlite3* db, int rc, const std::string& path);
// The same for the handle's latest error.
Failure lastFailure(sqlite3* db, const std::string& path);

}  // namespace usws::records::sql
