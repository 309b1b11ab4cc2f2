// wrapReportText: the line-breaking rules of the printed report, as a table of cases.
#include <gtest/gtest.h>

#include <string>

#include "common/Text.h"
#include "output/WrapReportText.h"

namespace usws {
namespace {

// n distinct-looking Chinese characters (2 bytes each).
std::string cn(int n) {
    // Ten different characters cycle, so a split at the wrong place shows up as a mismatch.
    static const char* pool[] = {"肝", "脏", "形", "态", "大", "小", "正", "常", "包", "膜"};
    std::string s;
    for (int i = 0; i < n; ++i) s += pool[i % 10];
    return s;
}
std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct WrapCase {
    const char* what;
    std::string text;
    int width;
    std::string expected;
};

class WrapTable : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTable, breaksAsTheRulesSay) {
    const auto& c = GetParam();
    EXPECT_EQ(wrapReportText(c.text, c.width), c.expected) << c.what;
}

// The break the wrapper inserts is CR LF, the same as breaks already in the text.
const std::string kCrLf = "\r\n";

// Widths count a Chinese character as 2, so 74 holds cn(37). With "a" + cn(37), 36 characters
// reach 73 and a 37th would reach 75, so the break comes after 36. A closing comma cannot open a
// line, so it takes the character before it to the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTable,
    ::testing::Values(
        WrapCase{"empty text", "", 74, ""},
        WrapCase{"exactly the width stays one line", cn(37), 74, cn(37)},
        WrapCase{"38 Chinese characters: 37 and 1", cn(38), 74, cn(37) + kCrLf + cn(38).substr(cn(37).size())},
        WrapCase{"several full lines", cn(80), 74,
                 cn(37) + kCrLf + cn(80).substr(cn(37).size(), cn(37).size()) + kCrLf + cn(80).substr(2 * cn(37).size())},
        WrapCase{"one-byte start shifts alignment: straddle stop at 73 bytes", "a" + cn(37), 74,
                 "a" + cn(36) + kCrLf + cn(37).substr(cn(36).size())},
        WrapCase{"closing comma takes the last character along", cn(37) + "，肝脏", 74,
                 cn(36) + kCrLf + cn(37).substr(cn(36).size()) + "，肝脏"},
        WrapCase{"full stop after a straddle takes a one-byte character along", cn(36) + "a。肝", 74,
                 cn(36) + kCrLf + "a。肝"},
        WrapCase{"opening bracket never ends a line", cn(36) + "（肝脏）", 74, cn(36) + kCrLf + "（肝脏）"},
        WrapCase{"opening quote never ends a line", cn(36) + "“肝”", 74, cn(36) + kCrLf + "“肝”"},
        WrapCase{"word crossing the width moves, the space stays", cn(35) + " 12mm大小", 74,
                 cn(35) + " " + kCrLf + "12mm大小"},
        WrapCase{"word ending at the width before a space moves", cn(35) + "abcd x", 74, cn(35) + kCrLf + "abcd x"},
        WrapCase{"word ending at the width before a Chinese character stays", cn(35) + "abcd肝", 74,
                 cn(35) + "abcd" + kCrLf + "肝"},
        WrapCase{"word from the line start is cut hard", rep('a', 80), 74, rep('a', 74) + kCrLf + rep('a', 6)},
        WrapCase{"opening mark before an overlong word: cut hard, never an empty line", "（" + rep('a', 80), 74,
                 "（" + rep('a', 72) + kCrLf + rep('a', 8)},
        WrapCase{"existing breaks are kept and not doubled", "第一行\r\n" + cn(38), 74,
                 "第一行\r\n" + cn(37) + kCrLf + cn(38).substr(cn(37).size())},
        WrapCase{"CR LF straddling the width stays on its line", cn(36) + "a\r\n肝脏", 74,
                 cn(36) + "a\r\n肝脏"},
        WrapCase{"a short text with breaks is returned unchanged", "肝脏\r\n\r\n胆囊", 74, "肝脏\r\n\r\n胆囊"},
        WrapCase{"a four-byte character is never split", cn(36) + "\xF0\xA0\x80\x80" + "肝", 74,
                 cn(36) + kCrLf + "\xF0\xA0\x80\x80" + "肝"},
        WrapCase{"remark width 97: one-byte start, 48 Chinese then a straddle", "1" + cn(49), 97,
                 "1" + cn(48) + kCrLf + cn(49).substr(cn(48).size())},
        WrapCase{"width smaller than a character still makes progress", "肝脏", 1, "肝\r\n脏\r\n"}));

// Whatever the text, every output line fits (unless one character is wider than the width) and
// removing the inserted breaks gives the text back.
TEST(WrapProperties, linesFitAndNothingIsLost) {
    // Pieces mix one- and two-unit characters, punctuation that must not open or end a line,
    // spaces, words, existing breaks and a four-byte character.
    const std::string pieces[] = {"肝", "，", "（", "a", "bc", " ", "12mm", "\r\n", "。", "《", "\xF0\xA0\x80\x80"};
    // A fixed seed and a linear congruential step make all 300 texts the same on every run.
    unsigned seed = 7;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Text lengths cycle from 1 to 90 pieces.
        const int parts = 1 + round % 90;
        for (int i = 0; i < parts; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of this generator repeat with a short
            // period.
            text += pieces[(seed >> 16) % std::size(pieces)];
        }
        // Width 6 is narrower than some pieces, which drives the hard-cut and forced-progress
        // paths.
        for (int width : {6, 74, 97}) {
            const std::string out = wrapReportText(text, width);
            std::size_t pos = 0, from = 0;
            // Split the output at CR LF; an inserted break is one that the input did not have there.
            std::string joined;
            while ((pos = out.find("\r\n", from)) != std::string::npos) {
                const std::string lineText = out.substr(from, pos - from);
                // Lines may go one unit past the width.
                EXPECT_LE(gbLength(lineText), static_cast<std::size_t>(width) + 1)
                    << "width " << width << " line \"" << lineText << "\"";
                joined += lineText;
                from = pos + 2;
            }
            // The text after the last break is appended but is not measured against the width.
            joined += out.substr(from);
            std::string plain = text;
            std::string noBreaks;
            // Every CR LF of the input is dropped here, as every CR LF of the output was dropped
            // above, so equal strings mean the wrapper changed nothing but breaks.
            for (std::size_t i = 0; i < plain.size(); ++i) {
                if (plain.compare(i, 2, "\r\n") == 0) {
                    // The extra step skips the LF, so each CR LF pair is removed whole.
                    ++i;
                    continue;
                }
                noBreaks += plain[i];
            }
            EXPECT_EQ(joined, noBreaks) << "width " << width;
        }
    }
}

}  // namespace
}  // namespace usws
