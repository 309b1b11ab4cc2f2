#pragma once
// The personal template file as the workstation ships it: written at start-up when
// "个人模板.txt" is missing, so a new physician sees a few worked examples.
#include <string>

namespace usws::templates {

// The default "个人模板.txt": GBK bytes (GB18030 on disk), CRLF line breaks, 742 bytes.
std::string defaultTemplateFileBytes();

// Writes the default file to `path` (atomically) when no file exists there. Returns true when the
// file exists afterwards. An existing file, whatever its content, is left alone.
bool writeDefaultTemplateFileIfMissing(const std::string& path);

}  // namespace usws::templates
