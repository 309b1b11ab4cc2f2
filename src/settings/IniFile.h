#pragma once
// Profile (INI) file operations with the rules of the old Windows profile API the workstation's files
// were written for: names matched ignoring the case of Latin letters, values trimmed and unquoted,
// a 10240-byte value buffer, 255-byte lists of names, leading bytes up to 32 of names ignored.
// Files are GB18030 on disk, UTF-8 in memory. Every write rewrites the file atomically; nothing
// already in the file is lost when a write fails. No operation reports an error.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace usws::ini {

std::string readValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def = {});
// Returns false when the file could not be written (callers ignore it, tests look at it).
bool writeValue(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value);
bool deleteKey(const std::string& file, const std::string& section, const std::string& key);
bool deleteSection(const std::string& file, const std::string& section);
std::vector<std::string> listSections(const std::string& file);
std::vector<std::string> listKeys(const std::string& file, const std::string& section);

// How many times a file's bytes were decoded and split into lines: reads of a file whose bytes did not
// change reuse the last result.
std::size_t decodingsSoFar();

// Value split at "★◎◆": (first, second); see the two-part rule in the template store.
std::pair<std::string, std::string> readTwoPartValue(const std::string& file, const std::string& section,
                                                     const std::string& key);

// The file as lines, read the way the operations above read it, for whole-file rewrites that keep
// every untouched byte (the personal template file's renames and moves).
struct ProfileLine {
    std::string text;  // UTF-8, without terminator
    std::string eol;   // "\r\n", "\n" or "" (last line of a file without a final line break)
};
std::vector<ProfileLine> splitLines(const std::string& utf8);
std::string joinLines(const std::vector<ProfileLine>& lines, std::size_t from, std::size_t to);
// A name as the reader compares it: leading bytes up to 32 dropped.
std::string_view skipLeadingControl(std::string_view name);
// The section name of a "[name]" line, and the key name of a "key=value" line.
std::optional<std::string_view> sectionOf(std::string_view line);
std::optional<std::string_view> keyOf(std::string_view line);

constexpr const char* kTwoPartSeparator = "★◎◆";
constexpr std::size_t kValueBufferBytes = 10240;
constexpr std::size_t kNameListBytes = 255;

}  // namespace usws::ini

namespace usws {

// "§" lists: every item is followed by "§". Splitting keeps empty items between two "§"; the text
// after the last "§" is an item only when not empty.
std::vector<std::string> splitList(const std::string& value, const std::string& sep = "§");
// Each item followed by "§".
std::string joinList(const std::vector<std::string>& items, const std::string& sep = "§");

}  // namespace usws
