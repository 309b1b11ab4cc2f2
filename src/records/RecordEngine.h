#pragma once
// The record engine: typed single-table files on SQLite, addressed by alias (or path), with a current
// table and a row pointer per table. Every value reaches SQL as a bound parameter; field names come
// only from the schema and are checked against the table's columns before they are quoted into SQL.
//
// Files: one SQLite file per table, holding the table "records". Opened files use
// synchronous=FULL; an exclusive open holds the file lock from open to close, so a second process
// cannot open it. New files are created with mode 0600.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/Failure.h"
#include "records/Schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace usws::records {

// A field value. Integers and booleans are Int; texts, memos and date-times ("YYYY-MM-DD HH:MM:SS",
// empty for the blank date) are Text; byte strings are Bytes.
struct Value {
    struct Bytes {
        std::string data;
        bool operator==(const Bytes&) const = default;
    };
    std::variant<long long, std::string, Bytes> v{0LL};

    Value() = default;
    Value(long long i) : v(i) {}
    Value(int i) : v(static_cast<long long>(i)) {}
    Value(bool b) : v(b ? 1LL : 0LL) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(const char* s) : v(std::string(s)) {}
    static Value bytes(std::string data) { Value x; x.v = Bytes{std::move(data)}; return x; }

    long long toInt() const;        // texts: their leading decimal number
    std::string toText() const;     // integers in decimal; bytes as they are
    bool operator==(const Value&) const = default;
};

// One open table file.
class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& path() const { return path_; }
    bool exclusive() const { return exclusive_; }
    const std::vector<std::string>& fields() const { return fields_; }

    // --- row pointer (record numbers count from 1; 0 = no current row) ---
    int recordCount();  // -1 when the table cannot be read
    bool goToFirst();
    bool goTo(int n);
    int recordNumber() const { return pos_; }

    // --- fields of the current row; an unknown field or no current row reads as blank ---
    Value read(const std::string& field);
    Value read(int fieldNumber);  // 1-based, the table's column order
    // Texts longer than the field are cut to its width in GB18030 bytes.
    bool write(const std::string& field, const Value& value);
    bool write(int fieldNumber, const Value& value);

    bool addBlankRow();

    bool fieldExists(const std::string& name) const;
    bool renameField(const std::string& oldName, const std::string& newName);
    // Appends every row of `source`, matching fields by name without regard to the case of Latin
    // letters; fields the source lacks stay blank.
    bool appendFrom(Table& source);
    // Writes this table's structure and rows as a new file at path, replacing that file.
    bool copyTo(const std::string& path);

    // --- transactions: several writes as one; a crash leaves all or none of them ---
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const;
    // Runs fn inside one transaction (nested calls join the outer one). fn returning false, or
    // throwing, rolls everything back.
    bool transaction(const std::function<bool()>& fn);
    // The same for work that says why it failed; a failed begin or commit says SQLite's reason.
    Status atomically(const std::function<Status()>& fn);
    // Why the last statement failed. After a nested step rolled back, SQLite's own last error is the
    // rollback's ("no such savepoint" when the failure already ended the transaction): the failure
    // that caused the rollback is kept and given instead.
    Failure lastFailure() const;

    // The SQLite handle, for the examination database's indexed queries.
    sqlite3* handle() const { return db_; }
    // Cached prepared statement for sql (reset before it is handed out).
    sqlite3_stmt* statement(const std::string& sql);
    // The row pointer's knowledge of the table changed behind its back (rows added or removed by SQL).
    void invalidateRows();
    // A row was appended by SQL with this rowid (keeps the caches without a rescan).
    void noteAppended(long long rowid);
    // Record number of the row with this rowid (0 when none).
    int recordNumberOfRowid(long long rowid);
    long long currentRowid();
    // Reads the column list again (after a change of layout). A read error's SQLite code goes to
    // *stepError.
    bool load(int* stepError = nullptr);
    // Whether the file keeps pictures in the companion table, and the SQL expression that reads a
    // row's 图象 either way (for SELECT lists over "records").
    bool hasPictureTable() const { return pictureTable_; }
    std::string pictureExpr() const;
    // Creates the companion picture table and its trigger when missing.
    bool ensurePictureTable();

private:
    friend class RecordEngine;
    Table() = default;
    bool ensureRows();
    int columnIndex(const std::string& field) const;  // -1 when unknown
    std::string quoted(int column) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    bool exclusive_ = false;
    std::vector<std::string> fields_;
    std::vector<FieldType> types_;
    std::vector<int> widths_;
    std::vector<long long> rowids_;  // table order
    bool rowsValid_ = false;
    int count_ = -1;  // cached row count, -1 when unknown
    bool pictureTable_ = false;
    bool storePicture(long long rowid, const std::string& bytes);
    int pos_ = 0;
    std::map<std::string, sqlite3_stmt*> statements_;
    int txDepth_ = 0;
    std::optional<Failure> rollbackCause_;
    bool txFailed_ = false;
};

// Why an open failed. Unreadable: the file is there but may not be read (permissions). Damaged: an
// SQLite file whose pages SQLite itself finds broken.
enum class OpenError { None, Missing, Locked, NotADatabase, WrongLayout, Unreadable, Damaged };
// The OpenError a failure's code stands for (a read-only file or folder is Unreadable).
OpenError openErrorOf(FailureCode c);

// Named open tables and the current one.
class RecordEngine {
public:
    RecordEngine() = default;
    ~RecordEngine();

    // Writes a new empty table file (mode 0600), replacing a file of that name.
    static bool create(const std::string& path, const Schema& schema = examSchema());
    // Checks a file without opening it for use: SQLite, not truncated, a "records" table holding
    // the examination fields (old names 科别/住址 and a missing 地址标识 allowed). Nothing is written.
    // A file left with a hot journal is not judged by its header here: SQLite rolls the journal back
    // when it opens the file.
    static OpenError inspect(const std::string& path);
    // The same, with what was found wrong (the system's errno text, the header's fault) in *detail.
    static OpenError inspect(const std::string& path, std::string* detail);
    // A rollback journal to be played back (its first byte not zero, as SQLite tests it) or a
    // non-empty write-ahead log lies beside the file.
    static bool hasHotJournal(const std::string& path);

    // Opens the file under alias (its path when alias is empty) and makes it current. An exclusive
    // open takes the file lock at once and fails when another process holds it. A file that is not
    // an examination table (see inspect) fails, and is never written.
    bool open(const std::string& path, const std::string& alias = {}, bool exclusive = false,
              OpenError* why = nullptr);
    // The same, saying why it failed in SQLite's or the system's words.
    Status openFile(const std::string& path, const std::string& alias = {}, bool exclusive = false);
    void close(const std::string& name);
    void closeAll();
    bool setCurrent(const std::string& name);
    bool isOpen(const std::string& name) const;

    Table* current() const { return current_; }
    Table* table(const std::string& name) const;
    std::string currentName() const;

private:
    std::map<std::string, std::unique_ptr<Table>> tables_;
    Table* current_ = nullptr;
};

// The SQL type of a field type.
const char* sqlType(FieldType t);
// CREATE TABLE text for a schema (names quoted as identifiers).
std::string createTableSql(const Schema& schema, const std::string& table = kTableName);

}  // namespace usws::records
