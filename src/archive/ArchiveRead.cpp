/*
 * Reads from and writes to the department archive in PostgreSQL. Every query that lists
 * examinations selects the same ten columns (kColumns), and read turns each result row into an
 * ArchivedExam. archiveHistory finds a patient's examinations through the merged_into chain.
 * archiveFind builds a parameterised WHERE clause from the search criteria, plus a word-array
 * containment test for the GIN index; archiveSearch is archiveFind with only a keyword.
 * purgeDeleted and mergeArchivePatients change data: the first removes old examinations marked
 * deleted, the second moves a patient's examinations to another patient. Values reach SQL only as
 * $n parameters.
 */
#include "archive/ArchiveRead.h"

#include "archive/Words.h"

#include <algorithm>

#include "common/Text.h"

namespace usws::archive {
namespace {

// The column order is fixed by read's indices 0 to 9. Column 8 is the impression's first line,
// trimmed of spaces; column 9 is the patient's pid, taken from a subquery.
const char* kColumns =
    "s.room, e.station, e.uid, e.title, e.sex_text, e.tree_path, e.time_text, e.examiner,"
    " trim(split_part(e.impression, chr(10), 1)), (SELECT p.pid FROM patients p WHERE p.id = e.patient)";

std::vector<ArchivedExam> read(const PgResult& r) {
    std::vector<ArchivedExam> out;
    for (int i = 0; i < r.rows(); ++i) {
        // The SQL trim removes spaces only, so the carriage return of a CRLF line survives it. For
        // example, "肝大 \r" comes through unchanged; this loop strips the "\r" and then the space.
        std::string line = r.text(i, 8);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5), r.text(i, 6),
                       r.text(i, 7), line, r.text(i, 9)});
    }
    return out;
}

}  // namespace

std::vector<ArchivedExam> archiveHistory(PgConnection& c, const std::string& patientId, const std::string& issuer, bool* ok) {
    // Each matching patient is mapped to merged_into when set. A pid that was merged away
    // therefore finds the kept patient's examinations. An empty issuer matches every issuer. uid
    // breaks ties so the order is stable.
    auto r = c.exec(std::string("SELECT ") + kColumns +
                        " FROM examinations e JOIN stations s ON s.station = e.station"
                        " WHERE e.deleted_at IS NULL AND e.patient IN (SELECT coalesce(merged_into, id) FROM patients"
                        "  WHERE pid = $1 AND ($2 = '' OR issuer = $2))"
                        " ORDER BY e.exam_time DESC NULLS LAST, e.uid",
                    {param(patientId), param(issuer)});
    if (ok) *ok = r.ok();
    return read(r);
}

std::vector<ArchivedExam> archiveFind(PgConnection& c, const records::SearchCriteria& criteria, bool* ok) {
    if (ok) *ok = true;
    const std::string name = removeSpaces(criteria.name), referrer = removeSpaces(criteria.referrer),
                      examiner = removeSpaces(criteria.examiner);
    const KeywordQuery q = keywordQuery(criteria.keyword);
    const bool haveKeyword = !removeSpaces(criteria.keyword).empty();
    // With no criterion at all the result is empty, and ok stays true.
    if (name.empty() && referrer.empty() && examiner.empty() && !haveKeyword) return {};
    if (haveKeyword && q.text.empty()) return {};  // a keyword no field can hold
    std::vector<PgParam> params;
    std::string where = " WHERE e.deleted_at IS NULL";
    // Appends a parameter and returns its placeholder: the first call gives "$1", the second "$2",
    // and so on.
    auto next = [&](PgParam p) {
        params.push_back(std::move(p));
        return "$" + std::to_string(params.size());
    };
    // Every row a criterion finds holds the criterion's words (in lower case) among its own: the
    // index narrows the rows, the exact test then keeps the hits.
    std::vector<std::string> words;
    auto addWords = [&](const std::string& lowered) {
        // Words are later joined with kFieldSeparator into one parameter, so a value containing it
        // would split wrongly. Such a value adds no words; its strpos test still applies.
        if (lowered.find(kFieldSeparator) != std::string::npos) return;
        for (auto& w : searchWords(lowered))
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
    };
    // 姓名, 送检医师 and 检查医师 compare as stored (Latin letters' case counts).
    using Criterion = std::pair<const std::string*, const char*>;
    for (const auto& [value, column] : {Criterion{&name, "e.name"}, Criterion{&referrer, "e.referrer"}, Criterion{&examiner, "e.examiner"}}) {
        if (value->empty()) continue;
        where += std::string(" AND strpos(") + column + ", " + next(param(*value)) + ") > 0";
        addWords(asciiLower(*value));
    }
    // A keyword that keywordQuery reads as a sex matches e.sex exactly. It adds neither a text
    // test nor any words.
    if (q.sex) {
        where += " AND e.sex = " + next(param(q.sex));
    } else if (haveKeyword) {
        where += " AND strpos(e.keyword_text, " + next(param(q.text)) + ") > 0";
        addWords(q.text);
    }
    if (!words.empty()) {
        // The words as an array built by the server from a parameter, never pasted into SQL.
        std::string joined;
        // For example, the words "肝" and "肝大" become "肝", the separator, then "肝大". The server
        // splits on chr(31), which has to be the same character as kFieldSeparator.
        for (const auto& w : words) joined += (joined.empty() ? "" : std::string(1, kFieldSeparator)) + w;
        where += " AND e.words @> string_to_array(" + next(param(joined)) + ", chr(31))";
    }
    const std::string sql = std::string("SELECT ") + kColumns +
                            " FROM examinations e JOIN stations s ON s.station = e.station" + where +
                            " ORDER BY s.room, e.station, e.exam_time NULLS LAST, e.uid";
    // Left to the planner: forcing the index (sequential scans off) made a word found in every
    // seventh examination four times slower on a million rows (bench_archive shows both plans).
    PgResult r = c.exec(sql, params);
    if (ok) *ok = r.ok();
    return read(r);
}

std::vector<ArchivedExam> archiveSearch(PgConnection& c, const std::string& keyword, bool* ok) {
    records::SearchCriteria criteria;
    criteria.keyword = keyword;
    return archiveFind(c, criteria, ok);
}

long long purgeDeleted(PgConnection& c, const std::string& date) {
    // Rows are removed only when deleted_at is strictly before the date. Their versions and stills
    // go with them through ON DELETE CASCADE. The CTE returns one row per deleted examination for
    // the count.
    auto r = c.exec("WITH gone AS (DELETE FROM examinations WHERE deleted_at IS NOT NULL AND deleted_at < $1::date RETURNING 1)"
                    " SELECT count(*) FROM gone", {param(date)});
    return r.ok() ? r.integer(0, 0, -1) : -1;
}

bool mergeArchivePatients(PgConnection& c, const PatientRef& keep, const PatientRef& gone, const std::string& who,
                          std::string& why) {
    // Each failure assigns why and yields false through the comma operator. On success, id
    // receives the patient's row id.
    auto find = [&](const PatientRef& p, long long& id) {
        auto r = c.exec("SELECT id, merged_into FROM patients WHERE pid = $1 AND ($2 = '' OR issuer = $2)",
                        {param(p.id), param(p.issuer)});
        if (!r.ok()) return why = "无法读取科室服务器：" + c.error(), false;
        if (r.rows() == 0) return why = "科室服务器中没有患者 " + p.id + (p.issuer.empty() ? "" : "（" + p.issuer + "）"), false;
        // (issuer, pid) is unique, so several rows can appear only when the issuer was left empty.
        if (r.rows() > 1) return why = "患者编号 " + p.id + " 属于多个发号机构，请用 --issuer 指明", false;
        // A patient that is already merged can be neither the kept one nor the gone one.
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
