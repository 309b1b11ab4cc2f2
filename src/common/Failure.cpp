#include "common/Failure.h"

#include <cerrno>
#include <cstring>

namespace usws {

Q_LOGGING_CATEGORY(lcFailure, "usws.failure")

FailureCode codeOfErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return FailureCode::Missing;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureCode::DiskFull;
    case EROFS: return FailureCode::ReadOnly;
    case EACCES:
    case EPERM: return FailureCode::PermissionDenied;
    case EIO: return FailureCode::Io;
    case EAGAIN:
    case EBUSY: return FailureCode::Locked;
    default: return FailureCode::Failed;
    }
}

Failure Failure::fromErrno(int err, std::string path) {
    return Failure{codeOfErrno(err), std::move(path), std::strerror(err)};
}

std::string failureText(const Failure& f) {
    switch (f.code) {
    case FailureCode::Missing: return "文件不存在或无法打开。请检查文件名和所在的文件夹。";
    case FailureCode::Locked: return "数据库正被其他程序使用。请关闭正在使用它的程序（如另一个工作站窗口）后再试。";
    case FailureCode::NotADatabase: return "不是数据库文件或文件已损坏。请指定本软件创建的数据库，或用备份恢复。";
    case FailureCode::WrongLayout: return "不是本软件的数据库。请指定本软件创建的数据库。";
    case FailureCode::OldLayout: return "旧版数据库，请先在工作站登录时升级。";
    case FailureCode::Damaged:
        return "数据库文件已损坏，请用备份恢复：备份与数据库在同一文件夹，名为“数据库名-年月日-时分秒.edb”；"
               "恢复前请勿在此数据库中继续存档。";
    case FailureCode::DiskFull: return "磁盘空间不足，无法写入。请清理磁盘，或换到有空间的磁盘后再试。";
    case FailureCode::ReadOnly: return "文件或所在的磁盘是只读的，无法写入。请检查文件属性或磁盘的写保护后再试。";
    case FailureCode::PermissionDenied: return "没有权限，无法读取或写入该文件。请检查文件和文件夹的权限，或请系统管理员处理。";
    case FailureCode::Io: return "读写磁盘出错。请检查磁盘后再试；若一再出错，请用备份恢复到另一块磁盘。";
    case FailureCode::Failed: break;
    }
    return "操作未能完成，数据未改动。请再试一次；若一再出错，请把日志交给维护人员。";
}

namespace {
const char* codeName(FailureCode c) {
    switch (c) {
    case FailureCode::Failed: return "failed";
    case FailureCode::Missing: return "missing";
    case FailureCode::Locked: return "locked";
    case FailureCode::NotADatabase: return "not-a-database";
    case FailureCode::WrongLayout: return "wrong-layout";
    case FailureCode::OldLayout: return "old-layout";
    case FailureCode::Damaged: return "damaged";
    case FailureCode::DiskFull: return "disk-full";
    case FailureCode::ReadOnly: return "read-only";
    case FailureCode::PermissionDenied: return "permission-denied";
    case FailureCode::Io: return "io";
    }
    return "failed";
}
}  // namespace

void logFailure(const Failure& f, std::string_view doing) {
    qCWarning(lcFailure).noquote() << QString::fromUtf8(doing.data(), qsizetype(doing.size())) << "failed:"
                                   << codeName(f.code) << (f.path.empty() ? QString() : QString::fromStdString(f.path))
                                   << "-" << QString::fromStdString(f.detail.empty() ? std::string("(no detail)") : f.detail);
}

std::string reportFailure(const Failure& f, std::string_view doing) {
    logFailure(f, doing);
    return failureText(f);
}

}  // namespace usws
