#include "records/RecordEngine.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "records/PatientIndex.h"
#include "records/ScratchTable.h"
#include "records/SearchIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace {

std::string quoteIdent(const std::string& name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

unsigned be32(const unsigned char* p) {
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
}

FieldType typeFromDecl(const std::string& name, const std::string& decl) {
    for (const auto& f : examSchema())
        if (f.name == name) return f.type;
    std::string d = asciiLower(decl);
    if (d.find("int") != std::string::npos) return FieldType::Integer;
    if (d.find("blob") != std::string::npos) return FieldType::Bytes;
    return FieldType::Memo;
}

int widthOf(const std::string& name) {
    for (const auto& f : examSchema())
        if (f.name == name) return f.width;
    if (name == kOldDepartmentField) return 30;
    if (name == kOldAddressField) return 40;
    return 0;
}

void fsyncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string folderOf(const std::string& path) {
    auto p = std::filesystem::path(path).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

// Removes "<path><tag><pid>-<n>" files (and their journals) left by a killed run of the same operation
// whose process is gone; a live process's temporary file is its own.
void removeStaleSiblings(const std::string& path, const char* tag) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(path).filename().string() + tag;
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        const std::string pid = rest.substr(0, dash), tail = rest.substr(dash + 1);
        const std::string number = tail.size() > 8 && tail.ends_with("-journal") ? tail.substr(0, tail.size() - 8) : tail;
        auto digits = [](const std::string& t) { return !t.empty() && t.size() < 10 && std::all_of(t.begin(), t.end(), ::isdigit); };
        if (!digits(pid) || !digits(number)) continue;
        const pid_t owner = pid_t(std::stol(pid));
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlink(it->path().c_str());
    }
}

// A new empty file with mode 0600 next to `path`; returns its name.
std::string freshSibling(const std::string& path, const char* tag) {
    removeStaleSiblings(path, tag);
    for (int i = 0; i < 1000; ++i) {
        std::string tmp = path + tag + std::to_string(::getpid()) + "-" + std::to_string(i);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return tmp;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

void removeWithCompanions(const std::string& path) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
}

// Renames tmp over path and makes the rename durable (unless the file is a scratch one).
bool publish(const std::string& tmp, const std::string& path, bool durable = true) {
    if (durable) fsyncFile(tmp);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        removeWithCompanions(tmp);
        return false;
    }
    std::remove((path + "-journal").c_str());  // a stale journal must never be replayed into the new file
    if (durable) (void)syncFolderOf(path);
    return true;
}

Value columnValue(sqlite3_stmt* st, int i, FieldType t) {
    switch (t) {
    case FieldType::Integer:
    case FieldType::Boolean: return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
    case FieldType::Bytes: {
        auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return Value::bytes(p ? std::string(p, sqlite3_column_bytes(st, i)) : std::string());
    }
    default: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return Value(p ? std::string(p, sqlite3_column_bytes(st, i)) : std::string());
    }
    }
}

void bindValue(sqlite3_stmt* st, int i, const Value& v) {
    if (auto* n = std::get_if<long long>(&v.v)) sqlite3_bind_int64(st, i, *n);
    else if (auto* s = std::get_if<std::string>(&v.v)) sqlite3_bind_text(st, i, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else {
        const auto& b = std::get<Value::Bytes>(v.v).data;
        sqlite3_bind_blob(st, i, b.data(), int(b.size()), SQLITE_TRANSIENT);
    }
}

}  // namespace

// ---------------------------------------------------------------- Value

long long Value::toInt() const {
    if (auto* n = std::get_if<long long>(&v)) return *n;
    if (auto* s = std::get_if<std::string>(&v)) return parseLeadingInt(*s);
    return 0;
}

std::string Value::toText() const {
    if (auto* n = std::get_if<long long>(&v)) return std::to_string(*n);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::get<Bytes>(v).data;
}

const char* sqlType(FieldType t) {
    switch (t) {
    case FieldType::Integer:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Bytes: return "BLOB";
    default: return "TEXT";
    }
}

std::string createTableSql(const Schema& schema, const std::string& table) {
    std::string sql = "CREATE TABLE " + quoteIdent(table) + " (";
    for (std::size_t i = 0; i < schema.size(); ++i) {
        const auto& f = schema[i];
        if (i) sql += ", ";
        sql += quoteIdent(f.name) + " " + sqlType(f.type) + " NOT NULL DEFAULT ";
        sql += f.type == FieldType::Integer || f.type == FieldType::Boolean ? "0" : f.type == FieldType::Bytes ? "x''" : "''";
    }
    sql += ")";
    return sql;
}

// ---------------------------------------------------------------- Table

Table::~Table() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    if (db_) sqlite3_close_v2(db_);
}

sqlite3_stmt* Table::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    statements_.emplace(sql, st);
    return st;
}

bool Table::load(int* stepError) {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
    fields_.clear();
    types_.clear();
    widths_.clear();
    int rc;
    {
        sql::Stmt st(db_, "PRAGMA table_info(\"records\")");
        if (!st) {
            if (stepError) *stepError = sqlite3_extended_errcode(db_);
            return false;
        }
        while ((rc = st.step()) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.st, 1));
            auto* d = reinterpret_cast<const char*>(sqlite3_column_text(st.st, 2));
            fields_.push_back(name);
            types_.push_back(typeFromDecl(name, d ? d : ""));
            widths_.push_back(widthOf(name));
        }
    }
    if (rc != SQLITE_DONE && stepError) *stepError = rc;
    pictureTable_ = sql::schemaHas(db_, "table", kPictureTable) && columnIndex(fieldName(col::Picture)) >= 0;
    return rc == SQLITE_DONE && !fields_.empty();
}

namespace {
std::string pictureTableSql() {
    return std::string("CREATE TABLE IF NOT EXISTS ") + quoteIdent(kPictureTable) + " (id INTEGER PRIMARY KEY, data BLOB NOT NULL);"
           "CREATE TRIGGER IF NOT EXISTS " + quoteIdent(std::string(kPictureTable) + "_删除") +
           " AFTER DELETE ON records BEGIN DELETE FROM " + quoteIdent(kPictureTable) + " WHERE id=old.rowid; END;";
}
}  // namespace

std::string Table::pictureExpr() const {
    const std::string column = quoteIdent(fieldName(col::Picture));
    if (!pictureTable_) return column;
    return "COALESCE((SELECT data FROM " + quoteIdent(kPictureTable) + " WHERE id=records.rowid)," + column + ")";
}

bool Table::ensurePictureTable() {
    if (pictureTable_) return true;
    if (columnIndex(fieldName(col::Picture)) < 0) return false;
    bool ok = exec(db_, pictureTableSql().c_str());
    load();
    return ok && pictureTable_;
}

bool Table::storePicture(long long rowid, const std::string& bytes) {
    sqlite3_stmt* st = statement(bytes.empty() ? "DELETE FROM " + quoteIdent(kPictureTable) + " WHERE id=?1"
                                               : "INSERT OR REPLACE INTO " + quoteIdent(kPictureTable) + " (id,data) VALUES (?1,?2)");
    if (!st) return false;
    sqlite3_bind_int64(st, 1, rowid);
    if (!bytes.empty()) sqlite3_bind_blob(st, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

int Table::columnIndex(const std::string& field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field) return int(i);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsIgnoreAsciiCase(fields_[i], field)) return int(i);
    return -1;
}

std::string Table::quoted(int column) const { return quoteIdent(fields_[column]); }

void Table::invalidateRows() {
    rowsValid_ = false;
    rowids_.clear();
    count_ = -1;
}

void Table::noteAppended(long long rowid) {
    if (rowsValid_) {
        if (rowids_.empty() || rowid > rowids_.back()) rowids_.push_back(rowid);
        else invalidateRows();
    }
    if (count_ >= 0) ++count_;
}

bool Table::ensureRows() {
    if (rowsValid_) return true;
    rowids_.clear();
    sqlite3_stmt* st = statement("SELECT rowid FROM records");
    if (!st) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) rowids_.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        rowids_.clear();
        return false;
    }
    std::sort(rowids_.begin(), rowids_.end());
    rowsValid_ = true;
    count_ = int(rowids_.size());
    if (pos_ > int(rowids_.size())) pos_ = int(rowids_.size());
    return true;
}

int Table::recordNumberOfRowid(long long rowid) {
    if (!ensureRows()) return 0;
    auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rowid);
    if (it == rowids_.end() || *it != rowid) return 0;
    return int(it - rowids_.begin()) + 1;
}

long long Table::currentRowid() {
    if (!ensureRows() || pos_ < 1 || pos_ > int(rowids_.size())) return 0;
    return rowids_[pos_ - 1];
}

int Table::recordCount() {
    if (rowsValid_) return int(rowids_.size());
    if (count_ >= 0) return count_;
    sqlite3_stmt* st = statement("SELECT count(*) FROM records");
    if (!st) return -1;
    if (sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_reset(st);
        return -1;
    }
    count_ = sqlite3_column_int(st, 0);
    sqlite3_reset(st);
    return count_;
}

bool Table::goToFirst() { return goTo(1); }

bool Table::goTo(int n) {
    if (!ensureRows() || n < 1 || n > int(rowids_.size())) return false;
    pos_ = n;
    return true;
}

Value Table::read(const std::string& field) { return read(columnIndex(field) + 1); }

Value Table::read(int fieldNumber) {
    int c = fieldNumber - 1;
    if (c < 0 || c >= int(fields_.size())) return Value(std::string());
    FieldType t = types_[c];
    Value blank = t == FieldType::Integer || t == FieldType::Boolean ? Value(0LL)
                  : t == FieldType::Bytes                           ? Value::bytes({})
                                                                    : Value(std::string());
    long long rid = currentRowid();
    if (!rid) return blank;
    const bool picture = pictureTable_ && fields_[c] == fieldName(col::Picture);
    sqlite3_stmt* st = statement("SELECT " + (picture ? pictureExpr() : quoted(c)) + " FROM records WHERE rowid=?1");
    if (!st) return blank;
    sqlite3_bind_int64(st, 1, rid);
    Value v = blank;
    if (sqlite3_step(st) == SQLITE_ROW) v = columnValue(st, 0, t);
    sqlite3_reset(st);
    return v;
}

bool Table::write(const std::string& field, const Value& value) { return write(columnIndex(field) + 1, value); }

bool Table::write(int fieldNumber, const Value& value) {
    int c = fieldNumber - 1;
    if (c < 0 || c >= int(fields_.size())) return false;
    long long rid = currentRowid();
    if (!rid) return false;
    Value v;
    switch (types_[c]) {
    case FieldType::Integer: v = Value(value.toInt()); break;
    case FieldType::Boolean: v = Value(value.toInt() != 0 ? 1LL : 0LL); break;
    case FieldType::Bytes: v = Value::bytes(value.toText()); break;
    default: {
        std::string s = value.toText();
        if (widths_[c] > 0) s = gbPrefix(s, std::size_t(widths_[c]));
        v = Value(std::move(s));
    }
    }
    if (pictureTable_ && fields_[c] == fieldName(col::Picture)) return storePicture(rid, v.toText());
    sqlite3_stmt* st = statement("UPDATE records SET " + quoted(c) + "=?1 WHERE rowid=?2");
    if (!st) return false;
    bindValue(st, 1, v);
    sqlite3_bind_int64(st, 2, rid);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

bool Table::addBlankRow() {
    sqlite3_stmt* st = statement("INSERT INTO records DEFAULT VALUES");
    if (!st) return false;
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    if (!ok) return false;
    long long rid = sqlite3_last_insert_rowid(db_);
    noteAppended(rid);
    ensureRows();
    pos_ = recordNumberOfRowid(rid);
    return true;
}

bool Table::fieldExists(const std::string& name) const {
    for (const auto& f : fields_)
        if (f == name) return true;
    return false;
}

bool Table::renameField(const std::string& oldName, const std::string& newName) {
    if (!fieldExists(oldName) || fieldExists(newName) || newName.empty() || gbLength(newName) > 16) return false;
    std::string sql = "ALTER TABLE records RENAME COLUMN " + quoteIdent(oldName) + " TO " + quoteIdent(newName);
    bool ok = exec(db_, sql.c_str());
    load();
    return ok;
}

bool Table::appendFrom(Table& source) {
    // Destination column -> source column, by name without regard to the case of Latin letters.
    std::vector<std::pair<int, int>> map;
    for (std::size_t d = 0; d < fields_.size(); ++d) {
        int s = source.columnIndex(fields_[d]);
        if (s < 0) continue;
        bool destBytes = types_[d] == FieldType::Bytes, srcBytes = source.types_[s] == FieldType::Bytes;
        if (destBytes != srcBytes) continue;  // a picture never goes into a text field or back
        map.emplace_back(int(d), s);
    }
    if (map.empty()) return true;
    std::string cols, vals, srcCols;
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (i) cols += ",", vals += ",", srcCols += ",";
        cols += quoted(map[i].first);
        vals += "?" + std::to_string(i + 1);
        srcCols += source.types_[map[i].second] == FieldType::Bytes && source.fields_[map[i].second] == fieldName(col::Picture)
                       ? source.pictureExpr()
                       : source.quoted(map[i].second);
    }
    sql::Stmt select(source.db_, "SELECT " + srcCols + " FROM records ORDER BY rowid");
    if (!select) return false;
    sqlite3_stmt* from = select.st;
    bool ok = transaction([&] {
        sqlite3_stmt* ins = statement("INSERT INTO records (" + cols + ") VALUES (" + vals + ")");
        if (!ins) return false;
        int rc;
        std::string picture;
        while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
            sqlite3_reset(ins);
            for (std::size_t i = 0; i < map.size(); ++i) {
                int d = map[i].first;
                int t = sqlite3_column_type(from, int(i));
                FieldType ft = types_[d];
                if (t == SQLITE_NULL) {
                    if (ft == FieldType::Integer || ft == FieldType::Boolean) sqlite3_bind_int64(ins, int(i) + 1, 0);
                    else if (ft == FieldType::Bytes) sqlite3_bind_zeroblob(ins, int(i) + 1, 0);
                    else sqlite3_bind_text(ins, int(i) + 1, "", 0, SQLITE_STATIC);
                } else if ((ft == FieldType::Text) && widths_[d] > 0) {
                    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(from, int(i)));
                    std::string s = gbPrefix(std::string(p ? p : "", sqlite3_column_bytes(from, int(i))), widths_[d]);
                    sqlite3_bind_text(ins, int(i) + 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
                } else if (pictureTable_ && fields_[d] == fieldName(col::Picture)) {
                    sqlite3_bind_zeroblob(ins, int(i) + 1, 0);
                    auto* p = static_cast<const char*>(sqlite3_column_blob(from, int(i)));
                    picture.assign(p ? p : "", p ? std::size_t(sqlite3_column_bytes(from, int(i))) : 0);
                } else {
                    sqlite3_bind_value(ins, int(i) + 1, sqlite3_column_value(from, int(i)));
                }
            }
            if (sqlite3_step(ins) != SQLITE_DONE) return false;
            if (!picture.empty() && !storePicture(sqlite3_last_insert_rowid(db_), picture)) return false;
            picture.clear();
        }
        sqlite3_reset(ins);
        return rc == SQLITE_DONE;
    });
    invalidateRows();
    return ok;
}

bool Table::copyTo(const std::string& path) {
    if (inTransaction()) return false;
    std::string tmp = freshSibling(path, ".copy-");
    if (tmp.empty()) return false;
    bool ok;
    {
        sql::Stmt vacuum(db_, "VACUUM INTO ?1");
        if (vacuum) vacuum.text(1, tmp);
        ok = vacuum && vacuum.step() == SQLITE_DONE;
    }
    if (!ok) {
        removeWithCompanions(tmp);
        return false;
    }
    return publish(tmp, path);
}

bool Table::inTransaction() const { return txDepth_ > 0; }

bool Table::begin() {
    if (txDepth_ == 0) rollbackCause_.reset();
    std::string sql = "SAVEPOINT tx" + std::to_string(txDepth_);
    if (!exec(db_, sql.c_str())) return false;
    ++txDepth_;
    return true;
}

bool Table::commit() {
    if (txDepth_ == 0) return false;
    --txDepth_;
    std::string sql = "RELEASE tx" + std::to_string(txDepth_);
    if (exec(db_, sql.c_str())) return true;
    ++txDepth_;
    rollback();
    return false;
}

void Table::rollback() {
    if (txDepth_ == 0) return;
    if (const int rc = sqlite3_extended_errcode(db_); !rollbackCause_ && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        rollbackCause_ = sql::failure(db_, rc, path_);
    --txDepth_;
    std::string n = "tx" + std::to_string(txDepth_);
    exec(db_, ("ROLLBACK TO " + n).c_str());
    exec(db_, ("RELEASE " + n).c_str());
    invalidateRows();
}

Failure Table::lastFailure() const { return rollbackCause_ ? *rollbackCause_ : sql::lastFailure(db_, path_); }

Status Table::atomically(const std::function<Status()>& fn) {
    if (!begin()) return sql::lastFailure(db_, path_);
    Status s;
    try {
        s = fn();
    } catch (...) {
        rollback();
        throw;
    }
    if (!s) {
        rollback();
        return s;
    }
    if (txDepth_ == 0) return {};
    const std::string release = "RELEASE tx" + std::to_string(txDepth_ - 1);
    if (const int rc = sqlite3_exec(db_, release.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        Failure f = sql::failure(db_, rc, path_);
        rollback();
        return f;
    }
    --txDepth_;
    return {};
}

bool Table::transaction(const std::function<bool()>& fn) {
    if (!begin()) return false;
    bool ok = false;
    try {
        ok = fn();
    } catch (...) {
        rollback();
        throw;
    }
    if (!ok) {
        rollback();
        return false;
    }
    return commit();
}

// ---------------------------------------------------------------- RecordEngine

RecordEngine::~RecordEngine() { closeAll(); }

namespace {
bool createFile(const std::string& path, const Schema& schema, bool durable);
}  // namespace

bool RecordEngine::create(const std::string& path, const Schema& schema) { return createFile(path, schema, true); }

// The scratch table lives for one run and is removed at exit: after a crash it is made again, so
// its creation need not wait for the disk (six syncs, a good part of a start).
bool createScratchTable(const std::string& path) { return createFile(path, examSchema(), false); }

namespace {

bool createFile(const std::string& path, const Schema& schema, bool durable) {
    if (path.empty()) return false;
    std::string tmp = freshSibling(path, ".new-");
    if (tmp.empty()) return false;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) registerSearchFunctions(db);
    ok = ok && exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF") && exec(db, "BEGIN");
    ok = ok && exec(db, createTableSql(schema).c_str());
    bool hasIndex = false, hasParent = false;
    for (const auto& f : schema) {
        hasIndex |= f.name == fieldName(col::ItemIndex);
        hasParent |= f.name == fieldName(col::ParentIndex);
    }
    if (hasIndex) ok = ok && exec(db, "CREATE INDEX \"records_项目索引\" ON records(\"项目索引\")");
    if (hasParent) ok = ok && exec(db, "CREATE INDEX \"records_父项索引\" ON records(\"父项索引\",\"项目索引\")");
    bool hasPicture = false;
    for (const auto& f : schema) hasPicture |= f.name == fieldName(col::Picture) && f.type == FieldType::Bytes;
    if (hasPicture) ok = ok && exec(db, pictureTableSql().c_str());
    bool searchable = true;
    for (int n : searchedFields())
        searchable &= std::any_of(schema.begin(), schema.end(), [&](const FieldDef& f) { return f.name == fieldName(n); });
    if (searchable) ok = ok && exec(db, searchIndexSchemaSql().c_str());
    // A new file's patient register is complete (empty) from the start.
    if (searchable) ok = ok && exec(db, patientIndexSchemaSql().c_str());
    ok = ok && exec(db, "COMMIT");
    sqlite3_close_v2(db);
    if (!ok) {
        removeWithCompanions(tmp);
        return false;
    }
    return publish(tmp, path, durable);
}

}  // namespace

OpenError RecordEngine::inspect(const std::string& path) { return inspect(path, nullptr); }

OpenError RecordEngine::inspect(const std::string& path, std::string* detail) {
    auto say = [&](OpenError e, std::string why) {
        if (detail) *detail = std::move(why);
        return e;
    };
    if (path.empty()) return say(OpenError::Missing, "no file name");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return say(err == EACCES || err == EPERM ? OpenError::Unreadable : OpenError::Missing, std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return say(OpenError::Missing, "not a regular file");
    }
    const auto size = std::uintmax_t(st.st_size);
    unsigned char h[100];
    const bool headerRead = size >= 512 && ::pread(fd, h, sizeof h, 0) == ssize_t(sizeof h);
    ::close(fd);
    // A commit cut short by a crash or power cut leaves a hot journal beside the file, and until SQLite
    // has rolled it back the header may promise pages the file does not have yet. Recovery is SQLite's
    // job: our own header checks are only for a file with no journal.
    if (hasHotJournal(path)) return OpenError::None;
    if (!headerRead) return say(OpenError::NotADatabase, "shorter than an SQLite header and first page");
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return say(OpenError::NotADatabase, "no SQLite header");
    unsigned pageSize = (unsigned(h[16]) << 8) | h[17];
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1))) return say(OpenError::NotADatabase, "invalid page size in the header");
    // The header's page count is trusted by SQLite when its change counter matches; a file shorter than
    // that was cut off. Either way it was a database, and is a damaged one now.
    if (be32(h + 24) == be32(h + 92) && be32(h + 28) != 0 && std::uintmax_t(be32(h + 28)) * pageSize > size)
        return say(OpenError::Damaged, "file shorter than the page count in its header");
    if (size % pageSize) return say(OpenError::Damaged, "file size not a multiple of the page size");
    return OpenError::None;
}

bool RecordEngine::hasHotJournal(const std::string& path) {
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return true;
    // SQLite's own test: a journal whose first byte is not zero is to be played back.
    int fd = ::open((path + "-journal").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char first = 0;
    const bool hot = ::read(fd, &first, 1) == 1 && first != 0;
    ::close(fd);
    return hot;
}

namespace {
// What stopped an open once SQLite had the file: a failed read of its first pages is a damaged file
// unless the system said why (no permission, a read-only disk); anything SQLite could not place is
// not a database of ours.
Failure openFailure(sqlite3* db, int rc, const std::string& path) {
    Failure f = sql::failure(db, rc, path);
    if (f.code == FailureCode::Io) f.code = FailureCode::Damaged;
    if ((rc & 0xff) == SQLITE_CANTOPEN && f.code == FailureCode::Missing) f.code = FailureCode::PermissionDenied;
    if (f.code == FailureCode::Failed || f.code == FailureCode::Missing) f.code = FailureCode::NotADatabase;
    return f;
}

// The examination fields every acceptable table holds; 送检科室/地址 may carry their old names and
// 地址标识 may be missing (old layouts, upgraded at login).
bool acceptableLayout(const Table& t) {
    for (const auto& f : examSchema()) {
        if (f.name == "地址标识") continue;
        if (f.name == "送检科室" && t.fieldExists(kOldDepartmentField)) continue;
        if (f.name == "地址" && t.fieldExists(kOldAddressField)) continue;
        if (!t.fieldExists(f.name)) return false;
    }
    return true;
}
}  // namespace

OpenError openErrorOf(FailureCode c) {
    switch (c) {
    case FailureCode::Missing: return OpenError::Missing;
    case FailureCode::Locked: return OpenError::Locked;
    case FailureCode::WrongLayout:
    case FailureCode::OldLayout: return OpenError::WrongLayout;
    case FailureCode::PermissionDenied:
    case FailureCode::ReadOnly: return OpenError::Unreadable;
    case FailureCode::Damaged:
    case FailureCode::Io: return OpenError::Damaged;
    default: return OpenError::NotADatabase;
    }
}

namespace {
FailureCode failureCodeOf(OpenError e) {
    switch (e) {
    case OpenError::Missing: return FailureCode::Missing;
    case OpenError::Locked: return FailureCode::Locked;
    case OpenError::NotADatabase: return FailureCode::NotADatabase;
    case OpenError::WrongLayout: return FailureCode::WrongLayout;
    case OpenError::Unreadable: return FailureCode::PermissionDenied;
    case OpenError::Damaged: return FailureCode::Damaged;
    case OpenError::None: break;
    }
    return FailureCode::Failed;
}
}  // namespace

bool RecordEngine::open(const std::string& path, const std::string& alias, bool exclusive, OpenError* why) {
    const Status s = openFile(path, alias, exclusive);
    if (why) *why = s ? OpenError::None : openErrorOf(s.failure().code);
    return s.ok();
}

Status RecordEngine::openFile(const std::string& path, const std::string& alias, bool exclusive) {
    auto fail = [&](FailureCode code, std::string detail) { return Status(Failure{code, path, std::move(detail)}); };
    std::string name = alias.empty() ? path : alias;
    if (tables_.count(name)) close(name);
    std::string detail;
    if (const OpenError e = inspect(path, &detail); e != OpenError::None) return fail(failureCodeOf(e), detail);

    const std::string journal = path + "-journal";
    if (::access(journal.c_str(), F_OK) == 0) {
        // Recovery in SQLite's normal locking mode, holding the file alone: a hot journal is rolled back
        // and deleted. A journal left that is not hot (its header zeroed by a writer killed before its
        // commit, or emptied by an exclusive-mode connection) is no one's: it goes too.
        sqlite3* recover = nullptr;
        if (sqlite3_open_v2(path.c_str(), &recover, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(recover, 0);
            if (exec(recover, "BEGIN EXCLUSIVE") && exec(recover, "SELECT count(*) FROM sqlite_schema")) {
                if (!hasHotJournal(path)) {
                    struct stat st {};
                    if (::lstat(journal.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(journal.c_str());
                }
                exec(recover, "COMMIT");
            }
        }
        sqlite3_close_v2(recover);
    }
    std::unique_ptr<Table> t(new Table);
    t->path_ = path;
    t->exclusive_ = exclusive;
    if (const int rc = sqlite3_open_v2(path.c_str(), &t->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr); rc != SQLITE_OK) {
        Failure f = sql::failure(t->db_, rc, path);
        if (f.code == FailureCode::Failed) f.code = FailureCode::Missing;
        return f;
    }
    sqlite3_extended_result_codes(t->db_, 1);
    registerSearchFunctions(t->db_);
    sqlite3_busy_timeout(t->db_, 0);
    exec(t->db_, "PRAGMA synchronous=FULL");
    // A deletion renumbers up to every row after it in one transaction: a cache that holds those pages
    // keeps SQLite from spilling and rereading them midway.
    exec(t->db_, "PRAGMA cache_size=-131072");
    if (exclusive) exec(t->db_, "PRAGMA locking_mode=EXCLUSIVE");
    // Take the lock now: a second process must fail here, not midway through its work.
    int rc = sqlite3_exec(t->db_, exclusive ? "BEGIN EXCLUSIVE" : "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return openFailure(t->db_, rc, path);
    // The first read rolls back a hot journal left by a crash.
    rc = sqlite3_exec(t->db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Failure f = openFailure(t->db_, rc, path);
        exec(t->db_, "ROLLBACK");
        return f;
    }
    int loadRc = SQLITE_OK;
    bool loaded = t->load(&loadRc);
    exec(t->db_, "COMMIT");
    if (!loaded && loadRc != SQLITE_OK && loadRc != SQLITE_DONE) return openFailure(t->db_, loadRc, path);
    if (!loaded || !acceptableLayout(*t)) return fail(FailureCode::WrongLayout, "no examination table \"records\" with the examination fields");
    t->pos_ = t->recordCount() > 0 ? 1 : 0;
    Table* raw = t.get();
    tables_[name] = std::move(t);
    current_ = raw;
    return {};
}

void RecordEngine::close(const std::string& name) {
    auto it = tables_.find(name);
    if (it == tables_.end()) return;
    if (current_ == it->second.get()) current_ = nullptr;
    tables_.erase(it);
}

void RecordEngine::closeAll() {
    current_ = nullptr;
    tables_.clear();
}

bool RecordEngine::setCurrent(const std::string& name) {
    auto it = tables_.find(name);
    if (it == tables_.end()) return false;
    current_ = it->second.get();
    return true;
}

bool RecordEngine::isOpen(const std::string& name) const { return tables_.count(name) > 0; }

Table* RecordEngine::table(const std::string& name) const {
    auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : it->second.get();
}

std::string RecordEngine::currentName() const {
    for (const auto& [n, t] : tables_)
        if (t.get() == current_) return n;
    return {};
}

}  // namespace usws::records
