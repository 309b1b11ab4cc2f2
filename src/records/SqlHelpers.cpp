#include "records/SqlHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace usws::records::sql {

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

bool schemaHas(sqlite3* db, const char* type, const std::string& name) {
    Stmt s(db, "SELECT 1 FROM sqlite_schema WHERE type=?1 AND name=?2");
    if (!s) return false;
    s.text(1, type);
    s.text(2, name);
    return s.step() == SQLITE_ROW;
}

long long scalar(sqlite3* db, const std::string& sql, long long fallback) {
    Stmt s(db, sql);
    if (!s || s.step() != SQLITE_ROW || sqlite3_column_type(s.st, 0) == SQLITE_NULL) return fallback;
    return sqlite3_column_int64(s.st, 0);
}

namespace {
// A journal that cannot be made beside a database that is there: SQLite's errno is that of its
// read-only retry (no such file), which would send the user looking for a missing file. The folder
// says why: no permission, or a read-only file system.
void blameTheFolder(Failure& f, const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(folder.c_str(), W_OK) == 0) return;
    const int err = errno;
    f.code = codeOfErrno(err);
    f.detail += std::string(" (folder ") + folder + ": " + std::strerror(err) + ")";
}
}  // namespace

Failure failure(sqlite3* db, int rc, const std::string& path) {
    Failure f;
    f.path = path;
    const int sys = db ? sqlite3_system_errno(db) : 0;
    const bool own = db && sqlite3_extended_errcode(db) == rc;
    f.detail = own ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (own && sys != 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_FULL))
        f.detail += std::string(" (") + std::strerror(sys) + ")";
    switch (rc & 0xff) {
    case SQLITE_FULL: f.code = FailureCode::DiskFull; break;
    case SQLITE_READONLY:
        // SQLite says "directory" when it was refused a journal in a folder it may not write to.
        f.code = rc == SQLITE_READONLY_DIRECTORY ? FailureCode::PermissionDenied : FailureCode::ReadOnly;
        break;
    case SQLITE_CORRUPT: f.code = FailureCode::Damaged; break;
    case SQLITE_NOTADB: f.code = FailureCode::NotADatabase; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: f.code = FailureCode::Locked; break;
    case SQLITE_PERM:
    case SQLITE_AUTH: f.code = FailureCode::PermissionDenied; break;
    case SQLITE_CANTOPEN:
        f.code = own && sys ? codeOfErrno(sys) : FailureCode::Missing;
        if (f.code == FailureCode::Missing) blameTheFolder(f, path);
        break;
    case SQLITE_IOERR: {
        const FailureCode c = own && sys ? codeOfErrno(sys) : FailureCode::Io;
        f.code = c == FailureCode::Failed || c == FailureCode::Missing ? FailureCode::Io : c;
        break;
    }
    default: f.code = FailureCode::Failed;
    }
    return f;
}

Failure lastFailure(sqlite3* db, const std::string& path) {
    return failure(db, db ? sqlite3_extended_errcode(db) : SQLITE_ERROR, path);
}

std::string text(sqlite3_stmt* st, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
}

void bindText(sqlite3_stmt* st, int parameter, const std::string& value) {
    sqlite3_bind_text(st, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

}  // namespace usws::records::sql
