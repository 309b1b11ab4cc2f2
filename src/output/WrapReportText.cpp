#include "output/WrapReportText.h"

#include <array>
#include <vector>

#include "common/Text.h"

namespace usws {
namespace {

// One character of the text: where it lies in the UTF-8 text and how many GB18030 bytes it counts.
struct Unit {
    std::size_t offset;
    std::size_t length;  // UTF-8 bytes
    int width;           // GB18030 bytes
    bool single;         // a one-byte character (ASCII below 0x7F)
    char ch;             // the character itself when single
};

constexpr std::array<std::string_view, 5> kOpeningMarks = {"《", "（", "“", "〈", "‘"};
constexpr std::array<std::string_view, 11> kClosingMarks = {"》", "）", "”", "〉", "，", "。",
                                                            "？", "：", "’", "；", "、"};

template <std::size_t N>
bool isOneOf(std::string_view c, const std::array<std::string_view, N>& marks) {
    for (auto m : marks)
        if (c == m) return true;
    return false;
}

std::vector<Unit> splitUnits(std::string_view text) {
    std::vector<Unit> units;
    units.reserve(text.size());
    const std::string gb = toGb18030(text);
    std::size_t q = 0;  // position in the GB18030 form, kept in step with the UTF-8 characters
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = utf8SeqLen(c);
        if (i + n > text.size()) n = text.size() - i;
        Unit u{i, n, 1, false, 0};
        if (c < 0x80) {
            u.single = c < 0x7F;
            u.ch = static_cast<char>(c);
            u.width = 1;
        } else if (q + 1 < gb.size() && static_cast<unsigned char>(gb[q]) >= 0x81 &&
                   static_cast<unsigned char>(gb[q + 1]) >= 0x30 && static_cast<unsigned char>(gb[q + 1]) <= 0x39) {
            u.width = 4;
        } else if (q < gb.size() && static_cast<unsigned char>(gb[q]) >= 0x81) {
            u.width = 2;
        } else {
            u.width = 1;  // a raw byte kept from an undecodable file: one byte, never a word
        }
        q += static_cast<std::size_t>(u.width);
        units.push_back(u);
        i += n;
    }
    return units;
}

}  // namespace

std::string wrapReportText(std::string_view text, int width) {
    const std::vector<Unit> units = splitUnits(text);
    const std::size_t n = units.size();
    auto unitText = [&](std::size_t k) { return text.substr(units[k].offset, units[k].length); };
    auto isCrLf = [&](std::size_t k) {
        return k + 1 < n && units[k].single && units[k].ch == '\r' && units[k + 1].single && units[k + 1].ch == '\n';
    };

    long long remaining = 0;
    for (const auto& u : units) remaining += u.width;

    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    std::size_t start = 0;  // first unit of the remaining text T
    const long long w = width;
    while (remaining > w) {
        long long p = 0;
        std::size_t k = start;
        bool wordOpen = false;
        long long wordStart = 0;
        std::size_t wordStartUnit = start;
        enum class Stop { Full, Straddle, LineBreak } stop = Stop::Full;
        while (p < w) {
            const Unit& u = units[k];
            if (!u.single) {
                wordOpen = false;
                if (p + u.width > w) {
                    stop = Stop::Straddle;
                    break;
                }
                p += u.width;
                ++k;
            } else if (u.ch == ' ') {
                wordOpen = false;
                ++p;
                ++k;
            } else if (isCrLf(k)) {
                stop = Stop::LineBreak;
                k += 2;
                break;
            } else {
                if (!wordOpen) {
                    wordOpen = true;
                    wordStart = p;
                    wordStartUnit = k;
                }
                ++p;
                ++k;
            }
        }

        std::size_t end = k;  // one past the last unit of the line
        if (stop != Stop::LineBreak) {
            const std::size_t natural = end;
            if (stop == Stop::Full && wordOpen && wordStart > 0 && units[end].single) end = wordStartUnit;
            if (end > start && isOneOf(unitText(end - 1), kOpeningMarks)) {
                --end;
            } else if (end > start && end < n && isOneOf(unitText(end), kClosingMarks)) {
                --end;
            }
            // The rules emptied the line (an opening mark before an overlong word): cut hard instead.
            if (end == start) end = natural;
            if (end == start) end = start + 1;  // a width smaller than the first character
        }

        const std::size_t from = units[start].offset;
        const std::size_t to = units[end - 1].offset + units[end - 1].length;
        out.append(text.substr(from, to - from));
        if (!(end - start >= 2 && isCrLf(end - 2))) out += "\r\n";
        for (std::size_t j = start; j < end; ++j) remaining -= units[j].width;
        start = end;
    }
    if (start < n) out.append(text.substr(units[start].offset));
    return out;
}

}  // namespace usws
