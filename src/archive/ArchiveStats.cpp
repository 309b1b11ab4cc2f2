#include "archive/ArchiveStats.h"

#include <algorithm>
#include <unordered_map>

namespace usws::archive {
namespace {

using records::StatsKey;

std::string blankAs(const char* column) {
    return std::string("CASE WHEN coalesce(e.") + column + ", '') = '' THEN '" + records::kStatsBlank + "' ELSE e." + column + " END";
}

// Whole years from the age's leading digits and its unit (岁, 月, 天); an age not beginning with a
// digit is blank. Integer division, as the room's file computes it.
std::string ageExpr() {
    const std::string n = "substring(e.age from '^[0-9]+')::numeric";
    const std::string y = "(CASE e.age_unit WHEN 1 THEN div(" + n + ", 12) WHEN 2 THEN div(" + n + ", 365) ELSE " + n + " END)";
    return "CASE WHEN e.age ~ '^[0-9]' THEN CASE WHEN " + y + " < 1 THEN '0-1' WHEN " + y + " <= 6 THEN '1-6' WHEN " + y +
           " <= 17 THEN '7-17' WHEN " + y + " <= 44 THEN '18-44' WHEN " + y + " <= 59 THEN '45-59' ELSE '60+' END ELSE '" +
           records::kStatsBlank + "' END";
}

std::string keyExpr(StatsKey k) {
    switch (k) {
    case StatsKey::Day: return "substr(e.time_text, 1, 10)";
    case StatsKey::Month: return "substr(e.time_text, 1, 7)";
    case StatsKey::Examiner: return blankAs("examiner");
    case StatsKey::Referrer: return blankAs("referrer");
    case StatsKey::Department: return blankAs("department");
    case StatsKey::Sex: return std::string("CASE e.sex WHEN 1 THEN '男' WHEN 2 THEN '女' ELSE '") + records::kStatsBlank + "' END";
    case StatsKey::Age: return ageExpr();
    default: return "''";
    }
}

// 1 unless every statement of the impression says it found nothing (records::isNormalImpression):
// statements end at a line break, "。", "；", "，", ";", "," or an opening bracket; numbering marks,
// spaces and digits in front are passed over; advice says nothing about the finding.
const char* kPositive =
    "CASE WHEN EXISTS (SELECT 1 FROM regexp_split_to_table(e.impression, '[\\n\\r;,(。；，（]') AS s(t)"
    " WHERE NOT (regexp_replace(t, '^[ \\t.(),0-9　、．（），]+', '') ~"
    " '^$|^建议|^请结合临床|未见明显异常|未见异常|未发现明显异常|未发现异常|无明显异常|未见明显病变|未见明显占位|未见明确异常'))"
    " THEN 1 ELSE 0 END";

std::string dayText(const QDate& d) { return d.toString("yyyy-MM-dd").toStdString(); }

}  // namespace

std::string positiveExpression() { return kPositive; }

bool archiveStatsKey(StatsKey key) { return key != StatsKey::Organ && key != StatsKey::Diagnosis; }

records::StatsResult archiveStatistics(PgConnection& c, const records::StatsQuery& qy) {
    records::StatsResult res;
    if (!archiveStatsKey(qy.by) || (qy.then && !archiveStatsKey(*qy.then))) {
        res.error = "科室服务器没有各检查室记录的检查部位与疾病，全科统计不能按检查部位或诊断分组";
        return res;
    }
    QDate a = qy.from, b = qy.to;
    if (a.isValid() && b.isValid() && b < a) std::swap(a, b);
    const bool cross = qy.then.has_value();
    // The range on the stored time text, as the room compares it; exam_time (indexed) narrows first.
    const std::string sql = "SELECT " + keyExpr(qy.by) + ", " + (cross ? keyExpr(*qy.then) : std::string("''")) +
                            ", count(*), sum(" + kPositive + ") FROM examinations e WHERE e.deleted_at IS NULL"
                            " AND e.exam_time >= $1::timestamp AND e.exam_time < $2::timestamp"
                            " AND e.time_text >= $3 AND e.time_text < $4 GROUP BY 1, 2";
    auto r = c.exec(sql, {param(a.isValid() ? dayText(a) : std::string("-infinity")),
                          param(b.isValid() ? dayText(b.addDays(1)) : std::string("infinity")),
                          param(a.isValid() ? dayText(a) : std::string("0000-00-00")),
                          param(b.isValid() ? dayText(b.addDays(1)) : std::string("9999-99-99"))});
    if (!r.ok()) {
        res.error = "科室服务器统计失败：" + r.error();
        return res;
    }
    std::vector<records::StatsRow> rows;
    for (int i = 0; i < r.rows(); ++i) {
        rows.push_back({r.text(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3)});
        res.total += rows.back().count;
        res.totalPositive += rows.back().positive;
    }
    // The room's order: time groups newest first, others largest first (ties by label); crossed, the
    // first groups by their summed counts, each with its second groups in the same manner.
    std::unordered_map<std::string, long long> firstTotals;
    for (const auto& row : rows) firstTotals[row.group] += row.count;
    const auto before = [](StatsKey k, const std::string& ga, long long ca, const std::string& gb, long long cb) {
        if (records::isTimeKey(k)) return ga > gb;
        return ca != cb ? ca > cb : ga < gb;
    };
    const StatsKey second = cross ? *qy.then : qy.by;
    std::sort(rows.begin(), rows.end(), [&](const records::StatsRow& x, const records::StatsRow& y) {
        if (x.group != y.group)
            return before(qy.by, x.group, firstTotals[x.group], y.group, firstTotals[y.group]);
        return before(second, x.group2, x.count, y.group2, y.count);
    });
    res.rows = std::move(rows);
    res.ok = true;
    return res;
}

}  // namespace usws::archive
