/*
 * Keeps every version of an amended examination report in a side table keyed by the row's rowid
 * and version number, while the examination row itself is rewritten in place. amendExamination
 * does everything in one transaction. On the first amendment it stores the untouched row as
 * version 1. It then writes the corrected fields into the row, re-reads the row and stores it as
 * the next version, and appends an audit row. The step hook fires at three points inside that
 * transaction, and listeners are called only after a commit. The readers treat a missing version
 * table or a rowid of 0 as no versions.
 */
#include "records/Amend.h"

#include <sqlite3.h>

#include <cctype>
#include <exception>

#include "common/Clock.h"
#include "records/Audit.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

using sql::text;
using sql::bindText;

const std::string V = std::string("\"") + kVersionTable + "\"";

// A function-local static, so one hook serves the whole process. step does nothing while the hook
// is empty.
std::function<void(int)>& stepHook() {
    static std::function<void(int)> h;
    return h;
}
void step(int n) {
    if (stepHook()) stepHook()(n);
}

// The trigger deletes a row's versions whenever that row is deleted from records, so versions
// never outlive their examination.
bool ensureVersionTable(Table& t) {
    if (sql::schemaHas(t.handle(), "table", kVersionTable)) return true;
    return sql::exec(t.handle(),
                     "CREATE TABLE IF NOT EXISTS " + V +
                         "(检查 INTEGER NOT NULL, 版本 INTEGER NOT NULL, 作者 TEXT NOT NULL, 日期 TEXT NOT NULL,"
                         " 原因 TEXT NOT NULL, 姓名 TEXT, 性别 INTEGER, 年龄 TEXT, 年龄单位 INTEGER, 地址标识 INTEGER,"
                         " 地址 TEXT, 送检科室 TEXT, 描述 TEXT, 诊断 TEXT, 备注 TEXT, 送检医师 TEXT, 检查医师 TEXT,"
                         " 时间 TEXT, 图象 BLOB, PRIMARY KEY(检查, 版本));"
                         "CREATE TRIGGER IF NOT EXISTS \"records_更正版本_删除\" AFTER DELETE ON records BEGIN DELETE FROM " +
                         V + " WHERE 检查=old.rowid; END;");
}

// Binds all 19 columns from r. Callers pass either the untouched row, for version 1, or the row as
// re-read after rewriting.
bool insertVersion(Table& t, long long rowid, int number, const std::string& by, const std::string& at,
                   const std::string& reason, const ExamRecord& r) {
    sqlite3_stmt* s = t.statement("INSERT INTO " + V +
                                  "(检查,版本,作者,日期,原因,姓名,性别,年龄,年龄单位,地址标识,地址,送检科室,描述,诊断,备注,送检医师,检查医师,时间,图象)"
                                  " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)");
    if (!s) return false;
    sqlite3_bind_int64(s, 1, rowid);
    sqlite3_bind_int(s, 2, number);
    bindText(s, 3, by);
    bindText(s, 4, at);
    bindText(s, 5, reason);
    bindText(s, 6, r.name);
    sqlite3_bind_int(s, 7, r.sex);
    bindText(s, 8, r.age);
    sqlite3_bind_int(s, 9, r.ageUnit);
    sqlite3_bind_int(s, 10, r.addressKind);
    bindText(s, 11, r.address);
    bindText(s, 12, r.department);
    bindText(s, 13, r.findings);
    bindText(s, 14, r.impression);
    bindText(s, 15, r.remark);
    bindText(s, 16, r.referrer);
    bindText(s, 17, r.examiner);
    bindText(s, 18, r.timeText);
    sqlite3_bind_blob(s, 19, r.picture.data(), static_cast<int>(r.picture.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

// Who filed the first version and when, from the audit trail when it names the filing.
std::pair<std::string, std::string> firstAuthor(ExamDatabase& db, const std::string& uid, const ExamRecord& row) {
    // Takes the first filing entry whose subject is uid. With no such entry, or no uid, version 1
    // gets an empty author and the row's own time.
    if (!uid.empty()) {
        AuditFilter f;
        f.action = audit::kFiling;
        for (const auto& e : readAudit(db.table(), f))
            if (e.subject == uid) return {e.user, e.time};
    }
    return {std::string(), row.timeText};
}

}  // namespace

void setAmendStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }

namespace {
std::vector<std::pair<int, std::function<void(ExamDatabase&, int, int)>>>& listeners() {
    static std::vector<std::pair<int, std::function<void(ExamDatabase&, int, int)>>> v;
    return v;
}
}  // namespace

// Ids start at 1 and are never reused while the process runs, so removing one id cannot remove
// another listener.
int addAmendedListener(std::function<void(ExamDatabase&, int, int)> listener) {
    static int next = 0;
    listeners().emplace_back(++next, std::move(listener));
    return next;
}

void removeAmendedListener(int id) {
    std::erase_if(listeners(), [id](const auto& l) { return l.first == id; });
}

std::string amendedText(int versions) { return "已更正（共 " + std::to_string(versions) + " 版）"; }

int versionCount(ExamDatabase& db, int index) {
    Table& t = db.table();
    if (!sql::schemaHas(t.handle(), "table", kVersionTable)) return 0;
    const long long rowid = db.rowidOf(index);
    // A rowid of 0 means index has no stored row, which counts as no versions.
    if (!rowid) return 0;
    sqlite3_stmt* s = t.statement("SELECT count(*) FROM " + V + " WHERE 检查=?1");
    if (!s) return 0;
    sqlite3_bind_int64(s, 1, rowid);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_reset(s);
    return n;
}

std::vector<ReportVersion> reportVersions(ExamDatabase& db, int index, bool withPicture) {
    std::vector<ReportVersion> out;
    Table& t = db.table();
    if (!sql::schemaHas(t.handle(), "table", kVersionTable)) return out;
    const long long rowid = db.rowidOf(index);
    if (!rowid) return out;
    // Without withPicture the column is NULL, so content.picture stays empty and no picture blobs
    // are read.
    sqlite3_stmt* s = t.statement(std::string("SELECT 版本,作者,日期,原因,姓名,性别,年龄,年龄单位,地址标识,地址,送检科室,描述,诊断,备注,"
                                              "送检医师,检查医师,时间,") +
                                  (withPicture ? "图象" : "NULL") + " FROM " + V + " WHERE 检查=?1 ORDER BY 版本");
    if (!s) return out;
    sqlite3_bind_int64(s, 1, rowid);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ReportVersion v;
        v.number = sqlite3_column_int(s, 0);
        v.madeBy = text(s, 1);
        v.madeAt = text(s, 2);
        v.reason = text(s, 3);
        ExamRecord& r = v.content;
        r.name = text(s, 4);
        r.sex = sqlite3_column_int(s, 5);
        r.age = text(s, 6);
        r.ageUnit = sqlite3_column_int(s, 7);
        r.addressKind = sqlite3_column_int(s, 8);
        r.address = text(s, 9);
        r.department = text(s, 10);
        r.findings = text(s, 11);
        r.impression = text(s, 12);
        r.remark = text(s, 13);
        r.referrer = text(s, 14);
        r.examiner = text(s, 15);
        r.timeText = text(s, 16);
        r.time = dateTimeFromText(r.timeText);
        r.picture = text(s, 17);
        out.push_back(std::move(v));
    }
    sqlite3_reset(s);
    return out;
}

std::optional<ExamRecord> reportVersionRow(ExamDatabase& db, int index, int k) {
    auto row = db.row(index, true);
    if (!row || !row->isExamination()) return std::nullopt;
    const auto versions = reportVersions(db, index, true);
    // A report that was never amended has no stored versions, so its current row counts as version
    // 1 and any other k gives nothing.
    if (versions.empty()) return k == 1 ? row : std::nullopt;
    for (const auto& v : versions)
        if (v.number == k) {
            // The content comes from the stored version, while the tree place, the images and 项目名称
            // come from today's row.
            ExamRecord r = v.content;
            r.itemNumber = row->itemNumber;
            r.index = row->index;
            r.parent = row->parent;
            r.image = row->image;
            r.selectedImage = row->selectedImage;
            r.itemName = row->itemName;
            return r;
        }
    return std::nullopt;
}

std::string amendmentMark(ExamDatabase& db, int index, int k) {
    const auto v = reportVersions(db, index);
    // Fewer than two versions means the report was never amended, so there is no mark.
    if (v.size() < 2) return {};
    // Example: with versions 1 to 3 and k = 0, k becomes 3 and the mark carries version 3's date.
    // With k = 1 the mark is the original one.
    if (k <= 0) k = v.back().number;
    if (k == 1) return "原报告（已更正）";
    for (const auto& x : v)
        if (x.number == k) {
            const auto t = storedTimeFromText(x.madeAt);
            // A madeAt that cannot be parsed still marks the version as corrected, only without a
            // date.
            if (!t) return "更正报告";
            return "更正报告 " + std::to_string(t->year) + "年" + std::to_string(t->month) + "月" + std::to_string(t->day) + "日";
        }
    return {};
}

std::string lastAmendmentTime(ExamDatabase& db, int index) {
    const auto v = reportVersions(db, index);
    return v.size() >= 2 ? v.back().madeAt : std::string();
}

AmendResult amendExamination(ExamDatabase& db, int index, const ExamRecord& form, const std::string& reason) {
    AmendResult res;
    std::string why = reason;
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.front()))) why.erase(0, 1);
    if (why.empty()) {
        res.why = "请填写更正原因";
        return res;
    }
    auto row = db.row(index, true);
    if (!row || !row->isExamination()) {
        res.why = "没有这条检查记录，可能已被删除";
        return res;
    }
    Table& t = db.table();
    const long long rowid = db.rowidOf(index);
    const std::string uid = examinationUid(db, index);
    std::string cause;  // what an exception inside the transaction said
    try {
        res.ok = db.transaction([&] {
            if (!ensureVersionTable(t)) return false;
            // Example: on the first amendment the count is 0, so version 1 is stored from the
            // current row and the new version becomes 2. On the next amendment the count is 2 and
            // the new version is 3.
            int versions = versionCount(db, index);
            if (versions == 0) {
                const auto [by, at] = firstAuthor(db, uid, *row);
                if (!insertVersion(t, rowid, 1, by, at, {}, *row)) return false;
                versions = 1;
            }
            step(1);
            // The row keeps its place, its numbers and its date; the rest is the corrected form's.
            ExamRecord next = examinationRow(form, row->parent);
            next.timeText = row->timeText;
            next.time = row->time;
            // The images and the stored sex follow the new sex. 项目名称 is built from the original
            // date and the new name.
            const ExamImages im = examImages(next.sex);
            // Moves the table to this row before the field writes. Any failed write returns false,
            // and the transaction does not commit.
            if (!t.goTo(db.recordNumberOf(index))) return false;
            const std::pair<int, Value> fields[] = {
                {col::ItemName, examItemName(row->time.date(), next.name)},
                {col::Image, im.image},
                {col::SelectedImage, im.selectedImage},
                {col::Name, next.name},
                {col::Sex, im.sex},
                {col::AgeUnit, next.ageUnit},
                {col::Age, next.age},
                {col::AddressKind, next.addressKind},
                {col::Address, next.address},
                {col::Department, next.department},
                {col::Findings, next.findings},
                {col::Impression, next.impression},
                {col::Remark, next.remark},
                {col::Referrer, next.referrer},
                {col::Examiner, next.examiner},
                {col::Picture, Value::bytes(next.picture)},
            };
            for (const auto& [field, value] : fields)
                if (!t.write(fieldName(field), value)) return false;
            step(2);
            // The version is kept as the row now reads (texts cut to the fields' widths).
            auto written = db.row(index, true);
            if (!written) return false;
            res.version = versions + 1;
            const std::string now = Clock::now().toString("yyyy-MM-dd HH:mm:ss").toStdString();
            // Records the amending user, the current clock time and the trimmed reason.
            if (!insertVersion(t, rowid, res.version, auditActor().user, now, why, *written)) return false;
            if (!auditExamination(db, audit::kAmend, index, "第" + std::to_string(res.version) + "版；原因：" + why)) return false;
            step(3);
            return true;
        });
    } catch (const std::exception& e) {
        res.ok = false;  // rolled back; the cause goes with the message
        cause = e.what();
    }
    // Runs after both success and failure, so rows cached before the attempt are dropped either
    // way.
    t.invalidateRows();
    if (!res.ok) {
        res.version = 0;
        // Builds the generic message, with the exception's text in brackets when there was one.
        if (res.why.empty()) res.why = "写入数据库失败，报告未更正" + (cause.empty() ? std::string() : "（" + cause + "）");
        return res;
    }
    const auto told = listeners();  // a listener may remove itself
    // Each listener gets the new version number, and listeners are told only after the commit has
    // succeeded.
    for (const auto& [id, listener] : told) listener(db, index, res.version);
    return res;
}

}  // namespace usws::records
