#include "records/Statistics.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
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
constexpr int kFirstOrganParam = 5;  // ?3 and ?4: the groups asked for by examinationsInGroup

// (id, g, pos) rows of a key over the CTE rng(id, imp, pos): one per examination and group.
std::string setRows(StatsKey k, bool haveTable) {
    const std::string D = q(kDiseaseTable);
    if (k == StatsKey::Organ) {
        std::string s = "SELECT r.id AS id, o.g AS g, r.pos AS pos FROM rng r JOIN organs o ON ((r.m >> o.bit) & 1)=1";
        if (!haveTable) return s;
        return "SELECT DISTINCT d.exam AS id, d.organ AS g, r.pos AS pos FROM rng r JOIN " + D +
               " d ON d.exam=r.id UNION ALL " + s + " WHERE NOT EXISTS (SELECT 1 FROM " + D + " x WHERE x.exam=r.id)";
    }
    if (k == StatsKey::Diagnosis) {
        const std::string notRecorded = std::string("SELECT r.id, '") + kStatsNotRecorded + "', r.pos FROM rng r";
        if (!haveTable) return notRecorded;
        return "SELECT DISTINCT d.exam AS id, d.disease AS g, r.pos AS pos FROM rng r JOIN " + D +
               " d ON d.exam=r.id WHERE d.disease<>'' UNION ALL SELECT r.id, '" + kStatsNoDisease + "', r.pos FROM rng r WHERE EXISTS (SELECT 1 FROM " +
               D + " x WHERE x.exam=r.id) AND NOT EXISTS (SELECT 1 FROM " + D + " x WHERE x.exam=r.id AND x.disease<>'') UNION ALL " +
               notRecorded + " WHERE NOT EXISTS (SELECT 1 FROM " + D + " x WHERE x.exam=r.id)";
    }
    return "SELECT r.id, r.k_" + std::to_string(int(k)) + ", r.pos FROM rng r";
}

// The WITH clause that names, for each key asked, a CTE kN(id, g, pos) of its groups.
// The parameter holding every organ name, one a line, for usws_organs.
int organListParam(int organCount) { return kFirstOrganParam + organCount; }

std::string withClause(const std::vector<StatsKey>& keys, bool haveTable, int organCount, bool organMask) {
    // m: the organs named in the impression, one bit each (only where a key is the organ).
    std::string rng = "SELECT r.rowid AS id, usws_positive(r.\"诊断\") AS pos, " +
                      (organMask ? "usws_organs(r.\"诊断\", ?" + std::to_string(organListParam(organCount)) + ")" : std::string("0")) +
                      " AS m";
    for (StatsKey k : keys)
        if (!isSetKey(k)) rng += ", " + scalarExpr(k) + " AS k_" + std::to_string(int(k));
    rng += std::string(" FROM records r WHERE ") + kRange;
    std::string organs;
    for (int i = 0; i < organCount; ++i)
        organs += (i ? ",(?" : "(?") + std::to_string(kFirstOrganParam + i) + "," + std::to_string(i) + ")";
    std::string sql = "WITH rng AS MATERIALIZED (" + rng + "), organs(g,bit) AS (" +
                      (organCount ? "VALUES " + organs : std::string("SELECT NULL, 0 WHERE 0")) + ")";
    for (std::size_t i = 0; i < keys.size(); ++i)
        sql += ", k" + std::to_string(i + 1) + "(id,g,pos) AS (" + setRows(keys[i], haveTable) + ")";
    return sql;
}

void positiveFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
    const int n = sqlite3_value_bytes(v[0]);
    sqlite3_result_int(ctx, text && !isNormalImpression(std::string_view(text, std::size_t(n))) ? 1 : 0);
}

// The organ names of a query, parsed once per statement: the names, their first characters (a
// UTF-8 character's bytes) with the names beginning with each, and a bit per code point below
// U+10000 that begins a name, so that most characters of a text are passed over with one lookup.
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

OrganNames* parseOrganNames(std::string_view rest) {
    auto* names = new OrganNames;
    names->begins[0xFFFF / 64] |= 1ULL << (0xFFFF % 64);  // 4-byte characters are always looked at
    while (!rest.empty() && names->names.size() < 63) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0) {
            const std::string name(rest.substr(0, end));
            const std::size_t len = std::min(charLength(static_cast<unsigned char>(name[0])), name.size());
            const std::string first = name.substr(0, len);
            auto it = std::find_if(names->byFirst.begin(), names->byFirst.end(), [&](const auto& e) { return e.first == first; });
            if (it == names->byFirst.end()) it = names->byFirst.insert(names->byFirst.end(), {first, {}});
            it->second.push_back(int(names->names.size()));
            names->names.push_back(name);
            const unsigned cp = codePoint(name.data(), name.size());
            names->begins[cp / 64] |= 1ULL << (cp % 64);
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return names;
}

// usws_organs(text, names): a bit for each name (one a line, at most 63) found in the text. One pass
// over the text's characters, looking up the names that begin with each.
void organsFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    auto* names = static_cast<OrganNames*>(sqlite3_get_auxdata(ctx, 1));
    if (!names) {
        const auto* list = reinterpret_cast<const char*>(sqlite3_value_text(v[1]));
        sqlite3_set_auxdata(ctx, 1, parseOrganNames(list ? std::string_view(list, std::size_t(sqlite3_value_bytes(v[1]))) : std::string_view()),
                            [](void* p) { delete static_cast<OrganNames*>(p); });
        names = static_cast<OrganNames*>(sqlite3_get_auxdata(ctx, 1));
        if (!names) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
    const std::string_view t = text ? std::string_view(text, std::size_t(sqlite3_value_bytes(v[0]))) : std::string_view();
    long long mask = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = std::min(charLength(static_cast<unsigned char>(t[i])), t.size() - i);
        const unsigned cp = codePoint(t.data() + i, t.size() - i);
        if (names->begins[cp / 64] & (1ULL << (cp % 64))) {
            const std::string_view ch = t.substr(i, len);
            for (const auto& [first, which] : names->byFirst) {
                if (first != ch) continue;
                for (int n : which)
                    if (t.substr(i, names->names[std::size_t(n)].size()) == names->names[std::size_t(n)]) mask |= 1LL << n;
            }
        }
        i += len;
    }
    sqlite3_result_int64(ctx, mask);
}

void registerFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "usws_organs", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               organsFunction, nullptr, nullptr, nullptr);
    // Already there on a connection that ran statistics before: SQLite then keeps the first one.
    sqlite3_create_function_v2(db, "usws_positive", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               positiveFunction, nullptr, nullptr, nullptr);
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

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db);
            sqlite3_finalize(st_);
            st_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    void bind(int i, const std::string& text) { if (st_) sqlite3_bind_text(st_, i, text.c_str(), int(text.size()), SQLITE_TRANSIENT); }
    void bindCommon(const StatsQuery& qy) {
        const Bounds b = bounds(qy);
        bind(1, b.from);
        bind(2, b.to);
        std::string list;
        for (std::size_t i = 0; i < qy.organs.size(); ++i) {
            bind(kFirstOrganParam + int(i), qy.organs[i]);
            list += qy.organs[i] + "\n";
        }
        bind(organListParam(int(qy.organs.size())), list);
    }
    // SQLITE_ROW, SQLITE_DONE or an error (noted).
    int step() {
        if (!st_) return SQLITE_ERROR;
        const int rc = sqlite3_step(st_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
        return rc;
    }
    std::string text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(st_, c))) : std::string();
    }
    long long integer(int c) const { return sqlite3_column_int64(st_, c); }
    const std::string& error() const { return error_; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::string error_;
};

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
    registerFunctions(db);
    const bool haveTable = sql::schemaHas(db, "table", kDiseaseTable);
    const int organs = int(qy.organs.size());

    std::string sql;
    const bool cross = qy.then.has_value();
    const bool organPlain = (qy.by == StatsKey::Organ && (!cross || !isSetKey(*qy.then))) ||
                            (cross && *qy.then == StatsKey::Organ && !isSetKey(qy.by));
    if (!isSetKey(qy.by) && (!cross || !isSetKey(*qy.then))) {
        // One pass over the range's rows.
        // One pass over the range's rows; every examination falls in one group, so the groups sum up
        // to the range's total.
        sql = "SELECT " + scalarExpr(qy.by) + (cross ? ", " + scalarExpr(*qy.then) : std::string(", ''")) +
              ", count(*), coalesce(sum(usws_positive(r.\"诊断\")),0) FROM records r WHERE " + kRange + (cross ? " GROUP BY 1,2" : " GROUP BY 1");
    } else if (organPlain) {
        // Organs with at most a plain second key, in one pass over the range's rows: the older
        // examinations are grouped by the set of organs their impression names (few distinct sets),
        // spread over the organs here; those with recorded organs (set -1 here) are counted again by
        // their recorded organs. Every examination is in exactly one row of the first part, which
        // gives the total.
        const std::optional<StatsKey> other = qy.by == StatsKey::Organ ? qy.then : std::optional<StatsKey>(qy.by);
        const std::string k = other ? scalarExpr(*other) : std::string("''");
        const std::string D = q(kDiseaseTable);
        const std::string mask = "usws_organs(r.\"诊断\", ?" + std::to_string(organListParam(organs)) + ")";
        sql = "SELECT 0, " + (haveTable ? "CASE WHEN EXISTS (SELECT 1 FROM " + D + " x WHERE x.exam=r.rowid) THEN -1 ELSE " + mask + " END" : mask) +
              ", " + k + ", count(*), coalesce(sum(usws_positive(r.\"诊断\")),0) FROM records r WHERE " + kRange + " GROUP BY 2,3";
        if (haveTable)
            sql += " UNION ALL SELECT 1, g, k, count(*), sum(pos) FROM (SELECT DISTINCT d.exam, d.organ AS g, " + k +
                   " AS k, usws_positive(r.\"诊断\") AS pos FROM records r JOIN " + D + " d ON d.exam=r.rowid WHERE " + kRange +
                   ") GROUP BY 2,3";
    } else {
        // The range's rows are read once into rng; a last row with NULL groups carries its total.
        std::vector<StatsKey> keys{qy.by};
        if (cross) keys.push_back(*qy.then);
        sql = withClause(keys, haveTable, organs, qy.by == StatsKey::Organ || qy.then == StatsKey::Organ);
        sql += cross ? " SELECT a.g, b.g, count(*), sum(a.pos) FROM k1 a JOIN k2 b ON b.id=a.id GROUP BY 1,2"
                     : " SELECT a.g, '', count(*), sum(a.pos) FROM k1 a GROUP BY 1";
        sql += " UNION ALL SELECT NULL, NULL, count(*), coalesce(sum(pos),0) FROM rng";
    }
    Statement s(db, sql);
    s.bindCommon(qy);
    std::vector<StatsRow> rows;
    bool haveTotal = false;
    int rc;
    if (organPlain) {
        const bool organFirst = qy.by == StatsKey::Organ;
        std::map<std::pair<std::string, std::string>, std::pair<long long, long long>> cells;
        auto add = [&](const std::string& organ, const std::string& k, long long n, long long pos) {
            auto& c = cells[organFirst ? std::pair{organ, k} : std::pair{k, organ}];
            c.first += n;
            c.second += pos;
        };
        haveTotal = true;
        while ((rc = s.step()) == SQLITE_ROW) {
            if (s.integer(0) == 1) {
                add(s.text(1), s.text(2), s.integer(3), s.integer(4));
                continue;
            }
            res.total += s.integer(3);
            res.totalPositive += s.integer(4);
            const long long m = s.integer(1);
            if (m < 0) continue;
            for (std::size_t b = 0; b < qy.organs.size() && b < 63; ++b)
                if (m & (1LL << b)) add(qy.organs[b], s.text(2), s.integer(3), s.integer(4));
        }
        for (const auto& [g, c] : cells) rows.push_back({g.first, g.second, c.first, c.second});
    } else while ((rc = s.step()) == SQLITE_ROW) {
        if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) {
            res.total = s.integer(2);
            res.totalPositive = s.integer(3);
            haveTotal = true;
            continue;
        }
        rows.push_back({s.text(0), s.text(1), s.integer(2), s.integer(3)});
    }
    if (rc != SQLITE_DONE) {
        res.error = s.error();
        return res;
    }
    if (!haveTotal)
        for (const auto& r : rows) {
            res.total += r.count;
            res.totalPositive += r.positive;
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
    registerFunctions(db);
    const bool haveTable = sql::schemaHas(db, "table", kDiseaseTable);
    std::vector<StatsKey> keys{qy.by};
    if (qy.then) keys.push_back(*qy.then);
    std::string sql = withClause(keys, haveTable, int(qy.organs.size()), qy.by == StatsKey::Organ || qy.then == StatsKey::Organ);
    sql += " SELECT r.rowid, r.\"项目索引\", r.\"姓名\", r.\"性别\", r.\"时间\", r.\"检查医师\", r.\"诊断\" FROM records r WHERE r.rowid IN "
           "(SELECT id FROM k1 WHERE g=?3)";
    if (qy.then) sql += " AND r.rowid IN (SELECT id FROM k2 WHERE g=?4)";
    sql += " ORDER BY r.\"时间\", r.rowid";
    Statement s(db, sql);
    s.bindCommon(qy);
    s.bind(3, group);
    s.bind(4, group2);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        StatsExam e;
        e.rowid = s.integer(0);
        e.index = int(s.integer(1));
        e.name = s.text(2);
        e.sex = int(s.integer(3));
        e.time = s.text(4);
        e.examiner = s.text(5);
        e.impression = s.text(6);
        out.push_back(std::move(e));
    }
    if (ok) *ok = rc == SQLITE_DONE;
    return out;
}

int indexOfRowid(sqlite3* db, long long rowid) {
    Statement s(db, "SELECT \"项目索引\" FROM records WHERE rowid=?1");
    if (!s.get()) return -1;
    sqlite3_bind_int64(s.get(), 1, rowid);
    return s.step() == SQLITE_ROW ? int(s.integer(0)) : -1;
}

}  // namespace usws::records
