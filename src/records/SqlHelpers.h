// Small SQLite helpers shared by the side tables' code (search index, patient register, audit, stills, DICOM).
#pragma once

#include <sqlite3.h>

#include <string>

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

}  // namespace usws::records::sql
