#pragma once
// Line breaking of the report texts. Widths are GB18030 byte counts: a Chinese character counts 2,
// an ASCII character 1 (a character outside GBK, 4 bytes in GB18030, counts 4 and is never split).
#include <string>
#include <string_view>

namespace usws {

// Returns `text` with CR LF inserted so that no line is longer than `width` bytes: a single-byte
// word that would be cut moves to the next line, a Chinese character never straddles the width,
// an opening bracket or quote never ends a line and a closing mark never starts one (its preceding
// character goes along). Existing CR LF breaks are kept and never doubled. A line always takes at
// least one character: where the rules would leave it empty (an opening mark followed by a word
// longer than the width) the line is cut hard at the width instead.
std::string wrapReportText(std::string_view text, int width);

// Widths used on the printed report.
constexpr int kFindingsWrapWidth = 74;
constexpr int kRemarkWrapWidth = 97;

}  // namespace usws
