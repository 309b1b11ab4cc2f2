/*
 * Wraps chmlib in ChmArchive. The constructor checks the file's header bytes before chm_open,
 * read() resolves one object path and copies its bytes out, and list() collects ordinary file
 * paths through an enumeration callback. The handle opened in the constructor is closed in the
 * destructor. When the header check or the open fails, the handle stays null and read() and list()
 * return nothing.
 */
#include "ui/help/HelpChm.h"

#include <chm_lib.h>

#include <cstring>

#include <cstdint>
#include <fstream>

namespace usws::help {

namespace {

// Reads `bytes` bytes as a little-endian unsigned number, starting from the highest byte, e.g. the
// bytes 34 12 give 0x1234.
std::uint64_t le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// chmlib sizes its directory buffer from the header without a limit, so a damaged file could make it
// ask for gigabytes. The header is checked first: the directory header must be where the file header
// says and its block length must be a plausible one.
bool headerIsPlausible(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char itsf[0x58] = {};
    // A file shorter than the file header fails here.
    if (!in.read(reinterpret_cast<char*>(itsf), sizeof itsf)) return false;
    if (itsf[0] != 'I' || itsf[1] != 'T' || itsf[2] != 'S' || itsf[3] != 'F') return false;
    // The eight bytes at 0x48 give where the directory header starts; any offset above 2^40 is
    // refused before seeking.
    const std::uint64_t dirOffset = le(itsf + 0x48, 8);
    if (dirOffset > (1ull << 40)) return false;
    unsigned char itsp[0x54] = {};
    in.seekg(static_cast<std::streamoff>(dirOffset));
    // A seek past the end makes this read fail, so an offset beyond the file is refused too.
    if (!in.read(reinterpret_cast<char*>(itsp), sizeof itsp)) return false;
    if (itsp[0] != 'I' || itsp[1] != 'T' || itsp[2] != 'S' || itsp[3] != 'P') return false;
    // The four-byte block length at 0x10 is accepted only from 0x100 to 0x10000, both included.
    const std::uint64_t blockLen = le(itsp + 0x10, 4);
    return blockLen >= 0x100 && blockLen <= 0x10000;
}

}  // namespace

ChmArchive::ChmArchive(const std::string& path) {
    if (headerIsPlausible(path)) file_ = chm_open(path.c_str());
}

ChmArchive::~ChmArchive() {
    if (file_) chm_close(file_);
}

std::optional<std::string> ChmArchive::read(const std::string& objectPath) const {
    // An empty path, or one of CHM_MAX_PATHLEN or more characters, is refused before chmlib is
    // asked.
    if (!file_ || objectPath.empty() || objectPath.size() >= CHM_MAX_PATHLEN) return std::nullopt;
    chmUnitInfo info{};
    if (chm_resolve_object(file_, objectPath.c_str(), &info) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // The claimed length is checked before the buffer is allocated.
    if (info.length > maxObjectBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.length), '\0');
    // A present but empty object returns an empty string without a retrieve call, so it is not
    // mistaken for a missing one.
    if (bytes.empty()) return bytes;
    LONGINT64 got = chm_retrieve_object(file_, &info, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                        static_cast<LONGINT64>(info.length));
    // A short or failed read gives nothing, never part of the bytes.
    if (got <= 0 || static_cast<LONGUINT64>(got) != info.length) return std::nullopt;
    return bytes;
}

namespace {
// Keeps paths that start with "/" and have more than that character, skipping "/#" and "/$"
// entries and folders ending in "/". strnlen stops at the array's end when the path fills it.
// Enumeration always continues.
int collect(chmFile*, chmUnitInfo* info, void* context) {
    auto* out = static_cast<std::vector<std::string>*>(context);
    std::string path(info->path, strnlen(info->path, sizeof info->path));
    if (path.size() > 1 && path[0] == '/' && path[1] != '#' && path[1] != '$' && path.back() != '/')
        out->push_back(std::move(path));
    return CHM_ENUMERATOR_CONTINUE;
}
}  // namespace

std::vector<std::string> ChmArchive::list() const {
    std::vector<std::string> out;
    if (file_) chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collect, &out);
    return out;
}

}  // namespace usws::help
