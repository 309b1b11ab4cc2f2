/*
 * Builds the searchable text of an examination record and its index words, and turns a typed
 * keyword into the query terms compared against them. keywordText joins the record's fields in a
 * fixed order. indexWords expands that text into single characters and pairs of adjacent
 * characters. keywordQuery produces the pairs that any field containing the keyword must also
 * hold.
 */
#include "archive/Words.h"

#include <unordered_set>

#include "common/Text.h"

namespace usws::archive {
namespace {

// A separator is added only once out already holds text. Separator characters inside the value are
// dropped so that a value can never split into two fields.
void addField(std::string& out, std::string_view value) {
    if (!out.empty()) out += kFieldSeparator;
    for (char ch : asciiLower(value))
        if (ch != kFieldSeparator) out += ch;
}

}  // namespace

std::string keywordText(const records::ExamRecord& r) {
    std::string out;
    for (const std::string* s : {&r.itemName, &r.name}) addField(out, *s);
    addField(out, std::to_string(r.sex));
    addField(out, std::to_string(r.ageUnit));
    addField(out, r.age);
    addField(out, std::to_string(r.addressKind));
    for (const std::string* s : {&r.address, &r.department, &r.findings, &r.impression, &r.remark, &r.referrer, &r.examiner})
        addField(out, *s);
    // An empty time adds an empty field instead of being parsed.
    addField(out, r.timeText.empty() ? std::string() : records::dateTimeKeywordText(records::dateTimeFromText(r.timeText)));
    return out;
}

std::string indexWords(const std::string& text) {
    // The views point into text, which outlives the set, so no word is copied until it is
    // appended.
    std::unordered_set<std::string_view> seen;
    std::string out;
    auto add = [&](std::string_view w) {
        if (!seen.insert(w).second) return;
        if (!out.empty()) out += kFieldSeparator;
        out += w;
    };
    std::size_t from = 0;
    // Uses <= so that a trailing separator still yields a final empty field. After the last field,
    // end is text.size() and from passes it, which ends the loop.
    while (from <= text.size()) {
        std::size_t end = text.find(kFieldSeparator, from);
        if (end == std::string::npos) end = text.size();
        const std::string_view field(text.data() + from, end - from);
        std::size_t prev = std::string::npos;
        for (std::size_t i = 0; i < field.size();) {
            // A lead byte announcing more bytes than remain is cut at the field's end, so substr
            // never runs past it.
            const std::size_t len = std::min(utf8SeqLen(static_cast<unsigned char>(field[i])), field.size() - i);
            add(field.substr(i, len));
            // Each pair is the previous character plus this one: the field "abc" gives the words
            // a, b, ab, c, bc in that order.
            if (prev != std::string::npos) add(field.substr(prev, i + len - prev));
            prev = i;
            i += len;
        }
        from = end + 1;
    }
    return out;
}

std::vector<std::string> searchWords(const std::string& lowered) {
    std::vector<std::string> words;
    const auto chars = utf8Chars(lowered);
    if (chars.empty()) return words;
    // One or two characters already form a single index word, either a character or a pair.
    if (chars.size() <= 2) {
        words.push_back(lowered);
        return words;
    }
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        std::string w(chars[i]);
        w += chars[i + 1];
        bool seen = false;
        // For "abab" the pairs are ab, ba, ab, and the second ab is skipped.
        for (const auto& x : words) seen = seen || x == w;
        if (!seen) words.push_back(w);
    }
    return words;
}

KeywordQuery keywordQuery(const std::string& keyword) {
    KeywordQuery q;
    const std::string k = removeSpaces(keyword);
    q.sex = (k == "男" || k == "男性") ? 1 : (k == "女" || k == "女性") ? 2 : 0;
    // A sex word keeps its text and has no words. An empty keyword, or one holding the separator,
    // returns empty text, which matches nothing.
    if (q.sex || k.empty() || k.find(kFieldSeparator) != std::string::npos) {
        if (q.sex) q.text = k;
        return q;
    }
    q.text = asciiLower(k);
    q.words = searchWords(q.text);
    return q;
}

}  // namespace usws::archive
