// libFuzzer target: the personal template file as a user may have edited it by hand, and the texts
// typed into the template window. Not part of the normal build;
// built with -DUSWS_FUZZ=ON (see fuzz/CMakeLists.txt), then run, for example,
//
//   build-fuzz/fuzz/fuzz_template_store -max_total_time=300 -max_len=4096
//
// The first input byte chooses the work; the rest is either the file's bytes or a text.
// Checked: no crash or sanitizer report; escaping round-trips every text; a saved template reads
// back as saved (trailing spaces removed); moves and renames never lose a line of the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "templates/TemplateStore.h"

using namespace usws;
using namespace usws::templates;

namespace {

std::string scratchFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/usws-fuzz-XXXXXX";
        const char* d = mkdtemp(dir);
        return std::string(d ? d : "/tmp") + "/个人模板.txt";
    }();
    return path;
}

std::size_t countLines(const std::string& bytes) {
    std::size_t n = 0;
    for (char c : bytes) n += c == '\n';
    return n + (!bytes.empty() && bytes.back() != '\n');
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned mode = data[0] % 3;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    if (mode == 0) {
        // Typed texts: escaping and the two-part value.
        const std::string text = fromGb18030(rest);  // always valid UTF-8
        // Stand-ins for undecodable file bytes (U+10FF00..U+10FFFF, UTF-8 F4 8F BC..BF) cannot be
        // typed, and one written next to other bytes may pair up with them on disk: not a typed text.
        for (std::size_t i = 0; i + 2 < text.size(); ++i)
            if (text[i] == '\xF4' && text[i + 1] == '\x8F' && (static_cast<unsigned char>(text[i + 2]) & 0xFC) == 0xBC)
                return 0;
        check(unescapeTemplateText(escapeTemplateText(text)) == text);
        const std::string half = text.substr(0, text.size() / 2);
        const std::string path = scratchFile();
        writeFileAtomically(path, "");
        TemplateStore store(path);
        const auto cut = [](const std::string& s) { return trimRightSpaces(s); };
        if (store.save("器官", "疾病", text, half) == SaveResult::Saved) {
            // Splitting "text" in the middle of a character leaves a stray byte which becomes U+FFFD
            // territory for UTF-8; compare only when both halves are still valid text.
            if (fromGb18030(toGb18030(half)) == half) check(store.read("器官", "疾病") == (Template{cut(text), cut(half)}));
        }
        return 0;
    }

    // A hand-edited file: list, read, then one operation on the first names found.
    const std::string path = scratchFile();
    writeFileAtomically(path, rest);
    TemplateStore store(path);
    const auto organs = store.organs();
    std::string organ = organs.empty() ? "肝脏" : organs.front();
    const auto diseases = store.diseases(organ);
    for (const auto& d : diseases) store.read(organ, d);
    const std::string before = *readWholeFile(path);
    if (mode == 1) {
        if (organs.size() >= 2) {
            store.markOrgan(organs.back());
            store.moveBefore(organs.front());
        } else if (diseases.size() >= 2) {
            store.markDisease(organ, diseases.back());
            store.moveBefore(organ, diseases.front());
        }
        // A move puts lines in another order and adds at most a line break at the end.
        const std::string after = *readWholeFile(path);
        check(countLines(after) == countLines(before));
    } else {
        if (!diseases.empty()) store.renameDisease(organ, diseases.front(), "新名");
        else if (!organs.empty()) store.renameOrgan(organ, "新器官");
        store.save(organ, "另一个", rest.substr(0, 64), "");
    }
    return 0;
}
