/*
 * Keeps personal templates, each a description and conclusion pair, in a profile file where a
 * section names an organ and a key names a disease. Plain reads, single writes and deletes go
 * through the ini functions. Renames and moves instead load the whole file as lines through
 * TemplateFile, edit those lines and rewrite the file atomically in GB18030. Values are escaped so
 * that line breaks, control bytes and ★ fit on one line, and before any name list grows it is
 * checked against ini::kNameListBytes. A move takes two steps: markOrgan or markDisease stores raw
 * text in mark_, then moveBefore or moveAfter uses it up; every rename and delete clears the mark.
 */
#include "templates/TemplateStore.h"

#include <algorithm>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "settings/IniFile.h"

namespace usws::templates {

// ---------------------------------------------------------------------------------------------
// Escaping

namespace {
// Matched by its bytes, so a ★ in the text is written as the two characters \* and
// unescapeTemplateText restores it.
constexpr std::string_view kStar = "★";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check isHex first; any other character falls through to the last line and gives a
// meaningless value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
// Writes the byte as \x and two upper-case hex digits, e.g. a tab (0x09) becomes "\x09" and DEL
// becomes "\x7F".
void appendHexEscape(std::string& out, unsigned char c) {
    static const char* digits = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}
}  // namespace

std::string escapeTemplateText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Backslashes are doubled first, so text that already holds a literal "\n" is stored as
        // "\\n" and reads back as the same two characters, not as a line break.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            appendHexEscape(out, c);
        } else if (text.compare(i, kStar.size(), kStar) == 0) {
            out += "\\*";
            i += kStar.size() - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescapeTemplateText(const std::string& stored) {
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        char c = stored[i];
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= stored.size()) {
            out += c;
            continue;
        }
        char n = stored[i + 1];
        if (n == '\\') {
            out += '\\';
            ++i;
        } else if (n == 'r') {
            out += '\r';
            ++i;
        } else if (n == 'n') {
            out += '\n';
            ++i;
        } else if (n == '*') {
            out += kStar;
            ++i;
        } else if (n == 'x' && i + 3 < stored.size() && isHex(stored[i + 2]) && isHex(stored[i + 3]) &&
                   hexValue(stored[i + 2]) < 8) {
            out += static_cast<char>(hexValue(stored[i + 2]) * 16 + hexValue(stored[i + 3]));
            i += 3;
        } else {
            // Only the backslash is copied here; the character after it is handled by the next
            // pass of the loop.
            out += c;  // a backslash written by hand
        }
    }
    return out;
}

std::string composeValue(const std::string& description, const std::string& conclusion) {
    // The two parts are escaped separately, so neither can hold a raw line break or control byte
    // that would end or damage the line.
    std::string value = escapeTemplateText(description) + ini::kTwoPartSeparator + escapeTemplateText(conclusion);
    // The profile reader drops leading blanks and control bytes, and unquotes a value that starts and
    // ends with the same quotation mark: the first character must survive as it is.
    unsigned char first = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
    // E.g. a description that starts with a space gives a value starting "\x20", and a leading '"'
    // becomes "\x22"; both unescape back because they are below 0x80.
    if (!value.empty() && (first <= 0x20 || first == '"' || first == '\'')) {
        std::string head;
        appendHexEscape(head, first);
        value = head + value.substr(1);
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Messages and names

std::string moveMessage(MoveResult r) {
    // Only the three refusals have a message; every other result gives empty text.
    switch (r) {
        case MoveResult::OrganOntoDisease: return "器官项不能移动到疾病项，本次平移取消。";
        case MoveResult::DiseaseOntoOrgan: return "疾病项不能移动到器官项，本次平移取消。";
        case MoveResult::DuplicateDisease: return "同一器官项内不许有两个同名疾病，本次平移取消。";
        default: return {};
    }
}

// Control bytes are removed as well as spaces, so a pasted tab or line break cannot split a header
// or key line.
std::string normalizeName(const std::string& typed) {
    std::string s = removeSpaces(typed);
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            s.end());
    return s;
}

std::string organNameProblem(const std::string& name) {
    if (name.empty()) return "器官名称不能为空！";
    // A ']' inside the name would end the section header early.
    if (name.find(']') != std::string::npos) return "器官名称不能含有“]”！";
    return {};
}

std::string diseaseNameProblem(const std::string& name) {
    if (name.empty()) return "疾病名称不能为空！";
    // An '=' would split the key from its value, and a leading '[' would make the line read as a
    // section header; front() is reached only after the empty check.
    if (name.find('=') != std::string::npos || name.front() == '[') return "疾病名称不能含有“=”，也不能以“[”开头！";
    return {};
}

std::string saveMessage(SaveResult r, bool newOrgan) {
    switch (r) {
        case SaveResult::TooLong: return "模板内容过长，请删减后再保存！";
        case SaveResult::ListFull:
            // newOrgan decides which list is reported as full: the organ list or that organ's
            // disease list.
            return newOrgan ? "器官名称已太多，无法再添加新器官！" : "此器官的疾病名称已太多，无法再添加新疾病！";
        case SaveResult::WriteFailed: return "个人模板文件无法写入，本次保存取消。";
        default: return {};
    }
}

std::string renameMessage(RenameResult r, bool organ, const std::string& newName) {
    switch (r) {
        // Reuses the same name checks, so the message names the rule that was broken.
        case RenameResult::BadName: return organ ? organNameProblem(newName) : diseaseNameProblem(newName);
        case RenameResult::NameTaken:
            return organ ? "已有同名器官，本次重命名取消。" : "同一器官项内不许有两个同名疾病，本次重命名取消。";
        case RenameResult::ListFull:
            return organ ? "器官名称已太多，新名称过长，本次重命名取消。" : "此器官的疾病名称已太多，新名称过长，本次重命名取消。";
        case RenameResult::WriteFailed: return "个人模板文件无法写入，本次重命名取消。";
        default: return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The file as lines, read the way the profile reader reads it, for the whole-file rewrites.

namespace {

using ini::joinLines;
using ini::keyOf;
using ini::sectionOf;
using ini::skipLeadingControl;
using ini::splitLines;
using Line = ini::ProfileLine;

// Each line keeps its own line break, so joinLines writes unedited lines back byte for byte.
// exists stays false, with no lines, when the file cannot be read.
struct TemplateFile {
    std::vector<Line> lines;
    bool exists = false;

    static TemplateFile load(const std::string& path) {
        TemplateFile f;
        auto bytes = readWholeFile(path);
        if (!bytes) return f;
        f.exists = true;
        f.lines = splitLines(fromGb18030(*bytes));
        return f;
    }

    bool save(const std::string& path) {
        // A line that no longer ends the file needs its break.
        std::string eol = lineBreak();
        // After an insert or erase, a line that had no break because it was last may now have
        // lines after it. Only the final line may stay without a break.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].eol.empty()) lines[i].eol = eol;
        return writeFileAtomically(path, toGb18030(joinLines(lines, 0, lines.size())));
    }

    // The first break found in the file is reused; CRLF is used when no line has a break, as in an
    // empty or one-line file.
    std::string lineBreak() const {
        for (const auto& l : lines)
            if (!l.eol.empty()) return l.eol;
        return "\r\n";
    }

    std::size_t findSection(std::string_view name) const {
        // The match ignores ASCII case and leading control bytes in the wanted name, so it finds
        // the same section the profile reader would.
        std::string_view want = skipLeadingControl(name);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto s = sectionOf(lines[i].text);
            if (s && equalsIgnoreAsciiCase(*s, want)) return i;
        }
        return npos;
    }

    // Returns the index of the next header, or lines.size(). E.g. a header at 3 and the next at 7
    // give 7, so lines [3, 7) are the section.
    std::size_t sectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines.size() && !sectionOf(lines[i].text)) ++i;
        return i;
    }

    // Header lines of the listed (named) sections, in file order.
    std::vector<std::size_t> organHeaders() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (auto s = sectionOf(lines[i].text); s && !s->empty()) out.push_back(i);
        return out;
    }

    // Key lines of the section at `header`, in file order.
    std::vector<std::size_t> keyLines(std::size_t header) const {
        std::vector<std::size_t> out;
        std::size_t end = sectionEnd(header);
        for (std::size_t i = header + 1; i < end; ++i)
            if (auto k = keyOf(lines[i].text); k && !k->empty()) out.push_back(i);
        return out;
    }

    std::size_t findKey(std::size_t header, std::string_view key) const {
        std::string_view want = skipLeadingControl(key);
        for (std::size_t i : keyLines(header))
            if (equalsIgnoreAsciiCase(*keyOf(lines[i].text), want)) return i;
        return npos;
    }

    static constexpr std::size_t npos = std::string::npos;
};

// Whether names, each with its closing zero byte, fit the list buffer whole.
bool namesFit(const std::vector<std::string>& names) {
    std::size_t used = 0;
    // Each name costs its GBK byte length plus one. E.g. 肝 and 胆 use 2+1 and 2+1, so 6 bytes; one
    // byte of the buffer is kept spare.
    for (const auto& n : names) used += gbLength(n) + 1;
    return used <= ini::kNameListBytes - 1;
}

std::vector<std::string> allOrganNames(const TemplateFile& f) {
    std::vector<std::string> names;
    for (std::size_t h : f.organHeaders()) names.emplace_back(*sectionOf(f.lines[h].text));
    return names;
}

std::vector<std::string> allKeyNames(const TemplateFile& f, std::size_t header) {
    std::vector<std::string> names;
    for (std::size_t k : f.keyLines(header)) names.emplace_back(*keyOf(f.lines[k].text));
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TemplateStore

TemplateStore::TemplateStore(std::string path) : path_(std::move(path)) {}

std::vector<std::string> TemplateStore::organs() const { return ini::listSections(path_); }

std::vector<std::string> TemplateStore::diseases(const std::string& organ) const {
    return ini::listKeys(path_, organ);
}

Template TemplateStore::read(const std::string& organ, const std::string& disease) const {
    // Each part is unescaped on its own after the ini reader splits the stored value.
    auto [first, second] = ini::readTwoPartValue(path_, organ, disease);
    return {unescapeTemplateText(first), unescapeTemplateText(second)};
}

SaveResult TemplateStore::save(const std::string& organ, const std::string& disease,
                               const std::string& description, const std::string& conclusion) {
    // Trailing spaces are trimmed before escaping. The length is measured in GBK bytes against the
    // value buffer less one, and it is checked before the file is read.
    std::string value = composeValue(trimRightSpaces(description), trimRightSpaces(conclusion));
    if (gbLength(value) > ini::kValueBufferBytes - 1) return SaveResult::TooLong;

    TemplateFile f = TemplateFile::load(path_);
    std::size_t h = f.findSection(organ);
    // Only a name that would grow a list is checked: a new organ against the organ list, or a new
    // disease against its organ's keys. Overwriting an existing key needs no check.
    if (h == TemplateFile::npos) {
        auto names = allOrganNames(f);
        names.push_back(organ);
        if (!namesFit(names)) return SaveResult::ListFull;
    } else if (f.findKey(h, disease) == TemplateFile::npos) {
        auto names = allKeyNames(f, h);
        names.push_back(disease);
        if (!namesFit(names)) return SaveResult::ListFull;
    }
    return ini::writeValue(path_, organ, disease, value) ? SaveResult::Saved : SaveResult::WriteFailed;
}

RenameResult TemplateStore::renameOrgan(const std::string& oldName, const std::string& newNameTyped) {
    // Any edit clears a pending move, because the marked text may no longer match the file.
    mark_.reset();
    std::string newName = normalizeName(newNameTyped);
    if (!organNameProblem(newName).empty()) return RenameResult::BadName;
    // The comparison is exact, so a rename that only changes letter case goes on; the clash check
    // below skips the organ's own header.
    if (newName == oldName) return RenameResult::Unchanged;
    TemplateFile f = TemplateFile::load(path_);
    std::size_t h = f.findSection(oldName);
    if (h == TemplateFile::npos) return RenameResult::NotFound;
    std::vector<std::string> names;
    // The organ's own slot takes the new name, so the list is measured as it will be after the
    // rename.
    for (std::size_t other : f.organHeaders()) {
        if (other == h) {
            names.push_back(newName);
            continue;
        }
        std::string name(*sectionOf(f.lines[other].text));
        if (equalsIgnoreAsciiCase(name, newName)) return RenameResult::NameTaken;
        names.push_back(name);
    }
    // ListFull is returned only when the list fits now and would not fit after the rename; a list
    // already over the limit can still be renamed.
    if (!namesFit(names) && namesFit(allOrganNames(f))) return RenameResult::ListFull;

    // Whatever comes before the '[' and after the first ']' is kept, so only the name inside the
    // brackets changes.
    std::string& text = f.lines[h].text;
    std::size_t open = text.find('[');
    std::size_t close = text.find(']', open);
    std::string rest = close == std::string::npos ? std::string() : text.substr(close + 1);
    text = text.substr(0, open) + "[" + newName + "]" + rest;
    return f.save(path_) ? RenameResult::Renamed : RenameResult::WriteFailed;
}

RenameResult TemplateStore::renameDisease(const std::string& organ, const std::string& oldName,
                                          const std::string& newNameTyped) {
    mark_.reset();
    std::string newName = normalizeName(newNameTyped);
    if (!diseaseNameProblem(newName).empty()) return RenameResult::BadName;
    if (newName == oldName) return RenameResult::Unchanged;
    TemplateFile f = TemplateFile::load(path_);
    std::size_t h = f.findSection(organ);
    if (h == TemplateFile::npos) return RenameResult::NotFound;
    std::size_t k = f.findKey(h, oldName);
    if (k == TemplateFile::npos) return RenameResult::NotFound;
    std::vector<std::string> names;
    for (std::size_t other : f.keyLines(h)) {
        if (other == k) {
            names.push_back(newName);
            continue;
        }
        std::string name(*keyOf(f.lines[other].text));
        if (equalsIgnoreAsciiCase(name, newName)) return RenameResult::NameTaken;
        names.push_back(name);
    }
    if (!namesFit(names) && namesFit(allKeyNames(f, h))) return RenameResult::ListFull;

    std::string& text = f.lines[k].text;
    // Everything from the '=' on is kept, so the value bytes stay untouched whatever their length
    // or quoting.
    text = newName + text.substr(text.find('='));
    return f.save(path_) ? RenameResult::Renamed : RenameResult::WriteFailed;
}

bool TemplateStore::deleteOrgan(const std::string& organ) {
    mark_.reset();
    return ini::deleteSection(path_, organ);
}

bool TemplateStore::deleteDisease(const std::string& organ, const std::string& disease) {
    mark_.reset();
    return ini::deleteKey(path_, organ, disease);
}

void TemplateStore::markOrgan(const std::string& organ) {
    mark_.reset();
    TemplateFile f = TemplateFile::load(path_);
    std::size_t h = f.findSection(organ);
    if (h == TemplateFile::npos) return;
    // An empty disease marks an organ. The text covers the header through the line before the next
    // header.
    mark_ = Mark{organ, {}, joinLines(f.lines, h, f.sectionEnd(h))};
}

void TemplateStore::markDisease(const std::string& organ, const std::string& disease) {
    mark_.reset();
    TemplateFile f = TemplateFile::load(path_);
    std::size_t h = f.findSection(organ);
    if (h == TemplateFile::npos) return;
    std::size_t k = f.findKey(h, disease);
    if (k == TemplateFile::npos) return;
    // The raw line: a value longer than the read buffer or in quotation marks moves unchanged.
    mark_ = Mark{organ, disease, f.lines[k].text};
}

MoveResult TemplateStore::moveBefore(const std::string& organ, const std::string& disease) {
    return move(organ, disease, false);
}

MoveResult TemplateStore::moveAfter(const std::string& organ, const std::string& disease) {
    return move(organ, disease, true);
}

MoveResult TemplateStore::move(const std::string& targetOrgan, const std::string& targetDisease, bool after) {
    // The mark is used up before any check, so after a refused move the item must be marked again.
    if (!mark_) return MoveResult::NoMark;
    Mark s = *mark_;
    mark_.reset();
    const bool sIsOrgan = s.disease.empty();
    const bool tIsOrgan = targetDisease.empty();
    if (sIsOrgan && !tIsOrgan) return MoveResult::OrganOntoDisease;
    if (!sIsOrgan && tIsOrgan) return MoveResult::DiseaseOntoOrgan;

    TemplateFile f = TemplateFile::load(path_);
    // With no readable file there is nothing to move.
    if (!f.exists) return MoveResult::NotMoved;

    if (sIsOrgan) {
        std::size_t th = f.findSection(targetOrgan);
        if (th == TemplateFile::npos) return MoveResult::NotMoved;
        std::size_t sh = f.findSection(s.organ);
        if (sh == th) return MoveResult::NotMoved;
        auto headers = f.organHeaders();
        auto pos = [&](std::size_t line) {
            return std::find(headers.begin(), headers.end(), line) - headers.begin();
        };
        // If the marked section can no longer be found, nothing is erased and its stored text is
        // inserted as it is.
        if (sh != TemplateFile::npos) {
            auto sp = pos(sh), tp = pos(th);
            // The section already sits there. E.g. with headers A, B, C, moving A before B gives
            // sp 0 and tp 1, so nothing changes.
            if ((!after && sp + 1 == tp) || (after && tp + 1 == sp)) return MoveResult::NotMoved;
            // One rewrite: the section leaves its place and enters the new one together.
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(sh),
                          f.lines.begin() + static_cast<std::ptrdiff_t>(f.sectionEnd(sh)));
            // Erasing a section that came before the target shifts the target's index, so it is
            // looked up again.
            th = f.findSection(targetOrgan);
        }
        std::vector<Line> block = splitLines(s.text);
        // The block's last line gets a break, so the line that follows it keeps its own line.
        if (!block.empty() && block.back().eol.empty()) block.back().eol = f.lineBreak();
        // Inserting "after" goes in at the target's section end, which is the next header;
        // inserting "before" goes in at the target's header.
        std::size_t at = after ? f.sectionEnd(th) : th;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
        return f.save(path_) ? MoveResult::Moved : MoveResult::WriteFailed;
    }

    std::size_t th = f.findSection(targetOrgan);
    if (th == TemplateFile::npos) return MoveResult::NotMoved;
    std::size_t tk = f.findKey(th, targetDisease);
    if (tk == TemplateFile::npos) return MoveResult::NotMoved;
    std::size_t sh = f.findSection(s.organ);
    std::size_t sk = sh == TemplateFile::npos ? TemplateFile::npos : f.findKey(sh, s.disease);
    if (sh != th) {
        // The lookup ignores ASCII case, so a marked disease named "Cyst" is refused for an organ
        // that already has "cyst".
        if (f.findKey(th, s.disease) != TemplateFile::npos) return MoveResult::DuplicateDisease;
    } else {
        if (sk == tk) return MoveResult::NotMoved;
        auto keys = f.keyLines(th);
        auto sp = std::find(keys.begin(), keys.end(), sk) - keys.begin();
        auto tp = std::find(keys.begin(), keys.end(), tk) - keys.begin();
        // The same adjacency rule as for organs. When the marked key no longer exists (sk is
        // npos), it is simply inserted as a new line.
        if (sk != TemplateFile::npos && ((!after && sp + 1 == tp) || (after && tp + 1 == sp)))
            return MoveResult::NotMoved;
    }
    if (sk != TemplateFile::npos) {
        f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(sk));
        // Erasing a line above the target moves the target up by one; e.g. sk 4 and tk 6 give tk
        // 5.
        if (sk < tk) --tk;
    }
    // The raw marked line goes in as it is, with the file's own line break.
    Line moved{s.text, f.lineBreak()};
    std::size_t at = after ? tk + 1 : tk;
    f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), moved);
    return f.save(path_) ? MoveResult::Moved : MoveResult::WriteFailed;
}

}  // namespace usws::templates
