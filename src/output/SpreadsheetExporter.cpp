#include "output/SpreadsheetExporter.h"

#include <algorithm>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "output/XlsWriter.h"

namespace usws::output {

const std::array<std::string, kExportColumns>& exportTitles() {
    static const std::array<std::string, kExportColumns> titles = {
        "日期", "姓名", "性别", "年龄", "地址", "住院号", "门诊号", "床号", "部位", "诊断", "送检科室", "送检医师", "检查医师"};
    return titles;
}

int dayNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

namespace {
std::optional<records::StoredTime> fieldsOf(const QDateTime& t) {
    if (!t.isValid()) return std::nullopt;
    const QDate d = t.date();
    const QTime tm = t.time();
    return records::StoredTime{d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second()};
}
}  // namespace

std::string exportDateText(const QDateTime& t) { return exportDateText(fieldsOf(t)); }

std::string exportDateText(const std::optional<records::StoredTime>& t) {
    if (!t) return {};
    std::string s = std::to_string(t->year) + "年" + std::to_string(t->month) + "月" + std::to_string(t->day) + "日";
    if (t->second != 0)
        s += std::to_string(t->hour) + "时" + std::to_string(t->minute) + "分" + std::to_string(t->second) + "秒";
    else if (t->minute != 0)
        s += std::to_string(t->hour) + "时" + std::to_string(t->minute) + "分";
    else if (t->hour != 0)
        s += std::to_string(t->hour) + "时";
    return s;
}

std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r) { return exportCells(r, fieldsOf(r.time)); }

std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r,
                                                    const std::optional<records::StoredTime>& t) {
    std::array<std::string, kExportColumns> c;
    c[0] = exportDateText(t);
    c[1] = r.name;
    c[2] = r.sex == 1 ? "男" : r.sex == 2 ? "女" : "未知";
    static const char* units[] = {"岁", "月", "天"};
    c[3] = r.age + (r.ageUnit >= 0 && r.ageUnit <= 2 ? units[r.ageUnit] : "");
    if (r.addressKind >= 0 && r.addressKind <= 4) c[static_cast<std::size_t>(4 + r.addressKind)] = r.address;
    c[9] = r.impression;
    c[10] = r.department;
    c[11] = r.referrer;
    c[12] = r.examiner;
    return c;
}

int sexCode(const std::string& text) { return text == "男" ? 1 : text == "女" ? 2 : 0; }

bool ExportQuery::matches(const records::ExamRecord& r) const { return matches(r, fieldsOf(r.time)); }

bool ExportQuery::matches(const records::ExamRecord& r, const std::optional<records::StoredTime>& t) const {
    if (!r.isExamination() || !t) return false;
    const int a = dayNumber(date1), b = dayNumber(date2);
    const int day = t->dayNumber();
    if (day < std::min(a, b) || day > std::max(a, b)) return false;
    if (!departmentText.empty() && departmentText != kAllDepartments && r.department != removeSpaces(departmentText))
        return false;
    if (person && (r.name != name || r.sex != sex)) return false;
    return true;
}

ExportResult SpreadsheetExporter::exportTo(records::ExamDatabase& db, const ExportQuery& query,
                                           const std::string& path, const ExportProgress& progress,
                                           int rowsPerSheet) {
    ExportResult result;
    const int lastRow = std::clamp(rowsPerSheet, 1, xls::kMaxRows - 1);  // row 0 holds the titles
    xls::Workbook wb;
    int sheet = -1;
    int row = 0;  // the next sheet row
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
    const std::string to = records::storedDateText(last.addDays(2));

    const int total = progress ? db.countRowsBetween(from, to) : 0;
    int scanned = 0;
    bool cancelled = false;
    if (progress && !progress(0, total, 0)) cancelled = true;
    bool readOk = true;
    if (!cancelled) {
        readOk = db.forEachExaminationBetween(from, to, [&](const records::ExamRecord& r) {
            ++scanned;
            const auto t = records::storedTimeFromText(r.timeText);
            if (query.matches(r, t)) {
                if (row > lastRow) newSheet();
                const auto cells = exportCells(r, t);
                for (int c = 0; c < kExportColumns; ++c) wb.setText(sheet, row, c, cells[static_cast<std::size_t>(c)]);
                ++row;
                ++result.rows;
            }
            if (progress && !progress(scanned, total, result.rows)) {
                cancelled = true;
                return false;
            }
            return true;
        });
    }
    result.sheets = wb.sheetCount();
    if (cancelled) {
        result.outcome = ExportOutcome::Cancelled;
        return result;
    }
    if (!readOk) {  // a damaged table: a partial workbook would pass for a whole one
        result.outcome = ExportOutcome::ReadFailed;
        return result;
    }
    result.outcome = writeFileAtomically(path, wb.fileBytes(), 0600) ? ExportOutcome::Written : ExportOutcome::WriteFailed;
    return result;
}

}  // namespace usws::output
