#include "records/Statistics.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

#include "records/ExamDiseases.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

constexpr std::array<StatsKeyInfo, 9> kKeys{{
    {StatsKey::Day, "day", "按日"},
    {StatsKey::Month, "month", "按月"},
    {StatsKey::Examiner, "examiner", "按检查医师"},
    {StatsKey::Referrer, "referrer", "按送检医师"},
    {StatsKey::Department, "department", "按送检科室"},
    {StatsKey::Organ, "organ", "按检查部位"},
    {StatsKey::Diagnosis, "diagnosis", "按诊断"},
    {StatsKey::Sex, "sex", "按性别"},
    {StatsKey::Age, "age", "按年龄段"},
}};

constexpr std::array<const char*, 6> kAgeBands{"0-1", "1-6", "7-17", "18-44", "45-59", "60+"};

// Phrases of an impression that found nothing.
constexpr std::array<std::string_view, 8> kNormalPhrases{
    "未见明显异常", "未见异常", "未发现明显异常", "未发现异常", "无明显异常", "未见明显病变", "未见明显占位", "未见明确异常"};

bool isSetKey(StatsKey k) { return k == StatsKey::Organ || k == StatsKey::Diagnosis; }

std::string q(const std::string& name) { return "\"" + name + "\""; }

std::string blankAs(const char* column) {
    const std::string c = std::string("r.\"") + column + "\"";
    return "CASE WHEN coalesce(" + c + ",'')='' THEN '" + kStatsBlank + "' ELSE " + c + " END";
}

std::string ageExpr() {
    // Whole years from the age and its unit (岁, 月, 天); an age that is not a number is blank.
    const std::string n = "CAST(r.\"年龄\" AS INTEGER)";
    const std::string y = "(CASE r.\"年龄单位\" WHEN 1 THEN " + n + "/12 WHEN 2 THEN " + n + "/365 ELSE " + n + " END)";
    return "CASE WHEN r.\"年龄\" GLOB '[0-9]*' THEN CASE WHEN " + y + "<1 THEN '0-1' WHEN " + y + "<=6 THEN '1-6' WHEN " + y +
           "<=17 THEN '7-17' WHEN " + y + "<=44 THEN '18-44' WHEN " + y + "<=59 THEN '45-59' ELSE '60+' END ELSE '" +
           kStatsBlank + "' END";
}

// The label of a row for a key that gives one label per examination, as SQL over records r.
std::string scalarExpr(StatsKey k) {
    switch (k) {
    case StatsKey::Day: return "substr(r.\"时间\",1,10)";
    case StatsKey::Month: return "substr(r.\"时间\",1,7)";
    case StatsKey::Examiner: return blankAs("检查医师");
    case StatsKey::Referrer: return blankAs("送检医师");
    case StatsKey::Department: return blankAs("送检科室");
    case StatsKey::Sex: return std::string("CASE r.\"性别\" WHEN 1 THEN '男' WHEN 2 THEN '女' ELSE '") + kStatsBlank + "' END";
    case StatsKey::Age: return ageExpr();
    default: return "''";
    }
}

constexpr const char* kRange = "r.\"时间\">=?1 AND r.\"时间\"<?2 AND r.\"图片索引\"<4";

// The organ names of a query: the names, their first characters (a UTF-8 character's bytes) with the
// names beginning with each, and a bit per code point below U+10000 that begins a name, so that most
// characters of a text are passed over with one lookup.
struct OrganNames {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<int>>> byFirst;  // first character -> names
    std::vector<std::uint64_t> begins = std::vector<std::uint64_t>(65536 / 64);
};

std::size_t charLength(unsigned char c) { return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// The code point of the character at s, of which `left` bytes are there (a filter's key only: 0xFFFF
// for 4-byte characters and for one cut short).
unsigned codePoint(const char* s, std::size_t left) {
    const auto b = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(s[i])); };
    const std::size_t len = charLength(static_cast<unsigned char>(s[0]));
    if (left < len) return 0xFFFF;
    switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return 0xFFFF;
    }
}

// At most 63 names: a text's organs are one bit each of a mask.
OrganNames parseOrganNames(const std::vector<std::string>& list) {
    OrganNames names;
    names.begins[0xFFFF / 64] |= 1ULL << (0xFFFF % 64);  // 4-byte characters are always looked at
    for (const std::string& name : list) {
        if (names.names.size() >= 63) break;
        if (name.empty()) continue;
        const std::size_t len = std::min(charLength(static_cast<unsigned char>(name[0])), name.size());
        const std::string first = name.substr(0, len);
        auto it = std::find_if(names.byFirst.begin(), names.byFirst.end(), [&](const auto& e) { return e.first == first; });
        if (it == names.byFirst.end()) it = names.byFirst.insert(names.byFirst.end(), {first, {}});
        it->second.push_back(int(names.names.size()));
        names.names.push_back(name);
        const unsigned cp = codePoint(name.data(), name.size());
        names.begins[cp / 64] |= 1ULL << (cp % 64);
    }
    return names;
}

// A bit for each name found in the text. One pass over the text's characters, looking up the names
// that begin with each.
std::uint64_t organMask(const OrganNames& names, std::string_view t) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = std::min(charLength(static_cast<unsigned char>(t[i])), t.size() - i);
        const unsigned cp = codePoint(t.data() + i, t.size() - i);
        if (names.begins[cp / 64] & (1ULL << (cp % 64))) {
            const std::string_view ch = t.substr(i, len);
            for (const auto& [first, which] : names.byFirst) {
                if (first != ch) continue;
                for (int n : which)
                    if (t.substr(i, names.names[std::size_t(n)].size()) == names.names[std::size_t(n)]) mask |= 1ULL << n;
            }
        }
        i += len;
    }
    return mask;
}

std::string dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

struct Bounds {
    std::string from, to;  // [from, to) as 时间 texts begin
};
Bounds bounds(const StatsQuery& qy) {
    QDate a = qy.from, b = qy.to;
    if (a.isValid() && b.isValid() && b < a) std::swap(a, b);
    return {a.isValid() ? dayText(a) : std::string("0000-00-00"), b.isValid() ? dayText(b.addDays(1)) : std::string("9999-99-99")};
}

std::string_view columnText(sqlite3_stmt* st, int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(st, c))) : std::string_view();
}

// SQLite's message for a statement that could not be made or stepped.
Failure queryFailure(sqlite3* db, int rc) {
    const char* path = sqlite3_db_filename(db, "main");
    return sql::failure(db, rc, path ? path : "");
}

// Group labels as small integers: an examination's groups are counted without copying its texts.
struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
class Labels {
public:
    int id(std::string_view s) {
        if (const auto it = ids_.find(s); it != ids_.end()) return it->second;
        ids_.emplace(std::string(s), int(names_.size()));
        names_.emplace_back(s);
        return int(names_.size()) - 1;
    }
    const std::string& name(int id) const { return names_[std::size_t(id)]; }

private:
    std::unordered_map<std::string, int, LabelHash, std::equal_to<>> ids_;
    std::vector<std::string> names_;
};

// One row of the organs and diseases kept at filing, as labels; disease -1 for an organ ticked
// without a disease.
struct Kept {
    long long exam;
    int organ, disease;
};

// The rows kept for the examinations of the range, by examination: one pass over the side table
// between the range's first and last rowid (examinations are filed in date order, so that span
// holds little else) instead of a look-up for every examination.
Result<std::vector<Kept>> readKept(sqlite3* db, const Bounds& b, Labels& labels) {
    std::vector<Kept> kept;
    sql::Stmt span(db, std::string("SELECT min(r.rowid), max(r.rowid) FROM records r WHERE ") + kRange);
    if (!span) return queryFailure(db, sqlite3_errcode(db));
    span.text(1, b.from);
    span.text(2, b.to);
    int rc = span.step();
    if (rc != SQLITE_ROW) return queryFailure(db, rc);
    if (sqlite3_column_type(span.st, 0) == SQLITE_NULL) return kept;
    sql::Stmt st(db, "SELECT exam, organ, disease FROM " + q(kDiseaseTable) + " WHERE exam BETWEEN ?1 AND ?2");
    if (!st) return queryFailure(db, sqlite3_errcode(db));
    st.integer(1, sqlite3_column_int64(span.st, 0));
    st.integer(2, sqlite3_column_int64(span.st, 1));
    while ((rc = st.step()) == SQLITE_ROW) {
        const std::string_view disease = columnText(st.st, 2);
        kept.push_back({sqlite3_column_int64(st.st, 0), labels.id(columnText(st.st, 1)), disease.empty() ? -1 : labels.id(disease)});
    }
    if (rc != SQLITE_DONE) return queryFailure(db, rc);
    if (!std::is_sorted(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) { return x.exam < y.exam; }))
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) { return x.exam < y.exam; });
    return kept;
}

void addOnce(std::vector<int>& v, int id) {
    if (std::find(v.begin(), v.end(), id) == v.end()) v.push_back(id);
}

// Reads the range's examinations once and calls visit(rowid, positive, groups, groups2) for each, with
// its groups under the first key and under the second (empty without one) as labels. An organ or a
// diagnosis gives an examination any number of groups: the organs and diseases kept at filing where
// there are some, else the organ names its impression contains (and "not recorded" as its diagnosis).
template <class Visit>
Status visitExaminations(sqlite3* db, const StatsQuery& qy, Labels& labels, Visit&& visit) {
    std::vector<StatsKey> keys{qy.by};
    if (qy.then) keys.push_back(*qy.then);
    const bool anySet = std::any_of(keys.begin(), keys.end(), isSetKey);
    const Bounds b = bounds(qy);
    std::vector<Kept> kept;
    if (anySet && sql::schemaHas(db, "table", kDiseaseTable)) {
        Result<std::vector<Kept>> r = readKept(db, b, labels);
        if (!r) return r.status();
        kept = *r;
    }
    const OrganNames names = parseOrganNames(qy.organs);
    std::vector<int> organIds;
    for (const auto& n : names.names) organIds.push_back(labels.id(n));
    const int notRecorded = labels.id(kStatsNotRecorded), noDisease = labels.id(kStatsNoDisease);

    std::string sqlText = "SELECT r.rowid, r.\"诊断\"";
    for (StatsKey k : keys)
        if (!isSetKey(k)) sqlText += ", " + scalarExpr(k);
    sql::Stmt st(db, sqlText + " FROM records r WHERE " + kRange);
    if (!st) return queryFailure(db, sqlite3_errcode(db));
    st.text(1, b.from);
    st.text(2, b.to);
    std::array<std::vector<int>, 2> groups;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const long long rowid = sqlite3_column_int64(st.st, 0);
        const std::string_view impression = columnText(st.st, 1);
        const auto [first, last] = std::equal_range(kept.begin(), kept.end(), Kept{rowid, 0, 0},
                                                    [](const Kept& x, const Kept& y) { return x.exam < y.exam; });
        int column = 2;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::vector<int>& g = groups[i];
            g.clear();
            switch (keys[i]) {
            case StatsKey::Organ:
                if (first != last) {
                    for (auto it = first; it != last; ++it) addOnce(g, it->organ);
                } else {
                    const std::uint64_t m = organMask(names, impression);
                    for (std::size_t bit = 0; bit < organIds.size(); ++bit)
                        if (m & (1ULL << bit)) addOnce(g, organIds[bit]);
                }
                break;
            case StatsKey::Diagnosis:
                if (first == last) {
                    g.push_back(notRecorded);
                    break;
                }
                for (auto it = first; it != last; ++it)
                    if (it->disease >= 0) addOnce(g, it->disease);
                if (g.empty()) g.push_back(noDisease);
                break;
            default: g.push_back(labels.id(columnText(st.st, column++)));
            }
        }
        visit(rowid, !isNormalImpression(impression), std::span<const int>(groups[0]),
              keys.size() > 1 ? std::span<const int>(groups[1]) : std::span<const int>());
    }
    if (rc != SQLITE_DONE) return queryFailure(db, rc);
    return {};
}

// Orders groups: labels descending for time keys, else by count descending then label.
template <class Get>
void orderGroups(std::vector<std::string>& labels, StatsKey k, Get countOf) {
    std::stable_sort(labels.begin(), labels.end(), [&](const std::string& a, const std::string& b) {
        if (isTimeKey(k)) return a > b;
        const long long ca = countOf(a), cb = countOf(b);
        return ca != cb ? ca > cb : a < b;
    });
}

}  // namespace

std::span<const StatsKeyInfo> statsKeys() { return kKeys; }

std::optional<StatsKey> statsKeyFromName(std::string_view name) {
    for (const auto& k : kKeys)
        if (name == k.name) return k.key;
    return std::nullopt;
}

const StatsKeyInfo& statsKeyInfo(StatsKey key) {
    for (const auto& k : kKeys)
        if (k.key == key) return k;
    return kKeys[0];
}

bool isTimeKey(StatsKey key) { return key == StatsKey::Day || key == StatsKey::Month; }
bool isWholeKey(StatsKey key) { return !isSetKey(key); }
std::span<const char* const> ageBands() { return kAgeBands; }

namespace {

// Where a statement ends at byte p of t: the length of the separator starting there, or 0. Statements
// end at a line break, "。", "；", "，" or an opening bracket (items numbered "（2）").
std::size_t separatorAt(std::string_view t, std::size_t p) {
    switch (static_cast<unsigned char>(t[p])) {
    case '\n': case '\r': case ';': case ',': case '(': return 1;
    case 0xE3: return t.substr(p, 3) == "。" ? 3 : 0;
    case 0xEF: {
        const std::string_view c = t.substr(p, 3);
        return c == "；" || c == "，" || c == "（" ? 3 : 0;
    }
    default: return 0;
    }
}

// The length of a numbering mark, space or digit in front of a statement, or 0.
std::size_t leadAt(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || c == '\t' || c == '.' || c == '(' || c == ')' || c == ',' || (c >= '0' && c <= '9')) return 1;
    if (c != 0xE3 && c != 0xEF) return 0;
    const std::string_view m = s.substr(0, 3);
    for (std::string_view lead : {std::string_view("　"), std::string_view("、"), std::string_view("．"),
                                  std::string_view("（"), std::string_view("）"), std::string_view("，")})
        if (m == lead) return 3;
    return 0;
}

bool normalStatement(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = leadAt(s);
        if (!n) break;
        s.remove_prefix(n);
    }
    // Advice ("建议…", "请结合临床") says nothing about the finding.
    if (s.empty() || s.substr(0, 6) == "建议" || s.substr(0, 15) == "请结合临床") return true;
    for (std::string_view p : kNormalPhrases)
        if (s.find(p) != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool isNormalImpression(std::string_view text) {
    // One pass: it runs on every examination of a statistic's range.
    std::size_t begin = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t sep = separatorAt(text, p);
        if (!sep) {
            ++p;
            continue;
        }
        if (!normalStatement(text.substr(begin, p - begin))) return false;
        p += sep;
        begin = p;
    }
    return normalStatement(text.substr(begin));
}

StatsResult computeStatistics(sqlite3* db, const StatsQuery& qy) {
    StatsResult res;
    if (!db) {
        res.error = "数据库未打开";
        return res;
    }
    const bool cross = qy.then.has_value();
    std::vector<StatsRow> rows;
    {
        // One pass over the range's rows, each examination counted once in each of its groups (or
        // each pair of groups when crossed), in memory: an SQL GROUP BY would sort every row,
        // impression and all.
        Labels labels;
        std::unordered_map<std::uint64_t, std::pair<long long, long long>> cells;
        const Status st = visitExaminations(db, qy, labels, [&](long long, bool positive, std::span<const int> g1, std::span<const int> g2) {
            ++res.total;
            res.totalPositive += positive;
            for (int a : g1) {
                if (!cross) {
                    auto& c = cells[std::uint64_t(std::uint32_t(a)) << 32];
                    ++c.first;
                    c.second += positive;
                    continue;
                }
                for (int b : g2) {
                    auto& c = cells[(std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b)];
                    ++c.first;
                    c.second += positive;
                }
            }
        });
        if (!st) {
            res.total = res.totalPositive = 0;
            res.error = st.failure().detail;
            return res;
        }
        rows.reserve(cells.size());
        for (const auto& [key, c] : cells)
            rows.push_back({labels.name(int(key >> 32)), cross ? labels.name(int(key & 0xFFFFFFFFu)) : std::string(), c.first, c.second});
    }

    // Each row's first group's place, found once (a day's statistic has thousands of groups).
    std::unordered_map<std::string, long long> firstTotals;
    for (const auto& r : rows) firstTotals[r.group] += r.count;
    std::vector<std::string> firsts;
    firsts.reserve(firstTotals.size());
    for (const auto& [g, n] : firstTotals) firsts.push_back(g);
    std::sort(firsts.begin(), firsts.end());
    orderGroups(firsts, qy.by, [&](const std::string& g) { return firstTotals.find(g)->second; });
    std::unordered_map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < firsts.size(); ++i) rank.emplace(firsts[i], i);
    std::vector<std::pair<std::size_t, StatsRow>> ranked;
    ranked.reserve(rows.size());
    for (auto& r : rows) ranked.emplace_back(rank.find(r.group)->second, std::move(r));
    const StatsKey second = cross ? *qy.then : qy.by;
    std::sort(ranked.begin(), ranked.end(), [&](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        const StatsRow &a = x.second, &b = y.second;
        if (isTimeKey(second)) return a.group2 > b.group2;
        return a.count != b.count ? a.count > b.count : a.group2 < b.group2;
    });
    rows.clear();
    for (auto& [n, r] : ranked) rows.push_back(std::move(r));
    res.rows = std::move(rows);
    res.ok = true;
    return res;
}

std::string statsLines(const StatsResult& r, bool crossed) {
    std::string out;
    for (const auto& row : r.rows)
        out += row.group + "\t" + (crossed ? row.group2 + "\t" : std::string()) + std::to_string(row.count) + "\n";
    return out + kStatsTotal + "\t" + std::to_string(r.total) + "\n";
}

std::vector<StatsExam> examinationsInGroup(sqlite3* db, const StatsQuery& qy, const std::string& group,
                                           const std::string& group2, bool* ok) {
    std::vector<StatsExam> out;
    if (ok) *ok = false;
    if (!db) return out;
    Labels labels;
    const int wanted = labels.id(group), wanted2 = labels.id(group2);
    std::vector<long long> rowids;
    const auto has = [](std::span<const int> g, int id) { return std::find(g.begin(), g.end(), id) != g.end(); };
    const Status st = visitExaminations(db, qy, labels, [&](long long rowid, bool, std::span<const int> g1, std::span<const int> g2) {
        if (has(g1, wanted) && (!qy.then || has(g2, wanted2))) rowids.push_back(rowid);
    });
    if (!st) return out;
    sql::Stmt s(db, "SELECT \"项目索引\", \"姓名\", \"性别\", \"时间\", \"检查医师\", \"诊断\" FROM records WHERE rowid=?1");
    if (!s) return out;
    for (long long rowid : rowids) {
        s.reset();
        s.integer(1, rowid);
        const int rc = s.step();
        if (rc == SQLITE_DONE) continue;
        if (rc != SQLITE_ROW) return {};
        StatsExam e;
        e.rowid = rowid;
        e.index = sqlite3_column_int(s.st, 0);
        e.name = sql::text(s.st, 1);
        e.sex = sqlite3_column_int(s.st, 2);
        e.time = sql::text(s.st, 3);
        e.examiner = sql::text(s.st, 4);
        e.impression = sql::text(s.st, 5);
        out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const StatsExam& x, const StatsExam& y) {
        return x.time != y.time ? x.time < y.time : x.rowid < y.rowid;
    });
    if (ok) *ok = true;
    return out;
}

int indexOfRowid(sqlite3* db, long long rowid) {
    sql::Stmt s(db, "SELECT \"项目索引\" FROM records WHERE rowid=?1");
    if (!s) return -1;
    s.integer(1, rowid);
    return s.step() == SQLITE_ROW ? sqlite3_column_int(s.st, 0) : -1;
}

}  // namespace usws::records
