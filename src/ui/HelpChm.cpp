/*
 * Wraps a CHM help archive opened through chmlib: the constructor opens it and the destructor
 * closes it, read returns one object's bytes and list names the normal file entries. When the open
 * fails, read returns nothing and list returns an empty list.
 */
#include "ui/HelpChm.h"

#include <chm_lib.h>

#include <cstring>

namespace usws::help {

ChmArchive::ChmArchive(const std::string& path) { file_ = chm_open(path.c_str()); }

ChmArchive::~ChmArchive() {
    if (file_) chm_close(file_);
}

std::optional<std::string> ChmArchive::read(const std::string& objectPath) const {
    // A path too long for chmlib's fixed path buffer is refused before any lookup.
    if (!file_ || objectPath.empty() || objectPath.size() >= CHM_MAX_PATHLEN) return std::nullopt;
    chmUnitInfo info{};
    if (chm_resolve_object(file_, objectPath.c_str(), &info) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // Objects larger than maxObjectBytes are refused before any buffer is allocated.
    if (info.length > maxObjectBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.length), '\0');
    if (bytes.empty()) return bytes;
    LONGINT64 got = chm_retrieve_object(file_, &info, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                        static_cast<LONGINT64>(info.length));
    // A failed or short retrieval yields nullopt, never partial bytes.
    if (got <= 0 || static_cast<LONGUINT64>(got) != info.length) return std::nullopt;
    return bytes;
}

namespace {
int collect(chmFile*, chmUnitInfo* info, void* context) {
    auto* out = static_cast<std::vector<std::string>*>(context);
    std::string path(info->path, strnlen(info->path, sizeof info->path));
    // Keeps only rooted paths such as "/index.htm"; names starting "/#" or "/$" and directory
    // entries ending in "/" are skipped.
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
