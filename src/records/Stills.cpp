/*
 * Stores, reads, exports and checks the stills of an examination in a side table of the
 * examination file. encodeStill turns a QImage into JPEG or PNG bytes, and makeStill pairs them
 * with the size and grab time. storeStills then inserts them inside the caller's transaction,
 * numbered from 1. stillsOf, stillById and setStillOverlay read or edit rows through the Table's
 * statements, and each first checks that the table exists, so an older file yields no stills.
 * exportStills writes the stored bytes out as files, and checkStills reports the first damaged
 * row.
 */
#include "records/Stills.h"

#include <sqlite3.h>

#include <QBuffer>
#include <QImageWriter>

#include <cstdio>

#include "common/PrivateFile.h"
#include "common/Text.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace {

using sql::text;

// Quotes an identifier by doubling any inner double quote, so the table, index and trigger names
// can be spliced into SQL text.
std::string q(const std::string& name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }
const std::string S = q(kStillsTable);

// A function-local static, empty until a test sets it, so storeStills calls nothing in normal use.
std::function<void(int)>& stepHook() {
    static std::function<void(int)> h;
    return h;
}

// The IF NOT EXISTS clauses let ensureStillsTable rerun the whole script when only the trigger is
// missing. The index on (exam, seq) matches stillsOf's filter and order.
std::string tableSql() {
    return "CREATE TABLE IF NOT EXISTS " + S +
           " (id INTEGER PRIMARY KEY, exam INTEGER NOT NULL, seq INTEGER NOT NULL, taken TEXT NOT NULL DEFAULT '',"
           " format TEXT NOT NULL, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
           " data BLOB NOT NULL, overlay TEXT NOT NULL DEFAULT '', mm_per_px REAL NOT NULL DEFAULT 0);"
           "CREATE INDEX IF NOT EXISTS " + q(std::string(kStillsTable) + "_检查") + " ON " + S + "(exam, seq);"
           "CREATE TRIGGER IF NOT EXISTS " + q(std::string(kStillsTable) + "_删除") +
           " AFTER DELETE ON records BEGIN DELETE FROM " + S + " WHERE exam=old.rowid; END;";
}

// sqlite3_column_blob gives null for a zero-length or NULL value, which becomes an empty string.
std::string blob(sqlite3_stmt* s, int i) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s, i))) : std::string();
}

// SQLITE_TRANSIENT makes SQLite copy the text, so `v` need not outlive the step.
void bind(sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }

// Column positions follow kColumns; data is column 8 only when the SELECT appended ", data", so
// withData must match the query that produced the row.
Still readStill(sqlite3_stmt* st, bool withData) {
    Still s;
    s.id = sqlite3_column_int64(st, 0);
    s.seq = sqlite3_column_int(st, 1);
    s.taken = text(st, 2);
    s.format = text(st, 3);
    s.width = sqlite3_column_int(st, 4);
    s.height = sqlite3_column_int(st, 5);
    s.overlay = text(st, 6);
    s.mmPerPixel = sqlite3_column_double(st, 7);
    if (withData) s.data = blob(st, 8);
    return s;
}

const char* kColumns = "id, seq, taken, format, width, height, overlay, mm_per_px";

// Only the leading signature is compared: the two-byte JPEG start marker or the eight-byte PNG
// signature, with data longer than that. Any other format string fails.
bool looksEncoded(const std::string& format, const std::string& data) {
    if (format == "jpg") return data.size() > 4 && data.compare(0, 2, "\xFF\xD8") == 0;
    if (format == "png") return data.size() > 8 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    return false;
}

}  // namespace

// Only "1" selects PNG; every other stored value gives JPEG, and stillFormatSetting writes the
// same pair back.
StillFormat stillFormatFromSetting(const std::string& value) { return value == "1" ? StillFormat::Png : StillFormat::Jpeg; }
std::string stillFormatSetting(StillFormat f) { return f == StillFormat::Png ? "1" : ""; }

std::string encodeStill(const QImage& image, StillFormat format) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == StillFormat::Png ? "png" : "jpg");
    // PNG is lossless at every level: a light zlib level keeps four grabs well under a second
    // (the default level costs several times as much for a few per cent of size).
    writer.setQuality(format == StillFormat::Jpeg ? kStillJpegQuality : 80);
    // A grabbed frame has no alpha; a 24-bit picture keeps JPEG and PNG writers off their slow paths.
    const QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    // A failed write yields empty bytes, which looksEncoded later refuses in storeStills.
    if (!writer.write(rgb)) return {};
    return bytes.toStdString();
}

std::string stillFormatExtension(StillFormat format) { return format == StillFormat::Png ? "png" : "jpg"; }

// Width and height come from the caller's size, not from the bytes; id and seq stay 0 until
// stored.
Still makeStill(std::string encoded, QSize size, const QDateTime& taken, StillFormat format) {
    Still s;
    s.data = std::move(encoded);
    s.format = stillFormatExtension(format);
    s.width = size.width();
    s.height = size.height();
    s.taken = dateTimeToText(taken);
    return s;
}

Still makeStill(const QImage& image, const QDateTime& taken, StillFormat format) {
    return makeStill(encodeStill(image, format), image.size(), taken, format);
}

bool hasStillsTable(Table& t) { return sql::schemaHas(t.handle(), "table", kStillsTable); }

// Returns early only when both the table and the trigger exist.
bool ensureStillsTable(Table& t) {
    if (hasStillsTable(t) && sql::schemaHas(t.handle(), "trigger", std::string(kStillsTable) + "_删除")) return true;
    return sql::exec(t.handle(), tableSql());
}

void setStillStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }

bool storeStills(ExamDatabase& db, long long rowid, const std::vector<Still>& stills) {
    // An empty list succeeds even for a bad rowid, and it never creates the table.
    if (stills.empty()) return true;
    if (rowid <= 0) return false;
    Table& t = db.table();
    if (!ensureStillsTable(t)) return false;
    sqlite3_stmt* st = t.statement("INSERT INTO " + S +
                                   " (exam, seq, taken, format, width, height, data, overlay, mm_per_px)"
                                   " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    if (!st) return false;
    int n = 0;
    for (const Still& s : stills) {
        // A still that could not be encoded is not filed as an empty picture.
        if (!looksEncoded(s.format, s.data)) return false;
        // Reset and cleared bindings before each still mean no value of a previous use of the
        // statement carries over.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_int64(st, 1, rowid);
        // seq is the position in the vector (1, 2, …), whatever each Still's own seq holds.
        sqlite3_bind_int(st, 2, ++n);
        bind(st, 3, s.taken);
        bind(st, 4, s.format);
        sqlite3_bind_int(st, 5, s.width);
        sqlite3_bind_int(st, 6, s.height);
        // SQLITE_STATIC skips a copy of the picture; the bytes of the const `s` stay unchanged
        // through the step and reset that follow.
        sqlite3_bind_blob(st, 7, s.data.data(), int(s.data.size()), SQLITE_STATIC);
        bind(st, 8, s.overlay);
        sqlite3_bind_double(st, 9, s.mmPerPixel);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return false;
        if (stepHook()) stepHook()(n);
    }
    return true;
}

std::vector<Still> stillsOf(ExamDatabase& db, long long rowid, bool withData, bool* ok) {
    std::vector<Still> out;
    if (ok) *ok = true;
    Table& t = db.table();
    // A missing table means no stills with ok still true, unlike a statement or step failure.
    if (!hasStillsTable(t)) return out;
    sqlite3_stmt* st = t.statement(std::string("SELECT ") + kColumns + (withData ? ", data" : "") + " FROM " + S +
                                   " WHERE exam=?1 ORDER BY seq, id");
    if (!st) {
        if (ok) *ok = false;
        return out;
    }
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, rowid);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(readStill(st, withData));
    sqlite3_reset(st);
    // A scan that stops on an error drops the partial list, so a caller never takes it for the
    // full one.
    if (rc != SQLITE_DONE) {
        out.clear();
        if (ok) *ok = false;
    }
    return out;
}

// Gives a default Still (id 0, empty data) when the table, the statement or the row is missing.
Still stillById(ExamDatabase& db, long long id) {
    Table& t = db.table();
    if (!hasStillsTable(t)) return {};
    sqlite3_stmt* st = t.statement(std::string("SELECT ") + kColumns + ", data FROM " + S + " WHERE id=?1");
    if (!st) return {};
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, id);
    Still s;
    if (sqlite3_step(st) == SQLITE_ROW) s = readStill(st, true);
    sqlite3_reset(st);
    return s;
}

bool setStillOverlay(ExamDatabase& db, long long id, const std::string& overlay) {
    Table& t = db.table();
    if (!hasStillsTable(t)) return false;
    sqlite3_stmt* st = t.statement("UPDATE " + S + " SET overlay=?2 WHERE id=?1");
    if (!st) return false;
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, id);
    bind(st, 2, overlay);
    // Checking sqlite3_changes makes an UPDATE of a deleted id report false although the statement
    // itself succeeded.
    const bool ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(t.handle()) == 1;
    sqlite3_reset(st);
    return ok;
}

// For seq 3 taken "2024-03-05 09:07:05": digits are kept, the space becomes '-', so the name is
// "03-20240305-090705.jpg". An empty time gives "03-0.jpg". Any format other than "png" gets
// ".jpg".
std::string stillFileName(const Still& s) {
    char seq[16];
    std::snprintf(seq, sizeof seq, "%02d", s.seq);
    // "2024-03-05 09:07:05" → "20240305-090705"
    std::string stamp;
    for (char c : s.taken)
        if (c >= '0' && c <= '9') stamp += c;
        else if (c == ' ') stamp += '-';
    if (stamp.empty()) stamp = "0";
    const std::string ext = s.format == "png" ? "png" : "jpg";
    return std::string(seq) + "-" + stamp + "." + ext;
}

std::string markedStillFileName(const Still& s) {
    std::string name = stillFileName(s);
    // rfind finds the dot stillFileName always puts before the extension.
    return name.insert(name.rfind('.'), "-标注");
}

std::vector<std::string> exportStills(ExamDatabase& db, long long rowid, const std::string& folder, std::string* why,
                                      const BurnMarks& burn) {
    std::vector<std::string> written;
    bool ok = true;
    const std::vector<Still> stills = stillsOf(db, rowid, true, &ok);
    if (!ok) {
        if (why) *why = "无法读取该检查的图片，数据库文件可能已损坏";
        return {};
    }
    const std::string dir = folder.ends_with('/') ? folder : folder + "/";
    // A path is recorded only after its file is written; on failure `why` gets the path and the
    // reason.
    auto write = [&](const std::string& path, const std::string& bytes) {
        std::string reason;
        if (!writePrivateFileAtomically(path, bytes, &reason)) {
            if (why) *why = path + "：" + reason;
            return false;
        }
        written.push_back(path);
        return true;
    };
    for (const Still& s : stills) {
        // On a failed write the paths already written are returned, and those files stay in the
        // folder.
        if (!write(dir + stillFileName(s), s.data)) return written;
        // A marked copy needs a burn function and a non-empty overlay. A still that does not
        // decode, or whose re-encoding comes out empty, is skipped without an error.
        if (!burn || s.overlay.empty()) continue;
        QImage pixels;
        if (!pixels.loadFromData(reinterpret_cast<const uchar*>(s.data.data()), int(s.data.size()))) continue;
        const std::string marked =
            encodeStill(burn(pixels, s.overlay), s.format == "png" ? StillFormat::Png : StillFormat::Jpeg);
        if (!marked.empty() && !write(dir + markedStillFileName(s), marked)) return written;
    }
    return written;
}

std::string checkStills(Table& t) {
    if (!hasStillsTable(t)) return {};
    sqlite3* h = t.handle();
    if (!sql::schemaHas(h, "trigger", std::string(kStillsTable) + "_删除"))
        return "检查图片表缺少删除触发器（删除检查时图片不会随之删除）";
    // The default -1 stands for a failed count, which is reported as an unreadable table.
    const long long orphans = sql::scalar(h, "SELECT count(*) FROM " + S + " WHERE exam NOT IN (SELECT rowid FROM records)", -1);
    if (orphans != 0)
        return orphans < 0 ? "无法读取检查图片表" : "检查图片表中有" + std::to_string(orphans) + "张图片不属于任何检查记录";
    // Only the first bytes of each still are looked at: a whole decode of every still would cost
    // far more than the rest of the check.
    sql::Stmt stills(h, "SELECT id, exam, format, substr(data,1,8) FROM " + S + " ORDER BY id");
    if (!stills) return "无法读取检查图片表";
    sqlite3_stmt* st = stills.st;
    std::string problem;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const std::string format = text(st, 2);
        std::string head = blob(st, 3);
        // looksEncoded wants a few bytes past the signature; the head is all it needs to see here.
        head.append(8, '\0');
        if (!looksEncoded(format, head)) {
            problem = "检查图片（编号" + std::to_string(sqlite3_column_int64(st, 0)) + "）不是有效的" +
                      (format == "png" ? "PNG" : format == "jpg" ? "JPEG" : "图片（格式“" + format + "”未知）") + "数据";
            break;
        }
    }
    // A loop left by `break` ends with rc at SQLITE_ROW, so only a step error that ended the scan
    // is reported here.
    if (problem.empty() && rc != SQLITE_DONE && rc != SQLITE_ROW) problem = std::string("无法读完检查图片表：") + sqlite3_errstr(rc);
    return problem;
}

}  // namespace usws::records
