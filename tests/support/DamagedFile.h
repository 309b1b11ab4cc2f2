#pragma once
// Damage for tests of how a broken database is reported: one leaf page of the "records" table
// overwritten, as a failing disk sector or a stray write would leave it.
#include <string>

#include "support/TestSupport.h"

namespace usws::test {

// Overwrites the nth (from 0) table leaf page holding `marker` (a text every row of "records"
// carries) with junk. Returns the page number (from 1), 0 when there is no such page.
inline int overwriteLeafPage(const std::string& path, const std::string& marker, int nth = 0) {
    std::string bytes = readFile(path);
    if (bytes.size() < 100) return 0;
    unsigned pageSize = (unsigned(static_cast<unsigned char>(bytes[16])) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1) pageSize = 65536;
    for (std::size_t page = 1, seen = 0; (page + 1) * pageSize <= bytes.size(); ++page) {
        std::string_view p(bytes.data() + page * pageSize, pageSize);
        if (p[0] != '\x0d' || p.find(marker) == std::string_view::npos) continue;  // 0x0d: a table leaf
        if (seen++ < std::size_t(nth)) continue;
        bytes.replace(page * pageSize, pageSize, std::string(pageSize, '\x5a'));
        writeFile(path, bytes);
        return int(page) + 1;
    }
    return 0;
}

}  // namespace usws::test
