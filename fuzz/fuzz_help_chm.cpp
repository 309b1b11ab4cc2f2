// libFuzzer target: the help file's page reader on a damaged or foreign .chm (the file in the
// program's folder can be replaced by anything before the program puts its own copy back). Not part
// of the normal build; built with -DUSWS_FUZZ=ON (see fuzz/CMakeLists.txt), then run, for example,
//
//   mkdir -p /tmp/chm-corpus && cp build/澄影超声工作站使用帮助.chm /tmp/chm-corpus/
//   build-fuzz/fuzz/fuzz_help_chm /tmp/chm-corpus -max_total_time=300 -max_len=200000
//
// chmlib reads from a file, so each input is written to a scratch file first. Checked: no crash or
// sanitizer report; every object listed can be asked for; nothing read exceeds the size cap.
// Found so far: chm_open allocating 4 GB from a damaged header (now refused before chmlib sees the
// file) and an out-of-bounds copy inside chm_retrieve_object on a damaged file, which is why the
// help pages only ever open a file with the held copy's digest.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/help/HelpChm.h"

namespace {

std::string scratchFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/usws-fuzz-chm-XXXXXX";
        const char* d = mkdtemp(dir);
        if (!d) std::abort();
        return std::string(d) + "/help.chm";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    usws::help::ChmArchive archive(path);
    if (!archive.isOpen()) return 0;
    int budget = 64;  // a crafted directory may list thousands of objects
    for (const std::string& object : archive.list()) {
        if (--budget < 0) break;
        auto bytes = archive.read(object);
        if (bytes && bytes->size() > usws::help::ChmArchive::maxObjectBytes) std::abort();
    }
    for (const char* page : {"/参考值.htm", "/帮助首页.htm", "/style.css", "/标志.jpg", "/", ""}) archive.read(page);
    return 0;
}
