// uswsctl export: filed examinations of a date range to an .xls workbook, as "导出全员" and
// "导出此人" write it.
#include <QDate>

#include <cstdio>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "common/Failure.h"
#include "OutputPath.h"
#include "common/Codes.h"
#include "output/SpreadsheetExporter.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws;

int usage() {
    std::fprintf(stderr,
                 "用法: uswsctl export DB --from YYYY-MM-DD --to YYYY-MM-DD [--dept 科室] [--name 姓名 --sex 男|女] OUT.xls\n");
    return 2;
}

int runExport(const uswsctl::Args& args) {
    std::string db, out, from, to, dept, name, sex;
    bool haveName = false, haveSex = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        bool ok = true;
        if (a == "--from") ok = value(from);
        else if (a == "--to") ok = value(to);
        else if (a == "--dept") ok = value(dept);
        else if (a == "--name") ok = haveName = value(name);
        else if (a == "--sex") ok = haveSex = value(sex);
        else if (a.rfind("--", 0) == 0) ok = false;
        else if (db.empty()) db = a;
        else if (out.empty()) out = a;
        else ok = false;
        if (!ok) return usage();
    }
    if (db.empty() || out.empty() || from.empty() || to.empty() || haveName != haveSex) return usage();
    const QDate d1 = QDate::fromString(QString::fromStdString(from), Qt::ISODate);
    const QDate d2 = QDate::fromString(QString::fromStdString(to), Qt::ISODate);
    if (!d1.isValid() || !d2.isValid()) {
        std::fprintf(stderr, "uswsctl export: 日期应写成 YYYY-MM-DD\n");
        return 2;
    }
    // The dates a stored 时间 can hold; a year of five digits would no longer sort as text.
    const QDate earliest(1900, 1, 1), latest(9999, 12, 31);
    for (const QDate& d : {d1, d2})
        if (d < earliest || d > latest) {
            std::fprintf(stderr, "uswsctl export: 日期应在 1900-01-01 到 9999-12-31 之间：%s\n",
                         d.toString(Qt::ISODate).toStdString().c_str());
            return 2;
        }
    if (haveSex && codes::sexCode(sex) == 0) {
        std::fprintf(stderr, "uswsctl export: --sex 应为 男 或 女\n");
        return 2;
    }
    if (haveName && name.empty()) {
        std::fprintf(stderr, "uswsctl export: --name 不能为空\n");
        return 2;
    }

    records::RecordStore store;
    const std::string path = records::withDefaultExtension(db);
    if (!uswsctl::outputAllowed(out, {path}, "export")) return 1;
    if (!uswsctl::openOrSay(store, path, "export", true, records::RecordStore::Access::ReadOnly)) return 1;
    output::ExportQuery q;
    q.date1 = d1;
    q.date2 = d2;
    q.departmentText = dept;
    q.person = haveName;
    q.name = name;
    q.sex = output::sexCode(sex);
    const usws::Result<output::ExportResult> r = output::SpreadsheetExporter::exportTo(*store.exam(), q, out);
    if (!r && r->outcome == output::ExportOutcome::ReadFailed) {
        std::fprintf(stderr, "uswsctl export: %s：部分记录无法读取，未写入 %s。%s\n", path.c_str(), out.c_str(),
                     usws::reportFailure(r.failure(), "导出").c_str());
        return 1;
    }
    if (!r) {
        uswsctl::sayFailure("export", out, r.failure(), "导出");
        return 1;
    }
    if (r->outcome != output::ExportOutcome::Written) return 1;
    std::printf("%d\n", r->rows);
    // The workbook is written; a trail row that cannot follow it is said, not turned into a failure.
    // A file that keeps no trail (another program's, an older build's) is only read, never changed.
    if (records::hasAuditTable(store.exam()->table()) &&
        !records::auditDatabase(*store.exam(), records::audit::kExport,
                                std::to_string(r->rows) + "条记录（" + from + "至" + to + "） → " + out))
        std::fprintf(stderr, "uswsctl export: 警告：无法写入审计记录（数据库文件无法写入）\n");
    return 0;
}

}  // namespace

USWSCTL_COMMAND(exportCmd, "export",
                "  uswsctl export DB --from YYYY-MM-DD --to YYYY-MM-DD [--dept 科室] [--name 姓名 --sex 男|女] OUT.xls\n"
                "      把时间段内的检查记录导出为 .xls 工作簿（可按送检科室或病人筛选），输出导出的行数",
                runExport)
