#include "archive/ArchiveRead.h"

#include "archive/Words.h"

namespace usws::archive {
namespace {

const char* kColumns =
    "s.room, e.station, e.uid, e.title, e.sex_text, e.tree_path, e.time_text, e.examiner,"
    " trim(split_part(e.impression, chr(10), 1))";

std::vector<ArchivedExam> read(const PgResult& r) {
    std::vector<ArchivedExam> out;
    for (int i = 0; i < r.rows(); ++i) {
        std::string line = r.text(i, 8);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5), r.text(i, 6),
                       r.text(i, 7), line});
    }
    return out;
}

}  // namespace

std::vector<ArchivedExam> archiveHistory(PgConnection& c, const std::string& patientId, const std::string& issuer, bool* ok) {
    auto r = c.exec(std::string("SELECT ") + kColumns +
                        " FROM examinations e JOIN stations s ON s.station = e.station"
                        " WHERE e.deleted_at IS NULL AND e.patient IN (SELECT coalesce(merged_into, id) FROM patients"
                        "  WHERE pid = $1 AND ($2 = '' OR issuer = $2))"
                        " ORDER BY e.exam_time DESC NULLS LAST, e.uid",
                    {param(patientId), param(issuer)});
    if (ok) *ok = r.ok();
    return read(r);
}

std::vector<ArchivedExam> archiveSearch(PgConnection& c, const std::string& keyword, bool* ok) {
    const KeywordQuery q = keywordQuery(keyword);
    if (ok) *ok = true;
    if (q.text.empty()) return {};
    const std::string order = " ORDER BY s.room, e.station, e.exam_time NULLS LAST, e.uid";
    PgResult r;
    if (q.sex) {
        r = c.exec(std::string("SELECT ") + kColumns + " FROM examinations e JOIN stations s ON s.station = e.station"
                   " WHERE e.deleted_at IS NULL AND e.sex = $1" + order, {param(q.sex)});
    } else {
        // The words as an array literal built by the server from a parameter, never pasted into SQL.
        std::string words;
        for (const auto& w : q.words) words += (words.empty() ? "" : std::string(1, kFieldSeparator)) + w;
        r = c.exec(std::string("SELECT ") + kColumns + " FROM examinations e JOIN stations s ON s.station = e.station"
                   " WHERE e.deleted_at IS NULL AND e.words @> string_to_array($1, chr(31))"
                   " AND strpos(e.keyword_text, $2) > 0" + order,
                   {param(words), param(q.text)});
    }
    if (ok) *ok = r.ok();
    return read(r);
}

long long purgeDeleted(PgConnection& c, const std::string& date) {
    auto r = c.exec("WITH gone AS (DELETE FROM examinations WHERE deleted_at IS NOT NULL AND deleted_at < $1::date RETURNING 1)"
                    " SELECT count(*) FROM gone", {param(date)});
    return r.ok() ? r.integer(0, 0, -1) : -1;
}

bool mergeArchivePatients(PgConnection& c, const PatientRef& keep, const PatientRef& gone, const std::string& who,
                          std::string& why) {
    auto find = [&](const PatientRef& p, long long& id) {
        auto r = c.exec("SELECT id, merged_into FROM patients WHERE pid = $1 AND ($2 = '' OR issuer = $2)",
                        {param(p.id), param(p.issuer)});
        if (!r.ok()) return why = "无法读取科室服务器：" + c.error(), false;
        if (r.rows() == 0) return why = "科室服务器中没有患者 " + p.id + (p.issuer.empty() ? "" : "（" + p.issuer + "）"), false;
        if (r.rows() > 1) return why = "患者编号 " + p.id + " 属于多个发号机构，请用 --issuer 指明", false;
        if (!r.isNull(0, 1)) return why = "患者 " + p.id + " 已经合并到另一位患者", false;
        id = r.integer(0, 0);
        return true;
    };
    long long k = 0, g = 0;
    if (!find(keep, k) || !find(gone, g)) return false;
    if (k == g) return why = "两个编号是同一位患者", false;
    const bool ok = c.transaction([&] {
        return c.exec("UPDATE examinations SET patient = $1 WHERE patient = $2", {param(k), param(g)}).ok() &&
               c.exec("UPDATE patients SET merged_into = $1 WHERE id = $2 OR merged_into = $2", {param(k), param(g)}).ok() &&
               c.exec("INSERT INTO patient_merges (kept, gone, who) VALUES ($1, $2, $3)", {param(k), param(g), param(who)}).ok();
    });
    if (!ok) why = "合并失败：" + c.error();
    return ok;
}

}  // namespace usws::archive
