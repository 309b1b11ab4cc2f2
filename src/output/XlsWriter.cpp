#include "output/XlsWriter.h"

#include <algorithm>
#include <cmath>

#include "output/XlsCompoundFile.h"

namespace usws::xls {

std::u16string utf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= s.size();
            char32_t v = c & (0xFF >> (len + 1));
            for (std::size_t k = 1; ok && k < len; ++k) {
                auto d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (d & 0x3F);
            }
            if (ok && v <= 0x10FFFF) cp = v;
            else len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::u16string cellText(const std::string& utf8) {
    std::u16string text = utf16(utf8);
    if (text.size() > kMaxCellChars) {
        std::size_t cut = kMaxCellChars;
        if (text[cut - 1] >= 0xD800 && text[cut - 1] < 0xDC00) --cut;  // never half a surrogate pair
        text.resize(cut);
    }
    return text;
}

namespace {

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::uint16_t kCellXf = 15;  // the first cell format after the 15 style formats

void put8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
void put16(std::string& out, unsigned v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void record(std::string& out, std::uint16_t id, const std::string& data) {
    put16(out, id);
    put16(out, static_cast<unsigned>(data.size()));
    out += data;
}

bool fitsLatin1(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

void putChars(std::string& out, std::u16string_view s, bool compressed) {
    for (char16_t c : s) {
        if (compressed) put8(out, c);
        else put16(out, c);
    }
}

// A string with a one-byte length (sheet and font names).
std::string shortString(std::u16string_view s) {
    std::string out;
    bool compressed = fitsLatin1(s);
    put8(out, static_cast<unsigned>(s.size()));
    put8(out, compressed ? 0 : 1);
    putChars(out, s, compressed);
    return out;
}

std::string bof(std::uint16_t type) {
    std::string d;
    put16(d, 0x0600);  // BIFF8
    put16(d, type);
    put16(d, 0x0DBB);  // build
    put16(d, 0x07CC);  // year
    put32(d, 0);       // file history
    put32(d, 0x06);    // lowest version that can read the file
    return d;
}

std::string font(std::u16string_view name, unsigned heightTwips) {
    std::string d;
    put16(d, heightTwips);
    put16(d, 0);       // attributes
    put16(d, 0x7FFF);  // automatic colour
    put16(d, 400);     // normal weight
    put16(d, 0);       // no super- or subscript
    put8(d, 0);        // no underline
    put8(d, 0);        // family
    put8(d, 0x86);     // GB2312 character set
    put8(d, 0);
    d += shortString(name);
    return d;
}

std::string xf(bool style) {
    std::string d;
    put16(d, 0);                         // font
    put16(d, 0);                         // number format "General"
    put16(d, style ? 0xFFF5 : 0x0001);   // locked; style formats have no parent
    put8(d, 0x20);                       // bottom aligned
    put8(d, 0);                          // no rotation
    put8(d, 0);                          // no indent
    put8(d, style ? 0x00 : 0xF8);        // attributes set here rather than taken from the style
    put32(d, 0);                         // no borders
    put32(d, 0);
    put16(d, 0x20C0);                    // default pattern colours
    return d;
}

// The shared string table, split over CONTINUE records at 8224 bytes. A string may break between
// characters; the continuing record starts with the string's option byte again. Also returns the
// bucket positions for EXTSST.
struct SstOut {
    std::string bytes;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;  // stream position, offset in record
};

SstOut sharedStrings(const std::vector<std::u16string>& strings, std::uint32_t uses, std::size_t streamPos,
                     std::size_t perBucket) {
    SstOut out;
    std::vector<std::string> records(1);
    std::string* cur = &records.back();
    put32(*cur, uses);
    put32(*cur, static_cast<std::uint32_t>(strings.size()));
    // Positions of completed records, to turn (record, offset) into stream positions afterwards.
    std::vector<std::pair<std::size_t, std::size_t>> starts;  // record index, offset in data
    auto newRecord = [&] {
        records.emplace_back();
        cur = &records.back();
    };
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::u16string_view s = strings[i];
        bool compressed = fitsLatin1(s);
        // The three header bytes (length and options) and the first character stay together.
        if (cur->size() + 3 + (compressed ? 1 : 2) > kMaxRecordData) newRecord();
        if (i % perBucket == 0) starts.emplace_back(records.size() - 1, cur->size());
        put16(*cur, static_cast<unsigned>(s.size()));
        put8(*cur, compressed ? 0 : 1);
        std::size_t unit = compressed ? 1 : 2;
        while (!s.empty()) {
            std::size_t room = (kMaxRecordData - cur->size()) / unit;
            if (room == 0) {
                newRecord();
                put8(*cur, compressed ? 0 : 1);
                continue;
            }
            std::size_t n = std::min(room, s.size());
            putChars(*cur, s.substr(0, n), compressed);
            s.remove_prefix(n);
        }
    }
    std::vector<std::size_t> recordPos;
    std::size_t pos = streamPos;
    for (std::size_t r = 0; r < records.size(); ++r) {
        recordPos.push_back(pos);
        record(out.bytes, r == 0 ? 0x00FC : 0x003C, records[r]);
        pos += 4 + records[r].size();
    }
    for (auto [r, off] : starts)
        out.buckets.emplace_back(static_cast<std::uint32_t>(recordPos[r] + 4 + off),
                                 static_cast<std::uint16_t>(4 + off));
    return out;
}

std::string sheetStream(const std::vector<std::pair<int, std::uint16_t>>& widths, std::vector<std::pair<std::uint32_t, std::string>> cells,
                        int firstRow, int lastRow, int firstCol, int lastCol, bool selected) {
    std::string s;
    record(s, 0x0809, bof(0x0010));
    {
        std::string d;
        put16(d, 8);  // default column width
        record(s, 0x0055, d);
    }
    for (auto [col, w] : widths) {
        std::string d;
        put16(d, static_cast<unsigned>(col));
        put16(d, static_cast<unsigned>(col));
        put16(d, w);
        put16(d, kCellXf);
        put16(d, 0);  // options
        put16(d, 0);
        record(s, 0x007D, d);
    }
    {
        std::string d;
        put32(d, static_cast<std::uint32_t>(firstRow));
        put32(d, static_cast<std::uint32_t>(lastRow));
        put16(d, static_cast<unsigned>(firstCol));
        put16(d, static_cast<unsigned>(lastCol));
        put16(d, 0);
        record(s, 0x0200, d);
    }
    for (auto& c : cells) s += c.second;
    {
        std::string d;
        put16(d, selected ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; selected and shown
        put16(d, 0);                           // top row
        put16(d, 0);                           // left column
        put16(d, 64);                          // grid colour
        put16(d, 0);
        put16(d, 0);  // zoom in page break preview (default)
        put16(d, 0);  // zoom in normal view (default)
        put32(d, 0);
        record(s, 0x023E, d);
    }
    record(s, 0x000A, {});
    return s;
}

}  // namespace

int Workbook::addSheet(const std::string& name) {
    std::u16string n = utf16(name);
    if (n.size() > 31) n.resize(31);
    sheets_.push_back({n, {}, {}});
    return static_cast<int>(sheets_.size()) - 1;
}

std::uint32_t Workbook::intern(std::u16string text) {
    auto it = stringIndex_.find(text);
    if (it != stringIndex_.end()) return it->second;
    auto idx = static_cast<std::uint32_t>(strings_.size());
    strings_.push_back(text);
    stringIndex_.emplace(std::move(text), idx);
    return idx;
}

void Workbook::setText(int sheet, int row, int column, const std::string& utf8) {
    if (sheet < 0 || sheet >= sheetCount() || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        return;
    if (utf8.empty()) return;
    std::u16string text = cellText(utf8);
    sheets_[static_cast<std::size_t>(sheet)].cells.push_back(
        {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), intern(std::move(text))});
    ++stringUses_;
}

void Workbook::setColumnWidth(int sheet, int column, double characters) {
    if (sheet < 0 || sheet >= sheetCount() || column < 0 || column >= kMaxColumns || characters <= 0) return;
    auto w = static_cast<std::uint16_t>(std::min(255.0, characters) * 256);
    sheets_[static_cast<std::size_t>(sheet)].widths.emplace_back(column, w);
}

std::string Workbook::workbookStream() const {
    // Sheets first (they do not depend on stream positions), then the globals, whose sheet entries
    // hold the absolute positions of the sheets behind them.
    std::vector<std::string> sheetBytes;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet& sh = sheets_[i];
        // Sorted by row then column; a repeated cell keeps its last text.
        std::vector<Cell> cells = sh.cells;
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        std::vector<std::pair<std::uint32_t, std::string>> recs;
        int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
        if (!cells.empty()) {
            firstRow = cells.front().row;
            lastRow = cells.back().row + 1;
            firstCol = kMaxColumns;
            for (const Cell& c : cells) {
                firstCol = std::min<int>(firstCol, c.column);
                lastCol = std::max<int>(lastCol, c.column + 1);
            }
        }
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k + 1 < cells.size() && cells[k + 1].row == cells[k].row && cells[k + 1].column == cells[k].column)
                continue;
            std::string d;
            put16(d, cells[k].row);
            put16(d, cells[k].column);
            put16(d, kCellXf);
            put32(d, cells[k].sst);
            std::string r;
            record(r, 0x00FD, d);
            recs.emplace_back(0, std::move(r));
        }
        auto widths = sh.widths;
        std::sort(widths.begin(), widths.end());
        sheetBytes.push_back(sheetStream(widths, std::move(recs), firstRow, lastRow, firstCol, lastCol, i == 0));
    }

    std::string g;
    record(g, 0x0809, bof(0x0005));
    {
        std::string d;
        put16(d, 1200);  // UTF-16 code page
        record(g, 0x0042, d);
    }
    {
        std::string d;
        put16(d, 0);
        put16(d, 0);
        put16(d, 0x3A00);
        put16(d, 0x2000);
        put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
        put16(d, 0);       // active sheet
        put16(d, 0);       // first visible tab
        put16(d, 1);       // selected tabs
        put16(d, 0x0258);  // tab bar width
        record(g, 0x003D, d);
    }
    // Five fonts: index 4 does not exist in this format, so five records make indexes 0-3 and 5.
    for (int i = 0; i < 5; ++i) record(g, 0x0031, font(u"宋体", 240));
    for (int i = 0; i < 15; ++i) record(g, 0x00E0, xf(true));
    record(g, 0x00E0, xf(false));
    {
        std::string d;
        put16(d, 0x8000);  // built-in style on format 0
        put8(d, 0);        // "Normal"
        put8(d, 0xFF);
        record(g, 0x0293, d);
    }
    // Sheet entries: their size is known before the positions are.
    std::vector<std::string> sheetNames;
    std::size_t boundSheetBytes = 0;
    for (const auto& sh : sheets_) {
        sheetNames.push_back(shortString(sh.name));
        boundSheetBytes += 4 + 6 + sheetNames.back().size();
    }
    const std::size_t perBucket = std::max<std::size_t>(8, (strings_.size() + 127) / 128);
    SstOut sst = sharedStrings(strings_, stringUses_, g.size() + boundSheetBytes, perBucket);
    std::string extsst;
    {
        std::string d;
        put16(d, static_cast<unsigned>(perBucket));
        for (auto [pos, off] : sst.buckets) {
            put32(d, pos);
            put16(d, off);
            put16(d, 0);
        }
        record(extsst, 0x00FF, d);
    }
    std::size_t pos = g.size() + boundSheetBytes + sst.bytes.size() + extsst.size() + 4;  // + EOF
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        std::string d;
        put32(d, static_cast<std::uint32_t>(pos));
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        d += sheetNames[i];
        record(g, 0x0085, d);
        pos += sheetBytes[i].size();
    }
    g += sst.bytes;
    g += extsst;
    record(g, 0x000A, {});
    for (auto& s : sheetBytes) g += s;
    return g;
}

std::string Workbook::fileBytes() const { return compoundFileWithStream(u"Workbook", workbookStream()); }

}  // namespace usws::xls
