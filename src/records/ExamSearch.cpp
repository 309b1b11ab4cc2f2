// The 记录 page's search over the examination table: from the search index (records/SearchIndex)
// when the file has it, else by reading every row; both give the same hits.
#include "records/ExamDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/Text.h"
#include "records/SearchIndex.h"

namespace usws::records {
namespace {

// Plain substring test; the needle is already lower case when ignoreCase.
bool contains(std::string_view hay, std::string_view needle, bool ignoreCase) {
    if (needle.empty()) return true;
    if (!ignoreCase) return hay.find(needle) != std::string_view::npos;
    if (hay.size() < needle.size()) return false;
    const char first = needle[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - 32) : first;
    for (std::size_t i = 0, end = hay.size() - needle.size(); i <= end; ++i) {
        char c = hay[i];
        if (c != first && c != firstUpper) continue;
        std::size_t k = 1;
        for (; k < needle.size(); ++k) {
            char h = hay[i + k];
            if (h >= 'A' && h <= 'Z') h = char(h + 32);
            if (h != needle[k]) break;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// The keyword form of a stored date-time text "YYYY-MM-DD HH:MM:SS" written into buf (at least 64
// bytes) without going through QDateTime: the search does this for every row. Returns its length.
std::size_t keywordDateText(std::string_view t, char* buf) {
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n && i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() != 19) {
        std::string s = dateTimeKeywordText(dateTimeFromText(std::string(t)));
        std::size_t n = std::min<std::size_t>(s.size(), 63);
        std::memcpy(buf, s.data(), n);
        return n;
    }
    int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
    int n = std::snprintf(buf, 64, "%d年%d月%d日", y, mo, d);
    if (h || mi || se) {
        n += std::snprintf(buf + n, 64 - std::size_t(n), "%d时", h);
        if (mi || se) n += std::snprintf(buf + n, 64 - std::size_t(n), "%d分", mi);
        if (se) n += std::snprintf(buf + n, 64 - std::size_t(n), "%d秒", se);
    }
    return std::size_t(n);
}

}  // namespace

bool SearchCriteria::empty() const {
    return removeSpaces(name).empty() && removeSpaces(referrer).empty() && removeSpaces(examiner).empty() &&
           removeSpaces(keyword).empty();
}

namespace {

// The columns of "records" every search reads, in this order (the row tests below rely on it), then
// the rowid.
const std::string kSearchColumns = [] {
    std::string s;
    for (const char* f : {"项目索引", "父项索引", "项目名称", "姓名", "性别", "年龄单位", "年龄", "地址标识", "地址", "送检科室", "描述",
                          "诊断", "备注", "送检医师", "检查医师", "时间"})
        s += std::string("records.\"") + f + "\",";
    return s + "records.rowid";
}();

// The criteria of one search, with spaces removed, and the tests of one row read with kSearchColumns.
struct RowTest {
    std::string name, referrer, examiner, keyword, kw;
    int sexKeyword = 0;

    explicit RowTest(const SearchCriteria& c)
        : name(removeSpaces(c.name)), referrer(removeSpaces(c.referrer)), examiner(removeSpaces(c.examiner)),
          keyword(removeSpaces(c.keyword)), kw(asciiLower(keyword)) {
        sexKeyword = (keyword == "男" || keyword == "男性") ? 1 : (keyword == "女" || keyword == "女性") ? 2 : 0;
    }
    bool empty() const { return name.empty() && referrer.empty() && examiner.empty() && keyword.empty(); }

    static std::string_view view(sqlite3_stmt* s, int i) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string_view(p ? p : "", std::size_t(sqlite3_column_bytes(s, i)));
    }
    bool keywordMatches(sqlite3_stmt* s) const {
        if (sexKeyword) return sqlite3_column_int(s, 4) == sexKeyword;
        for (int i = 2; i <= 14; ++i) {
            if (i == 4 || i == 5 || i == 7) {
                char buf[16];
                int len = std::snprintf(buf, sizeof buf, "%d", sqlite3_column_int(s, i));
                if (contains(std::string_view(buf, std::size_t(len)), kw, true)) return true;
            } else if (contains(view(s, i), kw, true)) {
                return true;
            }
        }
        std::string_view t = view(s, 15);
        if (t.empty()) return false;
        char buf[64];
        return contains(std::string_view(buf, keywordDateText(t, buf)), kw, true);
    }
    // In the order name, referrer, examiner, keyword; the first failing test rejects the row.
    bool matches(sqlite3_stmt* s) const {
        if (!name.empty() && !contains(view(s, 3), name, false)) return false;
        if (!referrer.empty() && !contains(view(s, 13), referrer, false)) return false;
        if (!examiner.empty() && !contains(view(s, 14), examiner, false)) return false;
        if (!keyword.empty() && !keywordMatches(s)) return false;
        return true;
    }
};

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!len || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

bool ExamDatabase::hasSearchIndex() {
    if (hasSearchIndex_ < 0) hasSearchIndex_ = records::hasSearchIndex(t_) ? 1 : 0;
    return hasSearchIndex_ == 1;
}

bool ExamDatabase::buildSearchIndex(const std::function<void(int, int)>& progress) {
    const bool ok = records::buildSearchIndex(t_, progress);
    hasSearchIndex_ = -1;
    return ok;
}

std::vector<SearchHit> ExamDatabase::search(const SearchCriteria& c) {
    lastSearchFromIndex_ = false;
    const RowTest test(c);
    if (test.empty()) return {};
    if (!hasSearchIndex()) return searchByScan(c);
    // Every criterion is looked up in the words table (each name criterion in its own column, the
    // keyword in 关键词). One or two characters are one word: exactly the rows that contain them, for
    // the keyword except on the rows with an unusual date-time text, which are tested one by one.
    // Longer texts give a superset that the row tests narrow. The name columns hold Latin letters in
    // both cases but the tokenizer folds them: a superset too, narrowed the same way. The sex words
    // test 性别 in the small hit table.
    std::string match;
    auto add = [&](const std::string& text, int column) {
        if (text.empty() || !validUtf8(text)) return false;
        if (!match.empty()) match += " AND ";
        match += searchPhrase(column > 0 ? text : asciiLower(text), column);
        return true;
    };
    add(test.name, col::Name);
    add(test.referrer, col::Referrer);
    add(test.examiner, col::Examiner);
    const bool icu = sqlite3_compileoption_used("ENABLE_ICU");  // lower() must change ASCII only
    const bool keywordInIndex = !test.keyword.empty() && !test.sexKeyword && !icu && add(test.keyword, -1);
    const bool keywordDone = test.keyword.empty() || test.sexKeyword || (keywordInIndex && charCount(test.keyword) <= 2);
    if (match.empty() && !test.sexKeyword) return searchByScan(c);

    const std::string fts = std::string("\"") + kShortTable + "\"";
    const std::string from = fts, where = fts + " MATCH ?1";
    auto bind = [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, match.data(), int(match.size()), SQLITE_TRANSIENT); };

    std::vector<Found> found;
    int rc;
    if (keywordDone) {
        // Nothing left to test but the name criteria and 性别: the hits come from the small hit table.
        const std::string hit = std::string("\"") + kSearchHitTable + "\"";
        const std::string sex = test.sexKeyword ? "h.\"性别\"=" + std::to_string(test.sexKeyword) : std::string();
        const std::string cols = "SELECT h.id,h.\"性别\",h.\"项目名称\",h.\"姓名\",h.\"送检医师\",h.\"检查医师\" FROM ";
        sqlite3_stmt* s = t_.statement(match.empty() ? cols + hit + " h WHERE " + sex + " ORDER BY h.id"
                                                    : cols + from + " CROSS JOIN " + hit + " h ON h.id=" + from + ".rowid WHERE " +
                                                          where + (sex.empty() ? "" : " AND " + sex));
        if (!s) return searchByScan(c);
        if (!match.empty()) bind(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!test.name.empty() && !contains(RowTest::view(s, 3), test.name, false)) continue;
            if (!test.referrer.empty() && !contains(RowTest::view(s, 4), test.referrer, false)) continue;
            if (!test.examiner.empty() && !contains(RowTest::view(s, 5), test.examiner, false)) continue;
            // 项目索引 and 父项索引 are filled in below.
            found.push_back({-1, -1, sqlite3_column_int(s, 1), std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)),
                             sqlite3_column_int64(s, 0)});
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return searchByScan(c);
        if (!placeHits(found)) return searchByScan(c);
    } else {
        sqlite3_stmt* s = t_.statement("SELECT " + kSearchColumns + " FROM " + from + " CROSS JOIN records ON records.rowid=" + from +
                                       ".rowid WHERE " + where);
        if (!s) return searchByScan(c);
        bind(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (!test.matches(s)) continue;  // the index gave a superset
            found.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 4),
                             std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)), sqlite3_column_int64(s, 16)});
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return searchByScan(c);
    }

    if (keywordInIndex) {
        // Rows whose date-time the index could not write in keyword form: tested here, merged in order.
        sqlite3_stmt* odd = t_.statement("SELECT " + kSearchColumns + " FROM records INDEXED BY \"" +
                                         kOddTimeIndex + "\" WHERE " + oddTimeCondition());
        if (!odd) return searchByScan(c);
        bool extra = false;
        while ((rc = sqlite3_step(odd)) == SQLITE_ROW) {
            if (!test.matches(odd)) continue;
            found.push_back({sqlite3_column_int(odd, 0), sqlite3_column_int(odd, 1), sqlite3_column_int(odd, 4),
                             std::string(RowTest::view(odd, 2)), std::string(RowTest::view(odd, 3)), sqlite3_column_int64(odd, 16)});
            extra = true;
        }
        sqlite3_reset(odd);
        if (rc != SQLITE_DONE) return searchByScan(c);
        if (extra) {
            std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rowid < b.rowid; });
            found.erase(std::unique(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rowid == b.rowid; }),
                        found.end());
        }
    }
    lastSearchFromIndex_ = true;
    return hitsFor(found);
}

bool ExamDatabase::placeHits(std::vector<Found>& found) {
    // A few hits read their own 项目索引 and 父项索引 by rowid; many take them from the table order
    // (项目索引 is the record number − 1, and an examination's parent is the month folder before it),
    // which costs one pass over the rowids instead of a look-up per hit.
    constexpr std::size_t kLookUps = 3000;
    if (found.size() <= kLookUps) {
        sqlite3_stmt* s = st("SELECT \"项目索引\",\"父项索引\" FROM records WHERE rowid=?1");
        if (!s) return false;
        for (auto& f : found) {
            sqlite3_bind_int64(s, 1, f.rowid);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s);
                noteStep(rc);
                return false;
            }
            f.index = sqlite3_column_int(s, 0);
            f.parent = (f.sex == 1 || f.sex == 2) ? sqlite3_column_int(s, 1) : -1;  // a folder's path is looked up whole
            sqlite3_reset(s);
        }
        return true;
    }
    std::vector<int> folders;  // indexes of the folder rows, ascending
    for (const auto& y : children(-1)) {
        folders.push_back(y.index);
        for (const auto& m : children(y.index)) folders.push_back(m.index);
    }
    std::sort(folders.begin(), folders.end());
    for (auto& f : found) {
        f.index = t_.recordNumberOfRowid(f.rowid) - 1;
        if (f.index < 0) return false;
        f.parent = -1;
        if (f.sex == 1 || f.sex == 2) {
            auto it = std::lower_bound(folders.begin(), folders.end(), f.index);
            if (it != folders.begin()) f.parent = *(it - 1);
        }
    }
    return true;
}

std::vector<SearchHit> ExamDatabase::searchByScan(const SearchCriteria& c) {
    const RowTest test(c);
    if (test.empty()) return {};
    sqlite3_stmt* s = t_.statement("SELECT " + kSearchColumns + " FROM records ORDER BY rowid");
    if (!s) return {};
    std::vector<Found> found;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (!test.matches(s)) continue;
        found.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 4),
                         std::string(RowTest::view(s, 2)), std::string(RowTest::view(s, 3)), sqlite3_column_int64(s, 16)});
    }
    sqlite3_reset(s);
    if (!noteStep(rc)) return {};
    return hitsFor(found);
}

std::vector<SearchHit> ExamDatabase::hitsFor(const std::vector<Found>& found) {
    std::vector<SearchHit> hits;
    std::unordered_map<int, std::string> paths;  // folder paths, each looked up once
    hits.reserve(found.size());
    for (const auto& f : found) {
        SearchHit h;
        h.index = f.index;
        h.sex = f.sex;
        h.title = (f.sex == 1 || f.sex == 2) ? f.name : f.itemName;
        h.image = f.sex == 1 ? img::Male : f.sex == 2 ? img::Female : img::FolderClosed;
        h.stateImage = h.image + 1;
        h.sexText = f.sex == 1 ? "男" : f.sex == 2 ? "女" : "";
        if (f.parent >= 0 && f.parent < f.index) {
            auto it = paths.find(f.parent);
            if (it == paths.end()) it = paths.emplace(f.parent, pathOf(f.parent)).first;
            h.path = it->second.empty() ? f.itemName : it->second + "\\" + f.itemName;
        } else {
            h.path = pathOf(f.index);
        }
        h.number = int(hits.size()) + 1;
        h.rowid = f.rowid;
        hits.push_back(std::move(h));
    }
    return hits;
}

}  // namespace usws::records
