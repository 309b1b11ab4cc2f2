#pragma once
// The help file in the program's folder. The program holds its own copy and puts it back whenever
// the file is missing or differs from it (deleted, damaged, replaced by something else).
#include <string>
#include <string_view>

namespace usws::help {

constexpr const char* kHelpFileName = "澄影超声工作站使用帮助.chm";

// runDirectory + "/澄影超声工作站使用帮助.chm".
std::string helpFilePath(const std::string& runDirectory);

// MD5 of a file's bytes as 32 lower-case hexadecimal digits; empty when the file cannot be read.
std::string fileDigest(const std::string& path);

class HelpFile {
public:
    enum class Outcome { AlreadyRight, Written, WriteFailed };

    // Makes sure the help file in runDirectory is the held copy.
    static Outcome ensure(const std::string& runDirectory);

    // The same for any path and copy; ensure() calls it with the held copy.
    static Outcome ensureAt(const std::string& path, std::string_view copy, std::string_view digest);

    // The help file the pages show. An installed program reads the copy in its read-only data folder
    // (/usr/share/usws) when that copy is the held one, so no user folder gets its own; otherwise, or
    // when installedDirectory is empty, the file in runDirectory after ensure().
    static std::string fileToShow(const std::string& runDirectory, const std::string& installedDirectory);
};

}  // namespace usws::help
