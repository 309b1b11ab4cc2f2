#pragma once
// Reads a workbook back with libfreexl, a reader written independently of our writer.
#include <freexl.h>

#include <optional>
#include <string>
#include <vector>

namespace usws::test {

struct ReadSheet {
    std::string name;
    unsigned rows = 0;
    unsigned short columns = 0;
    // cells[row][column]: the text, or nullopt for an empty cell. Any cell that is not text fails.
    std::vector<std::vector<std::optional<std::string>>> cells;
};

struct ReadWorkbook {
    int status = FREEXL_OK;  // of opening the file
    unsigned biffVersion = 0;
    unsigned codePage = 0;
    std::vector<ReadSheet> sheets;
    std::string problem;  // a cell of another kind, or a failed call
};

inline ReadWorkbook readWorkbook(const std::string& path) {
    ReadWorkbook wb;
    const void* h = nullptr;
    wb.status = freexl_open(path.c_str(), &h);
    if (wb.status != FREEXL_OK) return wb;
    freexl_get_info(h, FREEXL_BIFF_VERSION, &wb.biffVersion);
    freexl_get_info(h, FREEXL_BIFF_CODEPAGE, &wb.codePage);
    unsigned count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short s = 0; s < count; ++s) {
        ReadSheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, s, &name) == FREEXL_OK && name) sheet.name = name;
        if (freexl_select_active_worksheet(h, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(h, &sheet.rows, &sheet.columns) != FREEXL_OK) {
            wb.problem = "sheet " + std::to_string(s);
            break;
        }
        sheet.cells.assign(sheet.rows, std::vector<std::optional<std::string>>(sheet.columns));
        for (unsigned r = 0; r < sheet.rows; ++r) {
            for (unsigned short c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                    wb.problem = "cell " + std::to_string(r) + "," + std::to_string(c);
                    continue;
                }
                if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) sheet.cells[r][c] = v.value.text_value;
                else if (v.type != FREEXL_CELL_NULL) wb.problem = "non-text cell " + std::to_string(r) + "," + std::to_string(c);
            }
        }
        wb.sheets.push_back(std::move(sheet));
    }
    freexl_close(h);
    return wb;
}

}  // namespace usws::test
