#pragma once
// Text helpers. Texts in memory are UTF-8; where the workstation counts bytes (field widths,
// wrap widths, name lists) it counts GB18030 bytes, the encoding of its files on disk.
#include <string>
#include <string_view>
#include <vector>

namespace usws {

// UTF-8 -> GB18030 bytes. Every Unicode character has a GB18030 form, so nothing is lost.
// Code points U+10FF00..U+10FFFF stand for single raw bytes that fromGb18030 could not decode;
// they are written back as those bytes, so a file with invalid bytes round-trips unchanged.
std::string toGb18030(std::string_view utf8);
// GB18030 (GBK is a subset) -> UTF-8. Invalid bytes become U+10FF00 + byte (see above).
std::string fromGb18030(std::string_view bytes);

// Length in GB18030 bytes of a UTF-8 text (a Chinese character counts 2, ASCII 1).
std::size_t gbLength(std::string_view utf8);
// The longest prefix of utf8 whose GB18030 form has at most maxBytes bytes, cut between characters.
std::string gbPrefix(std::string_view utf8, std::size_t maxBytes);

// Number of bytes of the UTF-8 sequence that starts with lead byte c (1 for a stray byte).
std::size_t utf8SeqLen(unsigned char c);
// Splits a UTF-8 text into its characters.
std::vector<std::string_view> utf8Chars(std::string_view utf8);

// Removes every half-width (U+0020) and full-width (U+3000) space.
std::string removeSpaces(std::string_view utf8);
// Full-width forms U+FF01..U+FF5E become ASCII, U+3000 becomes a space.
std::string toHalfWidth(std::string_view utf8);
// Removes trailing half-width and full-width spaces.
std::string trimRightSpaces(std::string_view utf8);

// Latin letters to lower case, other bytes unchanged.
std::string asciiLower(std::string_view s);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool containsIgnoreAsciiCase(std::string_view hay, std::string_view needle);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// Decimal integer as the old profile reader took it: optional sign and leading digits; 0 otherwise.
long long parseLeadingInt(std::string_view s);

}  // namespace usws
