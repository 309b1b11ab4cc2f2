#include "output/XlsWriter.h"

#include <QCryptographicHash>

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
    const std::size_t at = out.size();
    out.resize(at + s.size() * (compressed ? 1 : 2));
    char* p = out.data() + at;
    for (char16_t c : s) {
        *p++ = static_cast<char>(c & 0xFF);
        if (!compressed) *p++ = static_cast<char>(c >> 8);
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

// A record whose length is known only once its data is written: begin() leaves the length at 0,
// end() sets it.
class OpenRecord {
public:
    explicit OpenRecord(std::string& out) : out_(out) {}
    void begin(std::uint16_t id) {
        start_ = out_.size();
        put16(out_, id);
        put16(out_, 0);
    }
    std::size_t dataSize() const { return out_.size() - start_ - 4; }
    std::size_t start() const { return start_; }
    void end() {
        const std::size_t n = dataSize();
        out_[start_ + 2] = static_cast<char>(n & 0xFF);
        out_[start_ + 3] = static_cast<char>(n >> 8);
    }

private:
    std::string& out_;
    std::size_t start_ = 0;
};

// The shared string table, split over CONTINUE records at 8224 bytes, appended to out whose stream
// begins at streamStart. A string may break between characters; the continuing record starts with
// the string's option byte again. Returns the bucket positions for EXTSST: (stream position of the
// string, its offset in its record).
std::vector<std::pair<std::uint32_t, std::uint16_t>> sharedStrings(std::string& out, std::size_t streamStart,
                                                                   const std::vector<const std::u16string*>& strings,
                                                                   std::uint32_t uses, std::size_t perBucket) {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
    OpenRecord rec(out);
    rec.begin(0x00FC);
    put32(out, uses);
    put32(out, static_cast<std::uint32_t>(strings.size()));
    auto next = [&] {
        rec.end();
        rec.begin(0x003C);
    };
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::u16string_view s = *strings[i];
        bool compressed = fitsLatin1(s);
        // The three header bytes (length and options) and the first character stay together.
        if (rec.dataSize() + 3 + (compressed ? 1 : 2) > kMaxRecordData) next();
        if (i % perBucket == 0)
            buckets.emplace_back(static_cast<std::uint32_t>(out.size() - streamStart),
                                 static_cast<std::uint16_t>(out.size() - rec.start()));
        put16(out, static_cast<unsigned>(s.size()));
        put8(out, compressed ? 0 : 1);
        std::size_t unit = compressed ? 1 : 2;
        while (!s.empty()) {
            std::size_t room = (kMaxRecordData - rec.dataSize()) / unit;
            if (room == 0) {
                next();
                put8(out, compressed ? 0 : 1);
                continue;
            }
            std::size_t n = std::min(room, s.size());
            putChars(out, s.substr(0, n), compressed);
            s.remove_prefix(n);
        }
    }
    rec.end();
    return buckets;
}

// One LABELSST record: the cell's text is shared string sst.
void putCell(std::string& out, std::uint16_t row, std::uint16_t column, std::uint32_t sst) {
    const unsigned char r[14] = {0xFD, 0x00, 10, 0,
                                 static_cast<unsigned char>(row & 0xFF), static_cast<unsigned char>(row >> 8),
                                 static_cast<unsigned char>(column & 0xFF), static_cast<unsigned char>(column >> 8),
                                 kCellXf & 0xFF, kCellXf >> 8,
                                 static_cast<unsigned char>(sst & 0xFF), static_cast<unsigned char>((sst >> 8) & 0xFF),
                                 static_cast<unsigned char>((sst >> 16) & 0xFF), static_cast<unsigned char>(sst >> 24)};
    out.append(reinterpret_cast<const char*>(r), sizeof r);
}

// --- pictures: OfficeArt records, a drawing group in the globals holding every picture and one
// drawing in each sheet that shows one ---

// Sizes Excel gives cells at 96 dpi with the 12-point default font: 8 px a character of column width
// (the default width is 8 characters), 19 px a row.
constexpr double kCharPx = 8, kRowPx = 19;
constexpr std::uint16_t kDefaultWidth = 8 * 256;

// An OfficeArt record: version and instance, type and length, then its body.
std::string art(unsigned version, unsigned instance, unsigned type, const std::string& body) {
    std::string out;
    put16(out, (version & 0xF) | (instance << 4));
    put16(out, type);
    put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// Shape ids: drawing k (1-based) holds its group shape 1024k and the picture 1024k + 1.
constexpr std::uint32_t groupShapeId(std::uint32_t k) { return 1024 * k; }

// The drawing group (OfficeArtDggContainer): n drawings of two shapes each and the store of their
// PNG pictures, picture k for drawing k.
std::string drawingGroup(const std::vector<const std::string*>& pngs) {
    const auto n = static_cast<std::uint32_t>(pngs.size());
    std::string dgg;
    put32(dgg, groupShapeId(n) + 2);  // the largest shape id used, plus one
    put32(dgg, n + 1);                // id clusters, plus one
    put32(dgg, 2 * n);                // shapes saved
    put32(dgg, n);                    // drawings saved
    for (std::uint32_t k = 1; k <= n; ++k) {
        put32(dgg, k);  // the drawing
        put32(dgg, 2);  // shape ids it uses
    }
    std::string store;
    for (const std::string* png : pngs) {
        const QByteArray digest = QCryptographicHash::hash(QByteArray::fromRawData(png->data(), qsizetype(png->size())), QCryptographicHash::Md4);
        const std::string uid(digest.constData(), std::size_t(digest.size()));
        const std::string blip = art(0, 0x6E0, 0xF01E, uid + '\xFF' + *png);  // a PNG with one id
        std::string entry;
        put8(entry, 6);  // PNG, for Windows
        put8(entry, 6);  // and for the Macintosh
        entry += uid;
        put16(entry, 0xFF);
        put32(entry, static_cast<std::uint32_t>(blip.size()));
        put32(entry, 1);  // shapes using it
        put32(entry, 0);  // kept here, not in a delay stream
        put32(entry, 0);  // no name
        store += art(2, 6, 0xF007, entry + blip);
    }
    return art(0xF, 0, 0xF000, art(0, 0, 0xF006, dgg) + art(0xF, n, 0xF001, store));
}

// The drawing of sheet picture k (OfficeArtDgContainer): the group shape and the picture frame
// showing picture k of the store, anchored to the cells.
template <class Picture>  // Workbook::Picture
std::string drawing(std::uint32_t k, const Picture& p) {
    std::string dg;
    put32(dg, 2);                     // shapes
    put32(dg, groupShapeId(k) + 1);  // the last shape id
    std::string group;
    put32(group, groupShapeId(k));
    put32(group, 0x005);  // a group, the drawing's top one
    std::string frame;
    put32(frame, groupShapeId(k) + 1);
    put32(frame, 0xA00);  // has an anchor and a shape type
    std::string options;
    put16(options, 0x4104);  // the picture, by its place in the store
    put32(options, k);
    std::string anchor;
    put16(anchor, 0x0002);  // moves with the cells, keeps its size
    for (std::uint16_t v : {p.firstColumn, p.firstColumnOffset, p.firstRow, p.firstRowOffset, p.lastColumn, p.lastColumnOffset,
                            p.lastRow, p.lastRowOffset})
        put16(anchor, v);
    const std::string groupShape = art(0xF, 0, 0xF004, art(1, 0, 0xF009, std::string(16, '\0')) + art(2, 0, 0xF00A, group));
    const std::string pictureShape = art(0xF, 0, 0xF004,
                                         art(2, 75, 0xF00A, frame) + art(3, 1, 0xF00B, options) + art(0, 0, 0xF010, anchor) +
                                             art(0, 0, 0xF011, {}));
    return art(0xF, 0, 0xF002, art(0, k, 0xF008, dg) + art(0xF, 0, 0xF003, groupShape + pictureShape));
}

// The OBJ record that follows a picture's shape: a picture object of unspecified clipboard format.
std::string pictureObject() {
    std::string d;
    put16(d, 0x0015);  // common data
    put16(d, 0x0012);
    put16(d, 0x0008);  // a picture
    put16(d, 1);       // object id
    put16(d, 0x6011);  // locked, printed, automatic fill and line
    d.append(12, '\0');
    put16(d, 0x0007);  // clipboard format
    put16(d, 2);
    put16(d, 0xFFFF);  // neither a metafile nor a bitmap: the PNG itself
    put16(d, 0x0008);  // picture options
    put16(d, 2);
    put16(d, 0x0001);  // keeps its aspect ratio
    put32(d, 0);       // end
    return d;
}

// A record whose data may pass 8224 bytes, continued in CONTINUE records.
void recordContinued(std::string& out, std::uint16_t id, const std::string& data) {
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kMaxRecordData, data.size() - at);
        record(out, at == 0 ? id : 0x003C, data.substr(at, n));
        at += n;
    } while (at < data.size());
}

}  // namespace

int Workbook::addSheet(const std::string& name) {
    std::u16string n = utf16(name);
    if (n.size() > 31) n.resize(31);
    sheets_.push_back({n, {}, {}, {}});
    return static_cast<int>(sheets_.size()) - 1;
}

std::uint32_t Workbook::intern(const std::string& utf8) {
    if (auto it = utf8Index_.find(utf8); it != utf8Index_.end()) return it->second;
    auto [it, added] = stringIndex_.try_emplace(cellText(utf8), static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(&it->first);
    utf8Index_.emplace(utf8, it->second);
    return it->second;
}

void Workbook::setText(int sheet, int row, int column, const std::string& utf8) {
    if (sheet < 0 || sheet >= sheetCount() || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        return;
    if (utf8.empty()) return;
    sheets_[static_cast<std::size_t>(sheet)].cells.push_back(
        {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), intern(utf8)});
    ++stringUses_;
}

void Workbook::setColumnWidth(int sheet, int column, double characters) {
    if (sheet < 0 || sheet >= sheetCount() || column < 0 || column >= kMaxColumns || characters <= 0) return;
    auto w = static_cast<std::uint16_t>(std::min(255.0, characters) * 256);
    sheets_[static_cast<std::size_t>(sheet)].widths.emplace_back(column, w);
}

void Workbook::setPicture(int sheet, int row, int column, int widthPx, int heightPx, std::string png) {
    if (sheet < 0 || sheet >= sheetCount() || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns || widthPx <= 0 ||
        heightPx <= 0 || png.empty())
        return;
    Sheet& sh = sheets_[static_cast<std::size_t>(sheet)];
    auto columnPx = [&](int c) {
        std::uint16_t w = kDefaultWidth;
        for (auto [col, width] : sh.widths)
            if (col == c) w = width;  // the last width set counts
        return std::max(1.0, w * kCharPx / 256);
    };
    Picture p;
    p.firstColumn = static_cast<std::uint16_t>(column);
    p.firstRow = static_cast<std::uint16_t>(row);
    // The far corner: whole cells while the picture reaches past them, then the part of the last one.
    double left = widthPx;
    int c = column;
    while (c + 1 < kMaxColumns && left >= columnPx(c)) left -= columnPx(c++);
    p.lastColumn = static_cast<std::uint16_t>(c);
    p.lastColumnOffset = static_cast<std::uint16_t>(std::min(1023.0, left / columnPx(c) * 1024));
    const int rows = std::min(kMaxRows - 1 - row, static_cast<int>(heightPx / kRowPx));
    p.lastRow = static_cast<std::uint16_t>(row + rows);
    p.lastRowOffset = static_cast<std::uint16_t>(std::min(255.0, (heightPx - rows * kRowPx) / kRowPx * 256));
    p.png = std::move(png);
    sh.picture = std::move(p);
}

namespace {

// One worksheet: its cells sorted by row then column, a repeated cell keeping its last text.
template <class Cell>  // Workbook::Cell
void putSheet(std::string& out, const std::vector<std::pair<int, std::uint16_t>>& unsortedWidths,
              const std::deque<Cell>& unsortedCells, bool selected, const std::string& drawingData = {}) {
    auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; };
    // Rows come in order as a rule; only cells set out of order need a sorted copy.
    std::deque<Cell> sortedCopy;
    const std::deque<Cell>* sorted = &unsortedCells;
    if (!std::is_sorted(unsortedCells.begin(), unsortedCells.end(), before)) {
        sortedCopy = unsortedCells;
        std::stable_sort(sortedCopy.begin(), sortedCopy.end(), before);
        sorted = &sortedCopy;
    }
    const std::deque<Cell>& cells = *sorted;
    auto widths = unsortedWidths;
    std::sort(widths.begin(), widths.end());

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

    record(out, 0x0809, bof(0x0010));
    {
        std::string d;
        put16(d, 8);  // default column width
        record(out, 0x0055, d);
    }
    for (auto [col, w] : widths) {
        std::string d;
        put16(d, static_cast<unsigned>(col));
        put16(d, static_cast<unsigned>(col));
        put16(d, w);
        put16(d, kCellXf);
        put16(d, 0);  // options
        put16(d, 0);
        record(out, 0x007D, d);
    }
    {
        std::string d;
        put32(d, static_cast<std::uint32_t>(firstRow));
        put32(d, static_cast<std::uint32_t>(lastRow));
        put16(d, static_cast<unsigned>(firstCol));
        put16(d, static_cast<unsigned>(lastCol));
        put16(d, 0);
        record(out, 0x0200, d);
    }
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k + 1 < cells.size() && cells[k + 1].row == cells[k].row && cells[k + 1].column == cells[k].column)
            continue;
        putCell(out, cells[k].row, cells[k].column, cells[k].sst);
    }
    if (!drawingData.empty()) {  // the picture's shape, then its object
        record(out, 0x00EC, drawingData);
        record(out, 0x005D, pictureObject());
    }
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
        record(out, 0x023E, d);
    }
    record(out, 0x000A, {});
}

}  // namespace

void Workbook::writeStream(std::string& out) const {
    // The globals first, their sheet entries holding the stream positions of the sheets behind them:
    // those are filled in once the sheets are written.
    const std::size_t streamStart = out.size();
    record(out, 0x0809, bof(0x0005));
    {
        std::string d;
        put16(d, 1200);  // UTF-16 code page
        record(out, 0x0042, d);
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
        record(out, 0x003D, d);
    }
    // Five fonts: index 4 does not exist in this format, so five records make indexes 0-3 and 5.
    for (int i = 0; i < 5; ++i) record(out, 0x0031, font(u"宋体", 240));
    for (int i = 0; i < 15; ++i) record(out, 0x00E0, xf(true));
    record(out, 0x00E0, xf(false));
    {
        std::string d;
        put16(d, 0x8000);  // built-in style on format 0
        put8(d, 0);        // "Normal"
        put8(d, 0xFF);
        record(out, 0x0293, d);
    }
    std::vector<std::size_t> sheetPositionAt;  // where each sheet entry keeps its sheet's position
    for (const auto& sh : sheets_) {
        std::string d;
        put32(d, 0);  // the sheet's position, below
        put8(d, 0);   // visible
        put8(d, 0);   // worksheet
        d += shortString(sh.name);
        sheetPositionAt.push_back(out.size() + 4);
        record(out, 0x0085, d);
    }
    std::vector<const std::string*> pictures;
    for (const auto& sh : sheets_)
        if (!sh.picture.png.empty()) pictures.push_back(&sh.picture.png);
    if (!pictures.empty()) recordContinued(out, 0x00EB, drawingGroup(pictures));
    const std::size_t perBucket = std::max<std::size_t>(8, (strings_.size() + 127) / 128);
    const auto buckets = sharedStrings(out, streamStart, strings_, stringUses_, perBucket);
    {
        std::string d;
        put16(d, static_cast<unsigned>(perBucket));
        for (auto [pos, off] : buckets) {
            put32(d, pos);
            put16(d, off);
            put16(d, 0);
        }
        record(out, 0x00FF, d);
    }
    record(out, 0x000A, {});
    std::uint32_t drawings = 0;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const auto pos = static_cast<std::uint32_t>(out.size() - streamStart);
        for (int b = 0; b < 4; ++b) out[sheetPositionAt[i] + b] = static_cast<char>((pos >> (8 * b)) & 0xFF);
        const Picture& p = sheets_[i].picture;
        putSheet(out, sheets_[i].widths, sheets_[i].cells, i == 0, p.png.empty() ? std::string() : drawing(++drawings, p));
    }
}

std::size_t Workbook::fileSizeBound() const {
    std::size_t stream = 4096;  // the globals
    std::size_t strings = 0;
    for (const auto* s : strings_) strings += 3 + 2 * s->size();
    stream += strings + (strings / 8000 + 1) * 5 + 1100;  // CONTINUE headers, EXTSST
    for (const auto& sh : sheets_)
        stream += 80 + 256 + 16 * sh.widths.size() + 14 * sh.cells.size() + (sh.picture.png.empty() ? 0 : sh.picture.png.size() * 9 / 8 + 512);
    return kCompoundHeaderSize + stream + stream / 120 + 8192;  // the allocation table and directory
}

std::string Workbook::workbookStream() const {
    std::string out;
    writeStream(out);
    return out;
}

std::string Workbook::fileBytes() const {
    // Built in one buffer, behind the room for the container's header: a large workbook is never
    // copied or regrown.
    std::string out;
    out.reserve(fileSizeBound());
    out.assign(kCompoundHeaderSize, '\0');
    writeStream(out);
    completeCompoundFile(out, u"Workbook");
    return out;
}

}  // namespace usws::xls
