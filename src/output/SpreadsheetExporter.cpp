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

std::string exportDateText(const QDateTime& t) {
    if (!t.isValid()) return {};
    const QDate d = t.date();
    const QTime tm = t.time();
    std::string s = std::to_string(d.year()) + "年" + std::to_string(d.month()) + "月" + std::to_string(d.day()) + "日";
    if (tm.second() != 0)
        s += std::to_string(tm.hour()) + "时" + std::to_string(tm.minute()) + "分" + std::to_string(tm.second()) + "秒";
    else if (tm.minute() != 0)
        s += std::to_string(tm.hour()) + "时" + std::to_string(tm.minute()) + "分";
    else if (tm.hour() != 0)
        s += std::to_string(tm.hour()) + "时";
    return s;
}

std::array<std::string, kExportColumns> exportCells(const records::ExamRecord& r) {
    std::array<std::string, kExportColumns> c;
    c[0] = exportDateText(r.time);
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

bool ExportQuery::matches(const records::ExamRecord& r) const {
    if (!r.isExamination() || !r.time.isValid()) return false;
    const int a = dayNumber(date1), b = dayNumber(date2);
    const int day = dayNumber(r.time.date());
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

    const int total = db.rowCount();
    int scanned = 0;
    bool cancelled = false;
    if (progress && !progress(0, total, 0)) cancelled = true;
    bool readAll = true;
    if (!cancelled) {
        readAll = db.forEachRow([&](const records::ExamRecord& r) {
            ++scanned;
            if (query.matches(r)) {
                if (row > lastRow) newSheet();
                const auto cells = exportCells(r);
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
    if (!readAll) {  // a damaged file: a workbook missing rows must not pass for the export
        result.outcome = ExportOutcome::ReadFailed;
        return result;
    }
    result.outcome = writeFileAtomically(path, wb.fileBytes(), 0600) ? ExportOutcome::Written : ExportOutcome::WriteFailed;
    return result;
}

}  // namespace usws::output
