#pragma once
// Filed examinations to an .xls workbook, one row per examination under a row of 13 titles.
// The workbook is built in memory and written through a temporary file renamed over the chosen
// name, so an existing file is replaced only by a complete new one, and a cancelled export leaves
// nothing behind.
#include <QDate>
#include <QDateTime>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/Failure.h"
#include "records/ExamDatabase.h"

namespace usws::output {

inline constexpr const char* kAllDepartments = "所有科";
inline constexpr int kExportColumns = 13;

// Row 1: "日期", "姓名", "性别", "年龄", "地址", "住院号", "门诊号", "床号", "部位", "诊断",
// "送检科室", "送检医师", "检查医师".
const std::array<std::string, kExportColumns>& exportTitles();

// year x 10000 + month x 100 + day: only the calendar date counts in the range test.
int dayNumber(const QDate& d);
// "2024年3月5日", then "9时7分8秒", "9时7分" or "9时" as far as the time of day is not zero.
// The blank date gives the empty text.
std::string exportDateText(const QDateTime& t);
std::string exportDateText(const std::optional<records::StoredTime>& t);
// The 13 cells of one examination row; the date from r.time, or from the stored text given.
std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r);
std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r,
                                                    const std::optional<records::StoredTime>& t);
// The same into c, whose strings keep their room: a loop over many rows allocates nothing.
void fillExportCells(const records::ExamRecord& r, const std::optional<records::StoredTime>& t,
                     std::array<std::string, kExportColumns>& c);
// Sex code of the text of the 记录 page's sex box: "男" 1, "女" 2, anything else 0.
int sexCode(const std::string& sexBoxText);

// Which examinations go into the workbook.
struct ExportQuery {
    QDate date1, date2;          // the two date boxes, in either order
    std::string departmentText;  // "导出科组合框": "所有科" or empty for every department
    bool person = false;         // also the same name (exactly) and sex code
    std::string name;
    int sex = 0;

    bool matches(const records::ExamRecord& r) const;  // by r.time
    bool matches(const records::ExamRecord& r, const std::optional<records::StoredTime>& t) const;
};

// ReadFailed: the database could not be read to the end (a damaged file); nothing is written.
enum class ExportOutcome { Written, Cancelled, WriteFailed, ReadFailed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::WriteFailed;
    int rows = 0;    // examination rows in the workbook
    int sheets = 0;  // more than one when the rows outgrow one sheet
};

// Called as rows are read: (rows read, rows in the date range, examination rows found). Returning
// false cancels the export.
using ExportProgress = std::function<bool(int scanned, int total, int exported)>;

class SpreadsheetExporter {
public:
    // Reads the matching examinations in table order and writes the workbook to path. Only the rows
    // of the date range are read (through the index on 时间), and their dates are converted without
    // the C library's time-zone functions: the time grows with the rows exported, not the table. A sheet holds
    // 65535 examinations under its title row (fewer when rowsPerSheet says so); further rows continue
    // on "Sheet2", "Sheet3" ... with the titles repeated, so nothing is left out. New files get mode
    // 0600: they hold patient data.
    // A failed export (ReadFailed, WriteFailed) says why; its value keeps the outcome and counts.
    static Result<ExportResult> exportTo(records::ExamDatabase& db, const ExportQuery& query, const std::string& path,
                                 const ExportProgress& progress = {}, int rowsPerSheet = 65535);
};

}  // namespace usws::output
