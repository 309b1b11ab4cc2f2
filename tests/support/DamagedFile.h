#pragma once
// Damage for tests of how a broken database is reported: one leaf page of the "records" table
// overwritten, as a failing disk sector or a stray write would leave it.
#include <sqlite3.h>

#include <set>
#include <string>

#include "support/TestSupport.h"

namespace usws::test {

// The leaf pages of the "records" table itself (the search index's tables hold the same texts).
inline std::set<std::size_t> recordsLeafPages(const std::string& path) {
    std::set<std::size_t> pages;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name='records' AND pagetype='leaf'", -1, &s, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) pages.insert(std::size_t(sqlite3_column_int64(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return pages;
}

// Overwrites the nth (from 0) leaf page of "records" holding `marker` (a text every row carries)
// with junk. Returns the page number (from 1), 0 when there is no such page.
inline int overwriteLeafPage(const std::string& path, const std::string& marker, int nth = 0) {
    const std::set<std::size_t> leaves = recordsLeafPages(path);
    std::string bytes = readFile(path);
    if (bytes.size() < 100) return 0;
    unsigned pageSize = (unsigned(static_cast<unsigned char>(bytes[16])) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1) pageSize = 65536;
    for (std::size_t page = 1, seen = 0; (page + 1) * pageSize <= bytes.size(); ++page) {
        std::string_view p(bytes.data() + page * pageSize, pageSize);
        if (!leaves.contains(page + 1) || p.find(marker) == std::string_view::npos) continue;
        if (seen++ < std::size_t(nth)) continue;
        bytes.replace(page * pageSize, pageSize, std::string(pageSize, '\x5a'));
        writeFile(path, bytes);
        return int(page) + 1;
    }
    return 0;
}

}  // namespace usws::test
