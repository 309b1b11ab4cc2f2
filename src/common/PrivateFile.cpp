#include "common/PrivateFile.h"

#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace usws {
namespace {

// The short reason the output windows and uswsctl put after the file's name.
std::string reasonOf(const Failure& f) {
    switch (f.code) {
    case FailureCode::DiskFull: return "磁盘空间不足";
    case FailureCode::PermissionDenied: return "没有写入权限";
    case FailureCode::ReadOnly: return "磁盘是只读的";
    case FailureCode::Missing: return "文件夹不存在";
    default: break;
    }
    if (f.detail == std::strerror(EISDIR)) return "这是一个文件夹";
    if (f.detail == std::strerror(EINVAL)) return "这不是普通文件（管道或设备）";
    return "写入出错（" + f.detail + "）";
}

}  // namespace

bool writePrivateFileAtomically(const std::string& path, std::string_view bytes, std::string* why) {
    const Status s = writeAtomically(path, bytes, 0600, KeepMode::Never);
    if (!s && why) *why = reasonOf(s.failure());
    return s.ok();
}

}  // namespace usws
