#pragma once
// ExamDatabase: the examination table opened under "超声库", whose rows are year folders, month
// folders and examinations kept in depth-first tree order with "项目索引" = record number − 1.
//
// Every query here goes through the indexes on 项目索引 and (父项索引, 项目索引); none scans the table
// except the whole-table readers (forEachRow, search, treeRows), which say so.
//
// Readers for other subsystems (printing, export):
//   - row(index, withPicture) / lastRow(): one row with every field (the picture is JPEG bytes);
//   - forEachRow(fn, withPicture): every row in table order; fn returns false to stop;
//   - pathOf(index): the row's tree path "2024年\3月\5—张三".
// Writers for filing: transaction(fn) runs several writes as one transaction; lastFolders() finds the
// last year folder and its last month folder; appendRow() appends one row at the end.
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordEngine.h"

namespace usws::records {

enum class RowKind { Year, Month, Examination };

// One row with every field. Texts are UTF-8.
struct ExamRecord {
    int itemNumber = 0;     // 项目编号
    int index = 0;          // 项目索引
    int parent = -1;        // 父项索引
    int image = 0;          // 图片索引
    int selectedImage = 0;  // 选中图片索引
    bool expanded = false;  // 展开项目
    std::string itemName;   // 项目名称
    std::string name;       // 姓名
    int sex = 0;            // 性别: 1 男, 2 女
    int ageUnit = 0;        // 年龄单位: 0 岁, 1 月, 2 天
    std::string age;        // 年龄
    int addressKind = 0;    // 地址标识: 0 地址, 1 住院号, 2 门诊号, 3 床号, 4 部位
    std::string address;    // 地址
    std::string department; // 送检科室
    std::string findings;   // 描述
    std::string impression; // 诊断
    std::string remark;     // 备注
    std::string referrer;   // 送检医师
    std::string examiner;   // 检查医师
    QDateTime time;         // 时间 (invalid = blank; also left blank by readers that say so)
    std::string timeText;   // 时间 as stored
    std::string picture;    // 图象: JPEG bytes, empty when none

    bool isExamination() const { return image < img::FolderClosed; }
    RowKind kind() const {
        return image < img::FolderClosed ? RowKind::Examination : parent == -1 ? RowKind::Year : RowKind::Month;
    }
};

// What the tree needs of a row.
struct TreeRow {
    int index = 0;
    int parent = -1;
    int image = 0;
    int selectedImage = 0;
    std::string name;
};

struct SearchCriteria {
    std::string name, referrer, examiner, keyword;  // spaces are removed before matching
    bool empty() const;
};

struct SearchHit {
    int index = 0;          // 项目索引 (the item value)
    int sex = 0;
    std::string title;      // 姓名 for 性别 1/2, else 项目名称
    int image = 4, stateImage = 5;
    std::string sexText;    // 男 / 女 / empty
    std::string path;       // 2024年\3月\5—张三
    int number = 0;         // running number from 1
    long long rowid = 0;    // the row's storage key: kept through deletions and renumbering
};

// Storage form of 时间 and back ("YYYY-MM-DD HH:MM:SS", empty for the blank date).
std::string dateTimeToText(const QDateTime& t);
QDateTime dateTimeFromText(const std::string& s);
// The calendar date and time of day of a stored 时间 text, read without the C library's time-zone
// functions (which look at /etc/localtime on every call): valid exactly when dateTimeFromText(s)
// is, with the same fields.
struct StoredTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int dayNumber() const { return year * 10000 + month * 100 + day; }
};
std::optional<StoredTime> storedTimeFromText(std::string_view s);
// The date's "YYYY-MM-DD", as 时间 texts begin.
std::string storedDateText(const QDate& d);

// The keyword form of a date-time: 2024年3月5日[8时[5分[9秒]]]; empty for the blank date.
std::string dateTimeKeywordText(const QDateTime& t);
// The labels of folders.
std::string yearFolderName(const QDate& d);   // "2024年"
std::string monthFolderName(const QDate& d);  // "3月"

class ExamDatabase {
public:
    explicit ExamDatabase(Table& table);

    Table& table() { return t_; }
    const std::string& path() const { return t_.path(); }

    int rowCount();
    std::optional<ExamRecord> row(int index, bool withPicture = true);
    std::optional<ExamRecord> lastRow(bool withPicture = true);
    std::string picture(int index);
    // Record number (1-based) of the row with this index; 0 when none.
    int recordNumberOf(int index);
    // The storage key of the row with this index (0 when none): unlike the index, a deletion does not
    // change it, so a remembered row can be told from the one that took its index.
    long long rowidOf(int index);

    // The rows whose 父项索引 is parent (-1: the year folders), in table order.
    std::vector<TreeRow> children(int parent);
    // Every row in table order (a scan: for the command-line tool and tests).
    std::vector<TreeRow> treeRows();
    // Stops when fn returns false. withPicture = false leaves ExamRecord::picture empty (faster);
    // withTime = false leaves ExamRecord::time blank (timeText is always read): a whole-table pass
    // that needs no time saves a time-zone look-up per row.
    // Returns false when a row could not be read (a damaged file): the rows seen are then not all.
    bool forEachRow(const std::function<bool(const ExamRecord&)>& fn, bool withPicture = false,
                    bool withTime = true);
    // The examinations whose 时间 text lies in [fromText, toText) (a date range's "YYYY-MM-DD"
    // bounds), in table order, through the index on 时间: only those rows are read, and of them only
    // what the export writes: image, name, sex, age and unit, address and its kind, department,
    // impression, referrer, examiner and timeText. The other fields stay blank (ExamRecord::time
    // too: callers decide from timeText). Stops when fn returns false. False when the query failed.
    // The record fn sees is refilled for the next row: copy it to keep it.
    bool forEachExaminationBetween(const std::string& fromText, const std::string& toText,
                                   const std::function<bool(const ExamRecord&)>& fn);
    // Rows (examinations, and any folder with a 时间) in that range: for progress.
    int countRowsBetween(const std::string& fromText, const std::string& toText);
    std::string pathOf(int index);

    // Index of the last row of the subtree of row n (n itself for an examination); -1 when no row n.
    int subtreeEnd(int n);
    int countDay(int n);    // examinations of the same day in the same month as examination n
    int countMonth(int n);  // rows below month folder n
    int countYear(int n);   // examinations below year folder n

    // Removes the subtree of row n and renumbers the rows after it, as one transaction. The parent,
    // when it is an open folder, gets the closed-folder images. Fails (and changes nothing) when there
    // is no row n or a read or write failed, saying SQLite's reason.
    Status deleteSubtree(int n);
    // Test hook: called between the steps of deleteSubtree (1 after the delete, 2 after the renumbering).
    static void setDeleteStepHook(std::function<void(int)> hook);

    // Writes 展开项目 and, for a folder whose image is the closed (opening) or open (closing) folder,
    // the images. Returns the row's (image, selected image) afterwards.
    std::pair<int, int> setExpanded(int n, bool expanded);

    // Filing (records/Filing.h): the last year folder and, under it, the last month folder (-1 when
    // none), with names.
    struct LastFolders {
        int year = -1, month = -1;
        std::string yearName, monthName;
        bool failed = false;  // the file could not be read
        int sqliteCode = 0;   // why, when failed
    };
    LastFolders lastFolders();
    // Appends a row at the end with 项目编号 = largest + 1 and 项目索引 = the row count; fields as given
    // (texts are cut to their widths). Returns the new row's 项目索引, or SQLite's reason (value -1).
    Result<int> appendRow(const ExamRecord& r);
    // A folder row (year when parent is -1) with the closed-folder images.
    Result<int> appendFolder(int parent, const std::string& name);
    bool transaction(const std::function<bool()>& fn) { return t_.transaction(fn); }
    Status atomically(const std::function<Status()>& fn) { return t_.atomically(fn); }
    // The failure an SQLite result code of this file means, with SQLite's message.
    Failure failure(int sqliteCode) const;

    // Where records::fileExamination (records/Filing.h) put one examination; -1 where nothing was.
    struct Filed {
        int year = -1, month = -1, examination = -1;
        bool newYear = false, newMonth = false;
    };

    // The 记录 page's search: from the search index when the file has it (criteria of any length),
    // else by reading every row. Both give the same hits.
    std::vector<SearchHit> search(const SearchCriteria& c);
    // The search by reading every row (the plain path, and the reference the index is held to).
    std::vector<SearchHit> searchByScan(const SearchCriteria& c);
    // Whether the file has the search index; a database of an earlier build has none until
    // buildSearchIndex (login, `uswsctl db check --repair`), which replaces a damaged one as well.
    bool hasSearchIndex();
    bool buildSearchIndex(const std::function<void(int done, int total)>& progress = {});
    // Whether the last search() answered from the index (for tests and benchmarks).
    bool lastSearchFromIndex() const { return lastSearchFromIndex_; }

    // The indexes this class relies on; created when missing (a file made by another writer).
    bool ensureIndexes();

    // Why a read of many rows (children, treeRows, forEachRow, search) stopped short; it then returned
    // nothing (forEachRow: false). A single-row read (row, pathOf, subtreeEnd, rowCount) or a
    // deletion that met a damaged page notes it here too, so "no such row" and "cannot be read" are
    // told apart. Empty while no read failed; it stays set for this open file.
    const std::string& readError() const { return readError_; }
    // One of those failures was SQLite's own finding of a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB),
    // not a passing error such as a full disk.
    bool damaged() const { return damaged_; }
    // The read error as a failure (only while readError() is set).
    Failure readFailure() const;

private:
    struct Found {
        int index, parent, sex;
        std::string itemName, name;
        long long rowid;
    };
    std::vector<SearchHit> hitsFor(const std::vector<Found>& found);
    bool placeHits(std::vector<Found>& found);  // fills 项目索引 and 父项索引 of hits read by rowid
    bool readRows(sqlite3_stmt* s, std::vector<TreeRow>& out);
    bool noteStep(int rc);  // rc other than a row or the end is kept in readError_
    std::string readError_;
    int readErrorCode_ = 0;
    bool damaged_ = false;
    ExamRecord readRecord(sqlite3_stmt* st, bool withPicture, bool withTime = true);
    std::optional<int> parentOf(int n);
    sqlite3_stmt* st(const char* sql) { return t_.statement(sql); }

    Table& t_;
    int hasSearchIndex_ = -1;  // unknown until asked
    bool lastSearchFromIndex_ = false;
};

// The record store of the running program: the engine with its named tables, and the examination
// database while one is open under "超声库".
class RecordStore {
public:
    RecordEngine& engine() { return engine_; }
    // nullptr while no examination database is open.
    ExamDatabase* exam() { return exam_ ? &*exam_ : nullptr; }
    // Opens path under "超声库" exclusively (closing an earlier one). A table of an old layout stays
    // open with exam() == nullptr until upgrade() has run. ReadOnly is for commands that only read:
    // the file is left exactly as it is (no missing index or side table is added).
    enum class Access { ReadWrite, ReadOnly };
    Status open(const std::string& path, Access access = Access::ReadWrite);
    // The same, with the reason as an OpenError.
    bool openExam(const std::string& path, OpenError* why = nullptr, Access access = Access::ReadWrite);
    void closeExam();
    void closeAll();

    // The layout of the open "超声库": old field names 科别 and 住址, and a missing 地址标识.
    struct Layout {
        bool oldDepartment = false, oldAddress = false, lacksAddressKind = false;
        bool needsUpgrade() const { return oldDepartment || oldAddress || lacksAddressKind; }
    };
    Layout layout();
    // Brings the open "超声库" to the current layout, keeping every value. Renames happen in one
    // transaction; a missing field means a new file built beside the old one and renamed over it once
    // complete, so a crash leaves either the old database or the upgraded one. Reopens exclusively.
    // A failure leaves the file as it was, and says SQLite's or the system's reason.
    Status upgrade();
    // Test hook: called just before the finished upgrade file is renamed over the database.
    static void setUpgradeHook(std::function<void()> hook);

private:
    RecordEngine engine_;
    std::optional<ExamDatabase> exam_;
};

}  // namespace usws::records
