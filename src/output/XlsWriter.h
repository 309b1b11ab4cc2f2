#pragma once
// A small writer of Excel 97-2003 workbooks (.xls: BIFF8 records in a compound document) holding text
// cells and, on a sheet, one PNG picture (an OfficeArt drawing, as Excel stores an inserted picture). Strings go into the shared string table as UTF-16, so Chinese shows the same in
// Excel, WPS and LibreOffice whatever the reader's code page.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace usws::xls {

constexpr int kMaxRows = 65536;         // rows per sheet in this format
constexpr int kMaxColumns = 256;
constexpr std::size_t kMaxCellChars = 32767;  // UTF-16 units a cell can hold

class Workbook {
public:
    // Adds a sheet and returns its index (0-based). Names are cut to 31 characters.
    int addSheet(const std::string& name);
    int sheetCount() const { return static_cast<int>(sheets_.size()); }

    // Row and column 0-based, within kMaxRows x kMaxColumns (else ignored). An empty text leaves the
    // cell empty. A text longer than a cell holds is cut to kMaxCellChars. Cells of one sheet may come
    // in any order; writing a cell twice keeps the last text.
    void setText(int sheet, int row, int column, const std::string& utf8);

    // Column width in characters of the default font (0 keeps the default width).
    void setColumnWidth(int sheet, int column, double characters);

    // A PNG picture of widthPx x heightPx (at 96 dpi) with its top-left corner at the top-left of cell
    // (row, column). Its other corner is found from the column widths set before this call and the
    // default row height. One picture a sheet: a second call replaces the first. Ignored outside the
    // sheet or when png is empty.
    void setPicture(int sheet, int row, int column, int widthPx, int heightPx, std::string png);

    // The BIFF8 "Workbook" stream and the whole .xls file.
    std::string workbookStream() const;
    std::string fileBytes() const;

private:
    struct Cell {
        std::uint16_t row;
        std::uint16_t column;
        std::uint32_t sst;
    };
    // Where a picture lies: its corners as cell and offset in it (1/1024 of the column's width,
    // 1/256 of the row's height), and its PNG bytes.
    struct Picture {
        std::uint16_t firstColumn = 0, firstColumnOffset = 0, firstRow = 0, firstRowOffset = 0;
        std::uint16_t lastColumn = 0, lastColumnOffset = 0, lastRow = 0, lastRowOffset = 0;
        std::string png;
    };
    struct Sheet {
        std::u16string name;
        std::deque<Cell> cells;  // grows without moving what it holds: an export's cells are many
        std::vector<std::pair<int, std::uint16_t>> widths;  // column, width in 1/256 character
        Picture picture;  // none while png is empty
    };
    std::uint32_t intern(const std::string& utf8);
    // Appends the workbook stream to out (stream positions count from where it begins).
    void writeStream(std::string& out) const;
    // At least the size of fileBytes(), to reserve it once.
    std::size_t fileSizeBound() const;

    std::vector<Sheet> sheets_;
    // The shared strings in table order (keys of stringIndex_, which do not move).
    std::vector<const std::u16string*> strings_;
    std::unordered_map<std::u16string, std::uint32_t> stringIndex_;
    // The same entries by the UTF-8 text given: a repeated text (a department, a doctor) is found
    // without converting it again. Texts that differ only in bytes that are not UTF-8 still share one
    // entry through stringIndex_.
    std::unordered_map<std::string, std::uint32_t> utf8Index_;
    std::uint32_t stringUses_ = 0;
};

// UTF-8 to UTF-16 (bytes that are not UTF-8 become U+FFFD).
std::u16string utf16(const std::string& utf8);
// The text a cell keeps: UTF-16, cut to kMaxCellChars without splitting a surrogate pair.
std::u16string cellText(const std::string& utf8);

}  // namespace usws::xls
