// libFuzzer target: set.dll as garbage or a hand edit may leave it. Not part of the normal build;
// built with -DUSWS_FUZZ=ON (see fuzz/CMakeLists.txt), then run, for example,
//
//   build-fuzz/fuzz/fuzz_ini_file -max_total_time=300 -max_len=4096
//
// Checked: no crash or sanitizer report; the name lists fit their 255-byte buffer; a value written
// reads back (cut to the value buffer); a write keeps every byte of the lines it does not touch.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "settings/IniFile.h"

using namespace usws;

namespace {
std::string tempFile() {
    static std::string path = [] {
        char dir[] = "/tmp/fuzz_ini_XXXXXX";
        return std::string(mkdtemp(dir)) + "/set.dll";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = tempFile();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!writeFileAtomically(file, bytes)) return 0;

    std::size_t total = 0;
    for (const auto& s : ini::listSections(file)) {
        total += gbLength(s) + 1;
        for (const auto& k : ini::listKeys(file, s)) (void)ini::readTwoPartValue(file, s, k);
    }
    if (total > ini::kNameListBytes) abort();

    // A key of a section name nobody uses: the write appends, and every old byte stays in front.
    if (containsIgnoreAsciiCase(bytes, "fuzz")) return 0;
    ini::writeValue(file, "fuzz§节", "键", "值 value");
    auto after = readWholeFile(file);
    if (!after) abort();
    std::string kept = bytes;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    if (after->compare(0, kept.size(), kept) != 0) abort();
    if (ini::readValue(file, "fuzz§节", "键") != "值 value") abort();
    return 0;
}
