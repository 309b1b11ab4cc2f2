#pragma once
// Reads objects (pages, style sheets, pictures) out of a compiled HTML help file with chmlib.
// No Qt here, so the reader can be fuzzed on its own.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct chmFile;

namespace usws::help {

class ChmArchive {
public:
    // Opens the file; isOpen() tells whether it is a help file chmlib could read.
    explicit ChmArchive(const std::string& path);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    // The bytes of one object, e.g. "/参考值.htm"; nothing when it is missing, unreadable or larger
    // than maxObjectBytes (a damaged directory may claim any length).
    std::optional<std::string> read(const std::string& objectPath) const;

    // Paths of the ordinary objects (the ones starting with "/" that are not internal "#" or "$" files).
    std::vector<std::string> list() const;

    static constexpr std::size_t maxObjectBytes = 64u * 1024u * 1024u;

private:
    chmFile* file_ = nullptr;
};

}  // namespace usws::help
