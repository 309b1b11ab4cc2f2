/*
 * Turns filed examinations into an .xls workbook. exportTo reads the rows of a widened date range,
 * RowFilter applies the exact query to each one, and fillExportCells turns a match into 13 texts.
 * An in-memory xls::Workbook collects the texts and opens a new titled sheet when one fills. The
 * file is written only when the reading finished and was not cancelled.
 */
#include "output/SpreadsheetExporter.h"

#include <algorithm>
#include <charconv>

#include "common/AtomicFile.h"
#include "common/Codes.h"
#include "common/PrivateFile.h"
#include "common/Text.h"
#include "output/XlsWriter.h"

namespace usws::output {

// Built once on first call; the column order matches the indices fillExportCells fills.
const std::array<std::string, kExportColumns>& exportTitles() {
    static const std::array<std::string, kExportColumns> titles = {
        "日期", "姓名", "性别", "年龄", "地址", "住院号", "门诊号", "床号", "部位", "诊断", "送检科室", "送检医师", "检查医师"};
    return titles;
}

// 2024-03-05 gives 20240305; these numbers sort like the dates, so range tests compare plain
// integers.
int dayNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

namespace {
// An invalid QDateTime gives no value, which formats as the empty text and fails the filter.
std::optional<records::StoredTime> fieldsOf(const QDateTime& t) {
    if (!t.isValid()) return std::nullopt;
    const QDate d = t.date();
    const QTime tm = t.time();
    return records::StoredTime{d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second()};
}
}  // namespace

std::string exportDateText(const QDateTime& t) { return exportDateText(fieldsOf(t)); }

namespace {
void appendNumber(std::string& s, int n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    s.append(digits, end);
}

void appendDateText(std::string& s, const records::StoredTime& t) {
    appendNumber(s, t.year);
    s += "年";
    appendNumber(s, t.month);
    s += "月";
    appendNumber(s, t.day);
    s += "日";
    // Time parts print up to the last non-zero one, keeping zeros before it: 9:00:08 gives 9时0分8秒,
    // 0:05:00 gives 0时5分, and midnight gives the date alone.
    const int parts = t.second != 0 ? 3 : t.minute != 0 ? 2 : t.hour != 0 ? 1 : 0;
    if (parts >= 1) {
        appendNumber(s, t.hour);
        s += "时";
    }
    if (parts >= 2) {
        appendNumber(s, t.minute);
        s += "分";
    }
    if (parts >= 3) {
        appendNumber(s, t.second);
        s += "秒";
    }
}
}  // namespace

std::string exportDateText(const std::optional<records::StoredTime>& t) {
    std::string s;
    if (t) appendDateText(s, *t);
    return s;
}

std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r) { return exportCells(r, fieldsOf(r.time)); }

std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r,
                                                    const std::optional<records::StoredTime>& t) {
    std::array<std::string, kExportColumns> c;
    fillExportCells(r, t, c);
    return c;
}

void fillExportCells(const records::ExamRecord& r, const std::optional<records::StoredTime>& t,
                     std::array<std::string, kExportColumns>& c) {
    c[0].clear();
    if (t) appendDateText(c[0], *t);
    c[1] = r.name;
    const char* sex = codes::sexText(r.sex);
    c[2] = sex ? sex : "未知";
    c[3] = r.age;
    if (const char* unit = codes::ageUnitText(r.ageUnit)) c[3] += unit;
    // Columns 4..8 are the five address columns, and only the one for the row's address kind gets
    // the address: kind 2 fills column 6 (门诊号). A kind without a caption leaves all five empty,
    // and clearing them first keeps a reused array free of an earlier row's address.
    for (std::size_t k = 4; k <= 8; ++k) c[k].clear();
    if (codes::addressKindText(r.addressKind)) c[static_cast<std::size_t>(4 + r.addressKind)] = r.address;
    c[9] = r.impression;
    c[10] = r.department;
    c[11] = r.referrer;
    c[12] = r.examiner;
}

int sexCode(const std::string& text) { return codes::sexCode(text); }

bool ExportQuery::matches(const records::ExamRecord& r) const { return matches(r, fieldsOf(r.time)); }

namespace {
// A query's test with its day range and department worked out once, not for every row.
class RowFilter {
public:
    // The two dates are ordered here, so swapped boxes select the same days. The box text with its
    // spaces removed is compared with the record's department exactly as stored.
    explicit RowFilter(const ExportQuery& q)
        : q_(q),
          from_(std::min(dayNumber(q.date1), dayNumber(q.date2))),
          to_(std::max(dayNumber(q.date1), dayNumber(q.date2))),
          anyDepartment_(q.departmentText.empty() || q.departmentText == kAllDepartments),
          department_(anyDepartment_ ? std::string() : removeSpaces(q.departmentText)) {}

    // Non-examination rows and rows whose time text does not parse are never exported; both ends
    // of the day range are inclusive.
    bool operator()(const records::ExamRecord& r, const std::optional<records::StoredTime>& t) const {
        if (!r.isExamination() || !t) return false;
        const int day = t->dayNumber();
        if (day < from_ || day > to_) return false;
        if (!anyDepartment_ && r.department != department_) return false;
        if (q_.person && (r.name != q_.name || r.sex != q_.sex)) return false;
        return true;
    }

private:
    // Held by reference: the filter must not outlive its query.
    const ExportQuery& q_;
    int from_, to_;
    bool anyDepartment_;
    std::string department_;
};
}  // namespace

bool ExportQuery::matches(const records::ExamRecord& r, const std::optional<records::StoredTime>& t) const {
    return RowFilter(*this)(r, t);
}

Result<ExportResult> SpreadsheetExporter::exportTo(records::ExamDatabase& db, const ExportQuery& query,
                                           const std::string& path, const ExportProgress& progress,
                                           int rowsPerSheet) {
    ExportResult result;
    // With rowsPerSheet 2, matches go to sheet rows 1 and 2; the third finds row 3 > 2 and opens
    // Sheet2.
    const int lastRow = std::clamp(rowsPerSheet, 1, xls::kMaxRows - 1);  // row 0 holds the titles
    xls::Workbook wb;
    int sheet = -1;
    int row = 0;  // the next sheet row
    // Names the sheet by count (Sheet1, Sheet2, ...), writes the titles into row 0 and resets row;
    // sheet and row are shared with the scan callback.
    auto newSheet = [&] {
        sheet = wb.addSheet("Sheet" + std::to_string(wb.sheetCount() + 1));
        const auto& titles = exportTitles();
        for (int c = 0; c < kExportColumns; ++c) wb.setText(sheet, 0, c, titles[static_cast<std::size_t>(c)]);
        wb.setColumnWidth(sheet, 0, 22);   // 日期 with the time of day
        wb.setColumnWidth(sheet, 9, 40);   // 诊断
        row = 1;
    };
    newSheet();

    // The rows whose stored text begins with a day of the range. The bounds reach one day further
    // each way so that any text the date parser places in the range is read (an ISO "T24:00" is the
    // next day's midnight); the exact test below decides.
    const QDate first = std::min(query.date1, query.date2), last = std::max(query.date1, query.date2);
    const std::string from = records::storedDateText(first.addDays(-1));
    // Past 9999-12-31 the day would be written "10000-…", which sorts before every stored date: the
    // bound is then one that sorts after any "9999-12-31 …".
    const QDate after = last.addDays(2);
    const std::string to = after.isValid() && after.year() <= 9999 ? records::storedDateText(after) : "9999-99-99";

    // The range is only counted when progress is watched; otherwise total stays 0.
    const int total = progress ? db.countRowsBetween(from, to) : 0;
    int scanned = 0;
    bool cancelled = false;
    // Refusing the first call cancels before any row is read; the result then reports one empty
    // sheet and no file is written.
    if (progress && !progress(0, total, 0)) cancelled = true;
    bool readOk = true;
    if (!cancelled) {
        const RowFilter matches(query);
        std::array<std::string, kExportColumns> cells;  // refilled for every row, keeping their room
        readOk = db.forEachExaminationBetween(from, to, [&](const records::ExamRecord& r) {
            ++scanned;
            // The date comes from parsing the stored text rather than from r.time, and the same
            // fields serve both the filter and the date cell.
            const auto t = records::storedTimeFromText(r.timeText);
            if (matches(r, t)) {
                if (row > lastRow) newSheet();
                fillExportCells(r, t, cells);
                for (int c = 0; c < kExportColumns; ++c) wb.setText(sheet, row, c, cells[static_cast<std::size_t>(c)]);
                ++row;
                ++result.rows;
            }
            // Progress is reported after every scanned row, matched or not; returning false from
            // the visitor stops the scan.
            if (progress && !progress(scanned, total, result.rows)) {
                cancelled = true;
                return false;
            }
            return true;
        });
    }
    result.sheets = wb.sheetCount();
    // Cancellation is checked before the read status, so a cancelled scan returns a plain value
    // with no failure and leaves the target file untouched.
    if (cancelled) {
        result.outcome = ExportOutcome::Cancelled;
        return result;
    }
    if (!readOk) {  // a damaged table: a partial workbook would pass for a whole one
        result.outcome = ExportOutcome::ReadFailed;
        return Result<ExportResult>(db.readFailure(), result);
    }
    // Patient data: 0600 also when an older workbook of another mode is replaced.
    if (const Status written = writeAtomically(path, wb.fileBytes(), 0600, KeepMode::Never); !written) {
        result.outcome = ExportOutcome::WriteFailed;
        return Result<ExportResult>(written.failure(), result);
    }
    result.outcome = ExportOutcome::Written;
    return result;
}

}  // namespace usws::output
