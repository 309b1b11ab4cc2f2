/*
 * Reads and rewrites profile files held as lists of lines, where each line keeps its own
 * terminator so that a write returns every untouched line byte for byte. Every read goes through
 * loadShared, which caches up to eight parsed files by path and reuses a parse while the file's
 * bytes are unchanged. Writes take a private copy of that parse, edit its lines and save the whole
 * file atomically in GB18030. Section and key lookups take the first match, ignoring ASCII case
 * and dropping leading bytes up to 32, and name listings are cut to fit the fixed list buffer.
 */
#include "settings/IniFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/AtomicFile.h"
#include "common/Text.h"

namespace usws::ini {

// Drops every leading byte with a value of 0 to 32. UTF-8 continuation and lead bytes are all 128
// or more, so no part of a multibyte character is ever dropped.
std::string_view skipLeadingControl(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return s.substr(i);
}

// Leading bytes go as in skipLeadingControl, but the trailing side strips only space, tab and
// carriage return, so a trailing form feed stays.
static std::string_view trimBlanks(std::string_view s) {
    s = skipLeadingControl(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Section name of a "[name]" line, or nullopt.
std::optional<std::string_view> sectionOf(std::string_view line) {
    std::string_view s = skipLeadingControl(line);
    if (s.empty() || s.front() != '[') return std::nullopt;
    auto close = s.find(']');
    // An unclosed "[abc" still counts as section "abc", and text after the first ']' is ignored,
    // so "  [ Main ] x" gives "Main".
    std::string_view name = close == std::string_view::npos ? s.substr(1) : s.substr(1, close - 1);
    return trimBlanks(name);
}

// (key, raw value) of a "key=value" line, or nullopt.
static std::optional<std::pair<std::string_view, std::string_view>> keyValueOf(std::string_view line) {
    // Splits at the first '=', so a value may itself contain '='; the key is trimmed, while the
    // raw value is left for cookValue.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(trimBlanks(line.substr(0, eq)), line.substr(eq + 1));
}

std::optional<std::string_view> keyOf(std::string_view line) {
    auto kv = keyValueOf(line);
    if (!kv) return std::nullopt;
    return kv->first;
}

namespace {

// A parsed profile file. Lines keep their own terminators so that every line a write does not touch
// comes back byte for byte.
using Line = ProfileLine;

struct Parsed {
    std::vector<Line> lines;
    // Stays false when the file could not be read, in which case lines is empty.
    bool exists = false;
};

// Trims the value, then removes one pair of matching outer quotes, so 'x' gives x but "x' is kept,
// then bounds the result to kValueBufferBytes - 1 bytes, leaving room for the buffer's closing
// zero.
std::string cookValue(std::string_view raw) {
    std::string_view v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return gbPrefix(v, kValueBufferBytes - 1);
}

// The last files parsed, by path, with the bytes they were parsed from: a read of a file that did not
// change costs a comparison of its bytes, not a decoding (set.dll is read many times at start-up).
struct CachedFile {
    // The raw file bytes, compared in full on each read to decide whether the cached parse still
    // applies.
    std::string bytes;
    std::shared_ptr<const Parsed> parsed;
    // The cacheClock stamp of the last use; the smallest stamp is evicted first.
    unsigned long long used = 0;
};
// Guards cache, cacheClock and decodings together.
std::mutex cacheMutex;
std::map<std::string, CachedFile> cache;
unsigned long long cacheClock = 0;
std::size_t decodings = 0;
constexpr std::size_t kCachedFiles = 8;

// Returns a shared const parse, so a reader can keep it while another call replaces the cache
// entry.
std::shared_ptr<const Parsed> loadShared(const std::string& file) {
    auto bytes = readWholeFile(file);
    // An unreadable file yields an empty parse that is neither cached nor evicted; any older entry
    // for that path stays.
    if (!bytes) return std::make_shared<const Parsed>();
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = cache.find(file);
    if (it != cache.end() && it->second.bytes == *bytes) {
        it->second.used = ++cacheClock;
        return it->second.parsed;
    }
    ++decodings;
    auto p = std::make_shared<Parsed>();
    p->exists = true;
    p->lines = splitLines(fromGb18030(*bytes));
    // Evicts only when the path is new and eight files are already held; a changed file just
    // replaces its own entry.
    if (it == cache.end() && cache.size() >= kCachedFiles) {
        auto oldest = cache.begin();
        for (auto c = cache.begin(); c != cache.end(); ++c)
            if (c->second.used < oldest->second.used) oldest = c;
        cache.erase(oldest);
    }
    cache[file] = CachedFile{std::move(*bytes), p, ++cacheClock};
    return p;
}

}  // namespace

std::size_t decodingsSoFar() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return decodings;
}

namespace {

// A copy to change (writes).
Parsed load(const std::string& file) { return *loadShared(file); }

bool save(const std::string& file, const Parsed& p) {
    // Joins every line with its own terminator, encodes to GB18030 and writes with mode 0600
    // (owner read and write).
    return writeFileAtomically(file, toGb18030(joinLines(p.lines, 0, p.lines.size())), 0600);
}

// Index of the header line of the first section matching `section`, or npos.
std::size_t findSection(const Parsed& p, std::string_view section) {
    // The first matching header wins, so reads and writes never see a later section with the same
    // name.
    std::string_view want = skipLeadingControl(section);
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        auto s = sectionOf(p.lines[i].text);
        if (s && equalsIgnoreAsciiCase(*s, want)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section whose header is at `header`.
std::size_t sectionEnd(const Parsed& p, std::size_t header) {
    std::size_t i = header + 1;
    while (i < p.lines.size() && !sectionOf(p.lines[i].text)) ++i;
    return i;
}

std::size_t findKey(const Parsed& p, std::size_t header, std::string_view key) {
    std::string_view want = skipLeadingControl(key);
    std::size_t end = sectionEnd(p, header);
    // Only the section's own lines are searched; lines without '=' are skipped, and the first
    // matching key wins.
    for (std::size_t i = header + 1; i < end; ++i) {
        auto kv = keyValueOf(p.lines[i].text);
        if (kv && equalsIgnoreAsciiCase(kv->first, want)) return i;
    }
    return std::string::npos;
}

// Names in order, each with one zero byte, within the 255-byte list buffer (one byte is the list's
// closing zero); the last name that does not fit whole comes back cut short.
std::vector<std::string> fitNameList(const std::vector<std::string>& names) {
    // With room 254, if 250 bytes are used and a 10-byte name needs 11, it is cut to at most 3
    // bytes; at 253 used, nothing more is added.
    std::vector<std::string> out;
    std::size_t used = 0;
    const std::size_t room = kNameListBytes - 1;
    for (const auto& n : names) {
        std::size_t need = gbLength(n) + 1;
        if (used + need <= room) {
            out.push_back(n);
            used += need;
            continue;
        }
        if (room > used + 1) {
            std::string cut = gbPrefix(n, room - used - 1);
            if (!cut.empty()) out.push_back(cut);
        }
        break;
    }
    return out;
}

// New lines follow the file's first non-empty terminator; a new or single unterminated-line file
// gets "\r\n".
std::string eolOf(const Parsed& p) {
    for (const auto& l : p.lines)
        if (!l.eol.empty()) return l.eol;
    return "\r\n";
}

}  // namespace

// Each '\n' ends a line, and a '\r' just before it joins the terminator; so "a\r\nb" gives ("a",
// "\r\n") and ("b", ""), and empty text gives no lines.
std::vector<ProfileLine> splitLines(const std::string& text) {
    std::vector<ProfileLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        ProfileLine l;
        if (nl == std::string::npos) {
            l.text = text.substr(pos);
            pos = text.size();
        } else {
            std::size_t end = nl;
            if (end > pos && text[end - 1] == '\r') {
                --end;
                l.eol = "\r\n";
            } else {
                l.eol = "\n";
            }
            l.text = text.substr(pos, end - pos);
            pos = nl + 1;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// Joins lines in [from, to); joining all of splitLines(t) gives back t exactly.
std::string joinLines(const std::vector<ProfileLine>& lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += lines[i].text + lines[i].eol;
    return text;
}

// Returns def when the file, section or key is missing, but an existing key with an empty value
// returns "" rather than def.
std::string readValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) {
    const auto held = loadShared(file);
    const Parsed& p = *held;
    std::size_t h = findSection(p, section);
    if (h == std::string::npos) return def;
    std::size_t k = findKey(p, h, key);
    if (k == std::string::npos) return def;
    return cookValue(keyValueOf(p.lines[k].text)->second);
}

// Works on a copy of the cached parse and writes "key=value" with the value as given: no trimming
// or quoting.
bool writeValue(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value) {
    Parsed p = load(file);
    std::string eol = eolOf(p);
    std::string keyName(skipLeadingControl(key));
    std::string line = keyName + "=" + value;
    std::size_t h = findSection(p, section);
    if (h == std::string::npos) {
        // An unterminated last line gets a terminator first so the new header starts on its own
        // line.
        if (!p.lines.empty() && p.lines.back().eol.empty()) {
            if (p.lines.back().text.empty()) p.lines.pop_back();
            else p.lines.back().eol = eol;
        }
        p.lines.push_back({"[" + std::string(skipLeadingControl(section)) + "]", eol});
        p.lines.push_back({line, eol});
        return save(file, p);
    }
    std::size_t k = findKey(p, h, key);
    if (k != std::string::npos) {
        // An existing key is replaced in place, keeping its position and terminator.
        p.lines[k].text = line;
    } else {
        // After the section's last non-blank line, so blank separators stay between sections.
        std::size_t end = sectionEnd(p, h);
        std::size_t at = end;
        while (at > h + 1 && trimBlanks(p.lines[at - 1].text).empty()) --at;
        // If the line before the insertion point is the file's unterminated last line, it is ended
        // so the new key does not join it.
        if (at > 0 && p.lines[at - 1].eol.empty()) p.lines[at - 1].eol = eol;
        p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(at), Line{line, eol});
    }
    return save(file, p);
}

bool deleteKey(const std::string& file, const std::string& section, const std::string& key) {
    Parsed p = load(file);
    std::size_t h = findSection(p, section);
    // Nothing to delete counts as success and the file is not rewritten.
    if (h == std::string::npos) return true;
    std::size_t k = findKey(p, h, key);
    if (k == std::string::npos) return true;
    // Only the first matching key line is removed, so a later duplicate in the same section
    // becomes the one reads find.
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(k));
    return save(file, p);
}

bool deleteSection(const std::string& file, const std::string& section) {
    Parsed p = load(file);
    std::size_t h = findSection(p, section);
    if (h == std::string::npos) return true;
    std::size_t end = sectionEnd(p, h);
    // Removes the header through the section's trailing blank and comment lines; a later section
    // of the same name then becomes the one found.
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(h), p.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return save(file, p);
}

std::vector<std::string> listSections(const std::string& file) {
    const auto held = loadShared(file);
    const Parsed& p = *held;
    std::vector<std::string> names;
    for (const auto& l : p.lines)
        if (auto s = sectionOf(l.text); s && !s->empty()) names.emplace_back(*s);
    return fitNameList(names);
}

std::vector<std::string> listKeys(const std::string& file, const std::string& section) {
    const auto held = loadShared(file);
    const Parsed& p = *held;
    std::size_t h = findSection(p, section);
    if (h == std::string::npos) return {};
    std::vector<std::string> names;
    std::size_t end = sectionEnd(p, h);
    for (std::size_t i = h + 1; i < end; ++i)
        if (auto kv = keyValueOf(p.lines[i].text); kv && !kv->first.empty()) names.emplace_back(kv->first);
    return fitNameList(names);
}

std::pair<std::string, std::string> readTwoPartValue(const std::string& file, const std::string& section,
                                                     const std::string& key) {
    std::string v = readValue(file, section, key, {});
    // A value without the separator is all first part; "A★◎◆B★◎◆C" gives (A, B) and drops C; "★◎◆"
    // alone gives two empty parts.
    if (v.find(kTwoPartSeparator) == std::string::npos) return {v, {}};
    auto parts = splitList(v, kTwoPartSeparator);
    if (parts.empty()) return {{}, {}};
    if (parts.size() == 1) return {parts[0], {}};
    return {parts[0], parts[1]};
}

}  // namespace usws::ini

namespace usws {

// UTF-8 never lets a separator match inside another character, which is the double-byte rule.
std::vector<std::string> splitList(const std::string& value, const std::string& sep) {
    // "a§§b§" gives a, "", b; "a§b" gives a, b; empty input or an empty separator gives no items.
    std::vector<std::string> items;
    if (sep.empty()) return items;
    std::size_t pos = 0;
    while (true) {
        auto at = value.find(sep, pos);
        if (at == std::string::npos) {
            if (pos < value.size()) items.push_back(value.substr(pos));
            break;
        }
        items.push_back(value.substr(pos, at - pos));
        pos = at + sep.size();
    }
    return items;
}

// For items that do not contain the separator, splitList returns exactly these items: ["a", ""]
// gives "a§§" and splits back to a, "".
std::string joinList(const std::vector<std::string>& items, const std::string& sep) {
    std::string out;
    for (const auto& i : items) out += i + sep;
    return out;
}

}  // namespace usws
