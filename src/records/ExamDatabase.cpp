#include "records/ExamDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <algorithm>
#include <unordered_map>

#include "common/Text.h"
#include "records/Deletion.h"
#include "records/Audit.h"
#include "records/Filing.h"
#include "records/SearchIndex.h"

namespace usws::records {
namespace {

const char* kAllColumns =
    "\"项目编号\",\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"展开项目\",\"项目名称\",\"姓名\",\"性别\","
    "\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"描述\",\"诊断\",\"备注\",\"送检医师\",\"检查医师\",\"时间\"";

std::string text(sqlite3_stmt* st, int i) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, sqlite3_column_bytes(st, i)) : std::string();
}

// Into a string that may already hold room: a reader that reuses one record allocates nothing.
void assignText(std::string& to, sqlite3_stmt* st, int i) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    if (p) to.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    else to.clear();
}

std::function<void(int)>& deleteHook() {
    static std::function<void(int)> h;
    return h;
}

std::function<void(int)>& fileHook() {
    static std::function<void(int)> h;
    return h;
}

std::string cut(const std::string& s, int col) { return gbPrefix(s, std::size_t(examSchema()[col - 1].width)); }

// Plain substring test; the needle is already lower case when ignoreCase.
bool contains(std::string_view hay, std::string_view needle, bool ignoreCase) {
    if (needle.empty()) return true;
    if (!ignoreCase) return hay.find(needle) != std::string_view::npos;
    if (hay.size() < needle.size()) return false;
    const char first = needle[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - 32) : first;
    for (std::size_t i = 0, end = hay.size() - needle.size(); i <= end; ++i) {
        char c = hay[i];
        if (c != first && c != firstUpper) continue;
        std::size_t k = 1;
        for (; k < needle.size(); ++k) {
            char h = hay[i + k];
            if (h >= 'A' && h <= 'Z') h = char(h + 32);
            if (h != needle[k]) break;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// The keyword form of a stored date-time text "YYYY-MM-DD HH:MM:SS" written into buf (at least 64
// bytes) without going through QDateTime: the search does this for every row. Returns its length.
std::size_t keywordDateText(std::string_view t, char* buf) {
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n && i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() != 19) {
        std::string s = dateTimeKeywordText(dateTimeFromText(std::string(t)));
        std::size_t n = std::min<std::size_t>(s.size(), 63);
        std::memcpy(buf, s.data(), n);
        return n;
    }
    int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
    int n = std::snprintf(buf, 64, "%d年%d月%d日", y, mo, d);
    if (h || mi || se) {
        n += std::snprintf(buf + n, 64 - std::size_t(n), "%d时", h);
        if (mi || se) n += std::snprintf(buf + n, 64 - std::size_t(n), "%d分", mi);
        if (se) n += std::snprintf(buf + n, 64 - std::size_t(n), "%d秒", se);
    }
    return std::size_t(n);
}

}  // namespace

std::string dateTimeToText(const QDateTime& t) {
    if (!t.isValid()) return {};
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

QDateTime dateTimeFromText(const std::string& s) {
    if (s.empty()) return {};
    QDateTime t = QDateTime::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(s), Qt::ISODate);
    return t;
}

std::optional<StoredTime> storedTimeFromText(std::string_view s) {
    // What this system writes: "YYYY-MM-DD HH:MM:SS". Anything else goes through the full parser.
    auto digits = [&](std::size_t at, std::size_t n, int& v) {
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    StoredTime t;
    if (s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':' &&
        digits(0, 4, t.year) && digits(5, 2, t.month) && digits(8, 2, t.day) && digits(11, 2, t.hour) &&
        digits(14, 2, t.minute) && digits(17, 2, t.second) && QDate::isValid(t.year, t.month, t.day) &&
        QTime::isValid(t.hour, t.minute, t.second))
        return t;
    // Rare forms ("24:00:00" is the next day's midnight to the parser) take the parser's word.
    if (s.empty()) return std::nullopt;
    const QDateTime q = dateTimeFromText(std::string(s));
    if (!q.isValid()) return std::nullopt;
    return StoredTime{q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                      q.time().second()};
}

std::string storedDateText(const QDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string dateTimeKeywordText(const QDateTime& t) {
    if (!t.isValid()) return {};
    QDate d = t.date();
    QTime tm = t.time();
    std::string s = std::to_string(d.year()) + "年" + std::to_string(d.month()) + "月" + std::to_string(d.day()) + "日";
    if (tm.hour() || tm.minute() || tm.second()) {
        s += std::to_string(tm.hour()) + "时";
        if (tm.minute() || tm.second()) s += std::to_string(tm.minute()) + "分";
        if (tm.second()) s += std::to_string(tm.second()) + "秒";
    }
    return s;
}

std::string yearFolderName(const QDate& d) { return std::to_string(d.year()) + "年"; }
std::string monthFolderName(const QDate& d) { return std::to_string(d.month()) + "月"; }

bool SearchCriteria::empty() const {
    return removeSpaces(name).empty() && removeSpaces(referrer).empty() && removeSpaces(examiner).empty() &&
           removeSpaces(keyword).empty();
}

void ExamDatabase::setDeleteStepHook(std::function<void(int)> hook) { deleteHook() = std::move(hook); }
void ExamDatabase::setFileStepHook(std::function<void(int)> hook) { fileHook() = std::move(hook); }

ExamDatabase::ExamDatabase(Table& table) : t_(table) {}

bool ExamDatabase::ensureIndexes() {
    sqlite3* db = t_.handle();
    auto has = [&](const char* name) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type='index' AND name=?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        return found;
    };
    bool ok = true;
    if (!has("records_项目索引"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_项目索引\" ON records(\"项目索引\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!has("records_父项索引"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_父项索引\" ON records(\"父项索引\",\"项目索引\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok &= t_.ensurePictureTable();
    if (!has("records_项目编号"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_项目编号\" ON records(\"项目编号\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The export selects a date range's rows through this one.
    if (!has("records_时间"))
        ok &= sqlite3_exec(db, "CREATE INDEX \"records_时间\" ON records(\"时间\")", nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok;
}

int ExamDatabase::rowCount() {
    const int n = t_.recordCount();
    if (n < 0 && noteStep(sqlite3_extended_errcode(t_.handle()))) noteStep(SQLITE_ERROR);
    return n;
}

ExamRecord ExamDatabase::readRecord(sqlite3_stmt* s, bool withPicture, bool withTime) {
    ExamRecord r;
    r.itemNumber = sqlite3_column_int(s, 0);
    r.index = sqlite3_column_int(s, 1);
    r.parent = sqlite3_column_int(s, 2);
    r.image = sqlite3_column_int(s, 3);
    r.selectedImage = sqlite3_column_int(s, 4);
    r.expanded = sqlite3_column_int(s, 5) != 0;
    r.itemName = text(s, 6);
    r.name = text(s, 7);
    r.sex = sqlite3_column_int(s, 8);
    r.ageUnit = sqlite3_column_int(s, 9);
    r.age = text(s, 10);
    r.addressKind = sqlite3_column_int(s, 11);
    r.address = text(s, 12);
    r.department = text(s, 13);
    r.findings = text(s, 14);
    r.impression = text(s, 15);
    r.remark = text(s, 16);
    r.referrer = text(s, 17);
    r.examiner = text(s, 18);
    r.timeText = text(s, 19);
    if (withTime) r.time = dateTimeFromText(r.timeText);
    if (withPicture && sqlite3_column_count(s) > 20) {
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, 20));
        if (p) r.picture.assign(p, std::size_t(sqlite3_column_bytes(s, 20)));
    }
    return r;
}

std::optional<ExamRecord> ExamDatabase::row(int index, bool withPicture) {
    const std::string with = std::string("SELECT ") + kAllColumns + "," + t_.pictureExpr() + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1";
    static const std::string without = std::string("SELECT ") + kAllColumns + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1";
    sqlite3_stmt* s = t_.statement(withPicture ? with : without);
    if (!s) return std::nullopt;
    sqlite3_bind_int(s, 1, index);
    std::optional<ExamRecord> r;
    // A damaged page is told apart from a row that is not there (readError()).
    if (const int rc = sqlite3_step(s); rc == SQLITE_ROW) r = readRecord(s, withPicture);
    else noteStep(rc);
    sqlite3_reset(s);
    return r;
}

std::optional<ExamRecord> ExamDatabase::lastRow(bool withPicture) {
    const std::string with = std::string("SELECT ") + kAllColumns + "," + t_.pictureExpr() + " FROM records ORDER BY rowid DESC LIMIT 1";
    static const std::string without = std::string("SELECT ") + kAllColumns + " FROM records ORDER BY rowid DESC LIMIT 1";
    sqlite3_stmt* s = t_.statement(withPicture ? with : without);
    if (!s) return std::nullopt;
    std::optional<ExamRecord> r;
    if (sqlite3_step(s) == SQLITE_ROW) r = readRecord(s, withPicture);
    sqlite3_reset(s);
    return r;
}

std::string ExamDatabase::picture(int index) {
    sqlite3_stmt* s = t_.statement("SELECT " + t_.pictureExpr() + " FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return {};
    sqlite3_bind_int(s, 1, index);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
        if (p) out.assign(p, std::size_t(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_reset(s);
    return out;
}

long long ExamDatabase::rowidOf(int index) {
    sqlite3_stmt* s = st("SELECT rowid FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, index);
    const long long rid = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return rid;
}

int ExamDatabase::recordNumberOf(int index) {
    sqlite3_stmt* s = st("SELECT rowid FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, index);
    long long rid = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return rid ? t_.recordNumberOfRowid(rid) : 0;
}

std::vector<TreeRow> ExamDatabase::children(int parent) {
    std::vector<TreeRow> out;
    sqlite3_stmt* s = st(
        "SELECT \"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\" FROM records "
        "WHERE \"父项索引\"=?1 ORDER BY \"项目索引\"");
    if (!s) return out;
    sqlite3_bind_int(s, 1, parent);
    readRows(s, out);
    return out;
}

bool ExamDatabase::readRows(sqlite3_stmt* s, std::vector<TreeRow>& out) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                       sqlite3_column_int(s, 3), text(s, 4)});
    sqlite3_reset(s);
    return noteStep(rc) || (out.clear(), false);
}

bool ExamDatabase::noteStep(int rc) {
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) damaged_ = true;
    readError_ = sqlite3_errstr(rc);
    if (readError_.empty()) readError_ = "SQLite error " + std::to_string(rc);
    return false;
}

std::vector<TreeRow> ExamDatabase::treeRows() {
    std::vector<TreeRow> out;
    sqlite3_stmt* s = st(
        "SELECT \"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\" FROM records ORDER BY rowid");
    if (!s) return out;
    readRows(s, out);
    return out;
}

bool ExamDatabase::forEachRow(const std::function<bool(const ExamRecord&)>& fn, bool withPicture, bool withTime) {
    // A statement of its own: fn may call back into this class.
    std::string sql = std::string("SELECT ") + kAllColumns + (withPicture ? "," + t_.pictureExpr() : std::string()) + " FROM records ORDER BY rowid";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(t_.handle(), sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        return noteStep(rc);
    }
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        if (!fn(readRecord(s, withPicture, withTime))) {
            rc = SQLITE_DONE;
            break;
        }
    sqlite3_finalize(s);
    return noteStep(rc);
}

namespace {
constexpr const char* kBetween = " FROM records WHERE \"时间\">=?1 AND \"时间\"<?2";
}  // namespace

bool ExamDatabase::forEachExaminationBetween(const std::string& fromText, const std::string& toText,
                                             const std::function<bool(const ExamRecord&)>& fn) {
    // A statement of its own: fn may call back into this class. Table order; the sort is over the
    // chosen rows only, and carries only the columns read.
    static const std::string sql = std::string(
        "SELECT \"图片索引\",\"姓名\",\"性别\",\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"诊断\","
        "\"送检医师\",\"检查医师\",\"时间\"") + kBetween + " ORDER BY rowid";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(t_.handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_bind_text(s, 1, fromText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, toText.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    ExamRecord r;  // one for every row: its texts keep their room from row to row
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        r.image = sqlite3_column_int(s, 0);
        assignText(r.name, s, 1);
        r.sex = sqlite3_column_int(s, 2);
        r.ageUnit = sqlite3_column_int(s, 3);
        assignText(r.age, s, 4);
        r.addressKind = sqlite3_column_int(s, 5);
        assignText(r.address, s, 6);
        assignText(r.department, s, 7);
        assignText(r.impression, s, 8);
        assignText(r.referrer, s, 9);
        assignText(r.examiner, s, 10);
        assignText(r.timeText, s, 11);
        if (r.isExamination() && !fn(r)) {
            rc = SQLITE_DONE;
            break;
        }
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

int ExamDatabase::countRowsBetween(const std::string& fromText, const std::string& toText) {
    sqlite3_stmt* s = st((std::string("SELECT count(*)") + kBetween).c_str());
    if (!s) return 0;
    sqlite3_bind_text(s, 1, fromText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, toText.c_str(), -1, SQLITE_TRANSIENT);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return n;
}

std::optional<int> ExamDatabase::parentOf(int n) {
    sqlite3_stmt* s = st("SELECT \"父项索引\" FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
    if (!s) return std::nullopt;
    sqlite3_bind_int(s, 1, n);
    std::optional<int> p;
    if (const int rc = sqlite3_step(s); rc == SQLITE_ROW) p = sqlite3_column_int(s, 0);
    else noteStep(rc);
    sqlite3_reset(s);
    return p;
}

std::string ExamDatabase::pathOf(int index) {
    std::vector<std::string> parts;
    int k = index;
    for (int guard = 0; k >= 0 && guard < 64; ++guard) {
        sqlite3_stmt* s = st("SELECT \"父项索引\",\"项目名称\" FROM records WHERE \"项目索引\"=?1 ORDER BY rowid LIMIT 1");
        if (!s) break;
        sqlite3_bind_int(s, 1, k);
        if (const int rc = sqlite3_step(s); rc != SQLITE_ROW) {
            noteStep(rc);  // a path cut short by a damaged page must not pass for a whole one
            sqlite3_reset(s);
            break;
        }
        parts.push_back(text(s, 1));
        int p = sqlite3_column_int(s, 0);
        sqlite3_reset(s);
        if (p >= k) break;  // a damaged table must not loop
        k = p;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += "\\";
        out += *it;
    }
    return out;
}

int ExamDatabase::subtreeEnd(int n) {
    // In tree order the subtree of n ends before the first later row whose parent is n's parent or one
    // of its ancestors; each of those is one lookup in the (父项索引, 项目索引) index.
    auto p = parentOf(n);
    if (!p) return -1;
    int last = rowCount() - 1;
    sqlite3_stmt* s = st("SELECT min(\"项目索引\") FROM records WHERE \"父项索引\"=?1 AND \"项目索引\">?2");
    int next = -1;
    int a = *p;
    bool readFailed = last < 0;
    for (int guard = 0; guard < 64; ++guard) {
        sqlite3_reset(s);
        sqlite3_bind_int(s, 1, a);
        sqlite3_bind_int(s, 2, n);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) {
            int m = sqlite3_column_int(s, 0);
            if (next < 0 || m < next) next = m;
        } else if (!noteStep(rc)) {
            readFailed = true;
        }
        sqlite3_reset(s);
        if (a < 0) break;
        auto up = parentOf(a);
        if (!up || *up >= a) break;
        a = *up;
    }
    if (readFailed) return -1;  // a subtree guessed from a damaged file could take others' rows with it
    return next < 0 ? last : next - 1;
}

int ExamDatabase::countDay(int n) {
    auto r = row(n, false);
    if (!r) return 0;
    std::string day = r->itemName.substr(0, r->itemName.find("—"));
    sqlite3_stmt* s = st(
        "SELECT count(*) FROM records WHERE \"父项索引\"=?1 AND substr(\"项目名称\",1,length(?2))=?2");
    if (!s) return 0;
    sqlite3_bind_int(s, 1, r->parent);
    std::string prefix = day + "—";
    sqlite3_bind_text(s, 2, prefix.data(), int(prefix.size()), SQLITE_TRANSIENT);
    int c = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return c;
}

int ExamDatabase::countMonth(int n) {
    int e = subtreeEnd(n);
    return e < 0 ? 0 : e - n;
}

int ExamDatabase::countYear(int n) {
    int e = subtreeEnd(n);
    if (e < 0) return 0;
    sqlite3_stmt* s = st("SELECT count(*) FROM records WHERE \"父项索引\"=?1");
    sqlite3_bind_int(s, 1, n);
    int months = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return e - n - months;
}

bool ExamDatabase::deleteSubtree(int n) {
    auto p = parentOf(n);
    if (!p) return false;
    int e = subtreeEnd(n);
    if (e < n) return false;
    int size = e - n + 1;
    bool ok = t_.transaction([&] {
        if (!auditDeletion(*this, n)) return false;  // names what goes, before it goes
        sqlite3_stmt* del = st("DELETE FROM records WHERE \"项目索引\">=?1 AND \"项目索引\"<=?2");
        sqlite3_bind_int(del, 1, n);
        sqlite3_bind_int(del, 2, e);
        int rc = sqlite3_step(del);
        sqlite3_reset(del);
        if (rc != SQLITE_DONE) {
            noteStep(rc);
            return false;
        }
        if (deleteHook()) deleteHook()(1);
        // Later rows move down by the subtree's size; a parent after the subtree moves with them, one at
        // or above p keeps its number.
        rc = renumberAfterDeletion(t_, e, size, *p);
        if (rc != SQLITE_DONE) {
            noteStep(rc);
            return false;
        }
        if (deleteHook()) deleteHook()(2);
        sqlite3_stmt* fold = st(
            "UPDATE records SET \"图片索引\"=4,\"选中图片索引\"=5,\"展开项目\"=0 WHERE \"项目索引\"=?1 AND \"图片索引\"=6");
        sqlite3_bind_int(fold, 1, *p);
        rc = sqlite3_step(fold);
        sqlite3_reset(fold);
        return rc == SQLITE_DONE;
    });
    t_.invalidateRows();
    return ok;
}

std::pair<int, int> ExamDatabase::setExpanded(int n, bool expanded) {
    auto r = row(n, false);
    if (!r) return {-1, -1};
    int image = r->image, sel = r->selectedImage;
    if (expanded && image == img::FolderClosed) image = img::FolderOpen, sel = img::FolderOpenSelected;
    if (!expanded && image == img::FolderOpen) image = img::FolderClosed, sel = img::FolderClosedSelected;
    sqlite3_stmt* s = st(
        "UPDATE records SET \"展开项目\"=?1,\"图片索引\"=?2,\"选中图片索引\"=?3 WHERE \"项目索引\"=?4");
    sqlite3_bind_int(s, 1, expanded ? 1 : 0);
    sqlite3_bind_int(s, 2, image);
    sqlite3_bind_int(s, 3, sel);
    sqlite3_bind_int(s, 4, n);
    sqlite3_step(s);
    sqlite3_reset(s);
    return {image, sel};
}

ExamDatabase::LastFolders ExamDatabase::lastFolders() {
    LastFolders f;
    sqlite3_stmt* s = st("SELECT \"项目索引\",\"项目名称\" FROM records WHERE \"父项索引\"=?1 ORDER BY \"项目索引\" DESC LIMIT 1");
    sqlite3_bind_int(s, 1, -1);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) f.year = sqlite3_column_int(s, 0), f.yearName = text(s, 1);
    sqlite3_reset(s);
    if (!noteStep(rc)) f.failed = true;
    if (f.year < 0) return f;
    sqlite3_bind_int(s, 1, f.year);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) f.month = sqlite3_column_int(s, 0), f.monthName = text(s, 1);
    sqlite3_reset(s);
    if (!noteStep(rc)) f.failed = true;
    return f;
}

int ExamDatabase::appendRow(const ExamRecord& r) {
    int index = rowCount();
    if (index < 0) return -1;
    sqlite3_stmt* m = st("SELECT max(\"项目编号\") FROM records");
    if (!m) return -1;
    int rc = sqlite3_step(m);
    long long serial = rc == SQLITE_ROW ? sqlite3_column_int64(m, 0) + 1 : 1;
    sqlite3_reset(m);
    if (!noteStep(rc)) return -1;
    sqlite3_stmt* s = st(
        "INSERT INTO records (\"项目编号\",\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"展开项目\",\"项目名称\","
        "\"姓名\",\"性别\",\"年龄单位\",\"年龄\",\"地址标识\",\"地址\",\"送检科室\",\"描述\",\"诊断\",\"备注\",\"送检医师\","
        "\"检查医师\",\"时间\",\"图象\") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21)");
    if (!s) return -1;
    auto bindText = [&](int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); };
    sqlite3_bind_int64(s, 1, serial);
    sqlite3_bind_int(s, 2, index);
    sqlite3_bind_int(s, 3, r.parent);
    sqlite3_bind_int(s, 4, r.image);
    sqlite3_bind_int(s, 5, r.selectedImage);
    sqlite3_bind_int(s, 6, r.expanded ? 1 : 0);
    bindText(7, cut(r.itemName, col::ItemName));
    bindText(8, cut(r.name, col::Name));
    sqlite3_bind_int(s, 9, r.sex);
    sqlite3_bind_int(s, 10, r.ageUnit);
    bindText(11, cut(r.age, col::Age));
    sqlite3_bind_int(s, 12, r.addressKind);
    bindText(13, cut(r.address, col::Address));
    bindText(14, cut(r.department, col::Department));
    bindText(15, r.findings);
    bindText(16, r.impression);
    bindText(17, r.remark);
    bindText(18, cut(r.referrer, col::Referrer));
    bindText(19, cut(r.examiner, col::Examiner));
    bindText(20, dateTimeToText(r.time));
    const bool separate = t_.hasPictureTable();
    if (separate) sqlite3_bind_zeroblob(s, 21, 0);
    else sqlite3_bind_blob(s, 21, r.picture.data(), int(r.picture.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return -1;
    const long long rowid = sqlite3_last_insert_rowid(t_.handle());
    t_.noteAppended(rowid);
    if (separate && !r.picture.empty()) {
        sqlite3_stmt* p = t_.statement(std::string("INSERT OR REPLACE INTO \"") + kPictureTable + "\" (id,data) VALUES (?1,?2)");
        if (!p) return -1;
        sqlite3_bind_int64(p, 1, rowid);
        sqlite3_bind_blob(p, 2, r.picture.data(), int(r.picture.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(p);
        sqlite3_reset(p);
        if (rc != SQLITE_DONE) return -1;
    }
    return index;
}

int ExamDatabase::appendFolder(int parent, const std::string& name) {
    ExamRecord r;
    r.parent = parent;
    r.itemName = name;
    r.image = img::FolderClosed;
    r.selectedImage = img::FolderClosedSelected;
    return appendRow(r);
}

ExamDatabase::Filed ExamDatabase::fileExamination(const ExamRecord& exam) {
    // The filing rules live in Filing.cpp; this hook counts 1 after the folders, 2 after the row.
    return records::fileExamination(*this, exam, [](int step) {
        if (step >= 2 && fileHook()) fileHook()(step - 1);
    });
}

namespace {

// The columns of "records" every search reads, in this order (the row tests below rely on it), then
// the rowid.
const std::string kSearchColumns = [] {
    std::string s;
    for (const char* f : {"项目索引", "父项索引", "项目名称", "姓名", "性别", "年龄单位", "年龄", "地址标识", "地址", "送检科室", "描述",
                          "诊断", "备注", "送检医师", "检查医师", "时间"})
        s += std::string("records.\"") + f + "\",";
    return s + "records.rowid";
}();

// The criteria of one search, with spaces removed, and the tests of one row read with kSearchColumns.
struct RowTest {
    std::string name, referrer, examiner, keyword, kw;
    int sexKeyword = 0;

    explicit RowTest(const SearchCriteria& c)
        : name(removeSpaces(c.name)), referrer(removeSpaces(c.referrer)), examiner(removeSpaces(c.examiner)),
          keyword(removeSpaces(c.keyword)), kw(asciiLower(keyword)) {
        sexKeyword = (keyword == "男" || keyword == "男性") ? 1 : (keyword == "女" || keyword == "女性") ? 2 : 0;
    }
    bool empty() const { return name.empty() && referrer.empty() && examiner.empty() && keyword.empty(); }

    static std::string_view view(sqlite3_stmt* s, int i) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string_view(p ? p : "", std::size_t(sqlite3_column_bytes(s, i)));
    }
    bool keywordMatches(sqlite3_stmt* s) const {
        if (sexKeyword) return sqlite3_column_int(s, 4) == sexKeyword;
        for (int i = 2; i <= 14; ++i) {
            if (i == 4 || i == 5 || i == 7) {
                char buf[16];
                int len = std::snprintf(buf, sizeof buf, "%d", sqlite3_column_int(s, i));
                if (contains(std::string_view(buf, std::size_t(len)), kw, true)) return true;
            } else if (contains(view(s, i), kw, true)) {
                return true;
            }
        }
        std::string_view t = view(s, 15);
        if (t.empty()) return false;
        char buf[64];
        return contains(std::string_view(buf, keywordDateText(t, buf)), kw, true);
    }
    // In the order name, referrer, examiner, keyword; the first failing test rejects the row.
    bool matches(sqlite3_stmt* s) const {
        if (!name.empty() && !contains(view(s, 3), name, false)) return false;
        if (!referrer.empty() && !contains(view(s, 13), referrer, false)) return false;
        if (!examiner.empty() && !contains(view(s, 14), examiner, false)) return false;
        if (!keyword.empty() && !keywordMatches(s)) return false;
        return true;
    }
};

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!len || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

bool ExamDatabase::hasSearchIndex() {
    if (hasSearchIndex_ < 0) hasSearchIndex_ = records::hasSearchIndex(t_) ? 1 : 0;
    return hasSearchIndex_ == 1;
}

bool ExamDatabase::buildSearchIndex(const std::function<void(int, int)>& progress) {
    const bool ok = records::buildSearchIndex(t_, progress);
    hasSearchIndex_ = -1;
    return ok;
}

std::vector<SearchHit> ExamDatabase::search(const SearchCriteria& c) {
    lastSearchFromIndex_ = false;
    const RowTest test(c);
    if (test.empty()) return {};
    if (!hasSearchIndex()) return searchByScan(c);
    // Every criterion is looked up in the words table (each name criterion in its own column, the
    // keyword in 关键词). One or two characters are one word: exactly the rows that contain them, for
    // the keyword except on the rows with an unusual date-time text, which are tested one by one.
    // Longer texts give a superset that the row tests narrow. The name columns hold Latin letters in
    // both cases but the tokenizer folds them: a superset too, narrowed the same way. The sex words
    // test 性别 in the small hit table.
    std::string match;
    auto add = [&](const std::string& text, int column) {
        if (text.empty() || !validUtf8(text)) return false;
        if (!match.empty()) match += " AND ";
        match += searchPhrase(column > 0 ? text : asciiLower(text), column);
        return true;
    };
    add(test.name, col::Name);
    add(test.referrer, col::Referrer);
    add(test.examiner, col::Examiner);
    const bool icu = sqlite3_compileoption_used("ENABLE_ICU");  // lower() must change ASCII only
    const bool keywordInIndex = !test.keyword.empty() && !test.sexKeyword && !icu && add(test.keyword, -1);
    const bool keywordDone = test.keyword.empty() || test.sexKeyword || (keywordInIndex && charCount(test.keyword) <= 2);
    if (match.empty() && !test.sexKeyword) return searchByScan(c);

    const std::string fts = std::string("\"") + kShortTable + "\"";
    const std::string from = fts, where = fts + " MATCH ?1";
    auto bind = [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, match.data(), int(match.size()), SQLITE_TRANSIENT); };

    std::vector<Found> found;
    int rc;
    if (keywordDone) {
        // Nothing left to test but the name criteria and 性别: the hits come from the small hit table.
        const std::string hit = std::string("\"") + kSearchHitTable + "\"";
        const std::string sex = test.sexKeyword ? "h.\"性别\"=" + std::to_string(test.sexKeyword) : std::string();
        const std::string cols = "SELECT h.id,h.\"性别\",h.\"项目名称\",h.\"姓名\",h.\"送检医师\",h.\"检查医师\" FROM ";
        sqlite3_stmt* s = t_.statement(match.empty() ? cols + hit + " h WHERE " + sex + " ORDER BY h.id"
                                                    : cols + from + " CROSS JOIN " + hit + " h ON h.id=" + from + ".rowid WHERE " +
                                                          where + (sex.empty() ? "" : " AND " + sex));
        if (!s) return searchByScan(c);
        if (!match.empty()) bind(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!test.name.empty() && !contains(RowTest::view(s, 3), test.name, false)) continue;
            if (!test.referrer.empty() && !contains(RowTest::view(s, 4), test.referrer, false)) continue;
            if (!test.examiner.empty() && !contains(RowTest::view(s, 5), test.examiner, false)) continue;
            // 项目索引 and 父项索引 are filled in below.
            found.push_back({-1, -1, sqlite3_column_int(s, 1), std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)),
                             sqlite3_column_int64(s, 0)});
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return searchByScan(c);
        if (!placeHits(found)) return searchByScan(c);
    } else {
        sqlite3_stmt* s = t_.statement("SELECT " + kSearchColumns + " FROM " + from + " CROSS JOIN records ON records.rowid=" + from +
                                       ".rowid WHERE " + where);
        if (!s) return searchByScan(c);
        bind(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!test.matches(s)) continue;  // the index gave a superset
            found.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 4),
                             std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)), sqlite3_column_int64(s, 16)});
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return searchByScan(c);
    }

    if (keywordInIndex) {
        // Rows whose date-time the index could not write in keyword form: tested here, merged in order.
        sqlite3_stmt* odd = t_.statement("SELECT " + kSearchColumns + " FROM records INDEXED BY \"" +
                                         kOddTimeIndex + "\" WHERE " + oddTimeCondition());
        if (!odd) return searchByScan(c);
        bool extra = false;
        while ((rc = sqlite3_step(odd)) == SQLITE_ROW) {
            if (!test.matches(odd)) continue;
            found.push_back({sqlite3_column_int(odd, 0), sqlite3_column_int(odd, 1), sqlite3_column_int(odd, 4),
                             std::string(RowTest::view(odd, 2)), std::string(RowTest::view(odd, 3)), sqlite3_column_int64(odd, 16)});
            extra = true;
        }
        sqlite3_reset(odd);
        if (rc != SQLITE_DONE) return searchByScan(c);
        if (extra) {
            std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rowid < b.rowid; });
            found.erase(std::unique(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rowid == b.rowid; }),
                        found.end());
        }
    }
    lastSearchFromIndex_ = true;
    return hitsFor(found);
}

bool ExamDatabase::placeHits(std::vector<Found>& found) {
    // A few hits read their own 项目索引 and 父项索引 by rowid; many take them from the table order
    // (项目索引 is the record number − 1, and an examination's parent is the month folder before it),
    // which costs one pass over the rowids instead of a look-up per hit.
    constexpr std::size_t kLookUps = 3000;
    if (found.size() <= kLookUps) {
        sqlite3_stmt* s = st("SELECT \"项目索引\",\"父项索引\" FROM records WHERE rowid=?1");
        if (!s) return false;
        for (auto& f : found) {
            sqlite3_bind_int64(s, 1, f.rowid);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s);
                noteStep(rc);
                return false;
            }
            f.index = sqlite3_column_int(s, 0);
            f.parent = (f.sex == 1 || f.sex == 2) ? sqlite3_column_int(s, 1) : -1;  // a folder's path is looked up whole
            sqlite3_reset(s);
        }
        return true;
    }
    std::vector<int> folders;  // indexes of the folder rows, ascending
    for (const auto& y : children(-1)) {
        folders.push_back(y.index);
        for (const auto& m : children(y.index)) folders.push_back(m.index);
    }
    std::sort(folders.begin(), folders.end());
    for (auto& f : found) {
        f.index = t_.recordNumberOfRowid(f.rowid) - 1;
        if (f.index < 0) return false;
        f.parent = -1;
        if (f.sex == 1 || f.sex == 2) {
            auto it = std::lower_bound(folders.begin(), folders.end(), f.index);
            if (it != folders.begin()) f.parent = *(it - 1);
        }
    }
    return true;
}

std::vector<SearchHit> ExamDatabase::searchByScan(const SearchCriteria& c) {
    const RowTest test(c);
    if (test.empty()) return {};
    sqlite3_stmt* s = t_.statement("SELECT " + kSearchColumns + " FROM records ORDER BY rowid");
    if (!s) return {};
    std::vector<Found> found;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (!test.matches(s)) continue;
        found.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 4),
                         std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)), sqlite3_column_int64(s, 16)});
    }
    sqlite3_reset(s);
    if (!noteStep(rc)) return {};
    return hitsFor(found);
}

std::vector<SearchHit> ExamDatabase::hitsFor(const std::vector<Found>& found) {
    std::vector<SearchHit> hits;
    std::unordered_map<int, std::string> paths;  // folder paths, each looked up once
    hits.reserve(found.size());
    for (const auto& f : found) {
        SearchHit h;
        h.index = f.index;
        h.sex = f.sex;
        h.title = (f.sex == 1 || f.sex == 2) ? f.name : f.itemName;
        h.image = f.sex == 1 ? img::Male : f.sex == 2 ? img::Female : img::FolderClosed;
        h.stateImage = h.image + 1;
        h.sexText = f.sex == 1 ? "男" : f.sex == 2 ? "女" : "";
        if (f.parent >= 0 && f.parent < f.index) {
            auto it = paths.find(f.parent);
            if (it == paths.end()) it = paths.emplace(f.parent, pathOf(f.parent)).first;
            h.path = it->second.empty() ? f.itemName : it->second + "\\" + f.itemName;
        } else {
            h.path = pathOf(f.index);
        }
        h.number = int(hits.size()) + 1;
        h.rowid = f.rowid;
        hits.push_back(std::move(h));
    }
    return hits;
}

// ---------------------------------------------------------------- RecordStore

namespace {
std::function<void()>& upgradeHook() {
    static std::function<void()> h;
    return h;
}
}  // namespace

void RecordStore::setUpgradeHook(std::function<void()> hook) { upgradeHook() = std::move(hook); }

bool RecordStore::openExam(const std::string& path, OpenError* why, Access access) {
    closeExam();
    if (!engine_.open(path, kExamAlias, true, why)) return false;
    if (!layout().needsUpgrade()) {
        exam_.emplace(*engine_.table(kExamAlias));
        if (access == Access::ReadWrite) exam_->ensureIndexes();
    }
    return true;
}

RecordStore::Layout RecordStore::layout() {
    Layout l;
    Table* t = engine_.table(kExamAlias);
    if (!t) return l;
    l.oldDepartment = t->fieldExists(kOldDepartmentField);
    l.oldAddress = t->fieldExists(kOldAddressField);
    l.lacksAddressKind = !t->fieldExists(fieldName(col::AddressKind));
    return l;
}

bool RecordStore::upgrade() {
    Table* t = engine_.table(kExamAlias);
    if (!t) return false;
    Layout l = layout();
    if (!l.needsUpgrade()) return true;
    exam_.reset();
    const std::string path = t->path();
    if (l.oldDepartment || l.oldAddress) {
        bool ok = t->transaction([&] {
            if (l.oldDepartment && !t->renameField(kOldDepartmentField, fieldName(col::Department))) return false;
            if (l.oldAddress && !t->renameField(kOldAddressField, fieldName(col::Address))) return false;
            // With every field present the search index is built in the same transaction; a rebuilt
            // file (below) gets it from its creation.
            return l.lacksAddressKind || buildSearchIndex(*t);
        });
        t->load();
        if (!ok) return false;
    }
    if (l.lacksAddressKind) {
        const std::string next = path + ".upgrade";
        std::remove(next.c_str());
        std::remove((next + "-journal").c_str());
        if (!RecordEngine::create(next)) return false;
        if (!engine_.open(next, next, true)) {
            std::remove(next.c_str());
            return false;
        }
        bool ok = engine_.table(next)->appendFrom(*t);
        engine_.close(next);
        if (!ok) {
            std::remove(next.c_str());
            engine_.setCurrent(kExamAlias);
            return false;
        }
        if (upgradeHook()) upgradeHook()();
        engine_.close(kExamAlias);
        if (std::rename(next.c_str(), path.c_str()) != 0) {
            std::remove(next.c_str());
            return engine_.open(path, kExamAlias, true) && false;
        }
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) ::fsync(fd), ::close(fd);
        if (!engine_.open(path, kExamAlias, true)) return false;
    }
    engine_.setCurrent(kExamAlias);
    if (layout().needsUpgrade()) return false;
    exam_.emplace(*engine_.table(kExamAlias));
    exam_->ensureIndexes();
    return true;
}

void RecordStore::closeExam() {
    exam_.reset();
    engine_.close(kExamAlias);
}

void RecordStore::closeAll() {
    exam_.reset();
    engine_.closeAll();
}

}  // namespace usws::records
