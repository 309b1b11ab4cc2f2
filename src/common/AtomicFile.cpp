/*
 * Writes files through a temporary in the same folder: it is filled, flushed and renamed over the
 * target, and then the folder is flushed so the rename itself lasts. Before each write,
 * removeStaleTemporaries deletes temporaries of this file left by processes that no longer exist.
 * Reads accept whole regular files only, and never block on pipes or devices.
 */
#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace usws {

void removeStaleTemporaries(const std::string& path) {
    std::string dir = ".", base = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        // A path directly in the root keeps "/" as its folder.
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    const std::string prefix = base + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        // "<pid>-XXXXXX": the writer's process id, then mkstemp's six characters.
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        // The rest must be 1 to 9 digits, a dash and exactly six more characters.
        if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 7) continue;
        if (!std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash), ::isdigit)) continue;
        const pid_t owner = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        // Only a process id that kill reports as absent (ESRCH) marks a file as stale; our own
        // pid, live processes and permission errors all keep it.
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;  // a live writer's file
        const std::string full = dir + "/" + name;
        struct stat st {};
        // Only regular files owned by this effective user are removed; lstat keeps symbolic links
        // from being followed.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(full.c_str());
    }
    ::closedir(d);
}

namespace {
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

Status syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure::fromErrno(errno, folder);
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot flush a folder (EINVAL) has nothing to flush.
    if (err != 0 && err != EINVAL) return Failure::fromErrno(err, folder);
    return {};
}

Status syncFolderOf(const std::string& path) { return syncFolder(folderOf(path)); }

Status writeAtomically(const std::string& path, std::string_view bytes, unsigned mode, KeepMode keep) {
    if (path.empty() || path.back() == '/') return Failure::fromErrno(EISDIR, path);
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
        // A pipe, a device or a folder is never replaced by a file (as root it could be /dev/null).
        if (!S_ISREG(st.st_mode)) return Failure::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
        // With KeepMode::Existing, the existing file's permission bits replace mode.
        if (keep == KeepMode::Existing) mode = st.st_mode & 07777;
    }
    // A killed earlier write of this file left its temporary behind (perhaps with patient data).
    removeStaleTemporaries(path);
    // The pid in the name is what removeStaleTemporaries checks for a live writer.
    std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Failure::fromErrno(errno, path);
    int err = 0;
    // mkstemp creates the file with owner-only access; fchmod then sets the requested mode, which
    // the umask does not reduce.
    if (::fchmod(fd, mode) != 0) err = errno;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (err == 0 && left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            // An interrupted write is retried, and a short write continues from where it stopped.
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    struct stat st {};
    // The flushed size must equal the bytes given; a mismatch without an errno becomes EIO.
    if (err == 0 && (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != bytes.size())) err = errno ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    // rename replaces the target in one step, so readers see either the old or the new content.
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    // On any failure the temporary is removed and the target is left as it was.
    if (err != 0) {
        ::unlink(tmp.c_str());
        return Failure::fromErrno(err, path);
    }
    // Flushing the folder makes the rename itself survive a crash.
    return syncFolderOf(path);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    return writeAtomically(path, bytes, mode, KeepMode::Existing).ok();
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // Opened without waiting and looked at before reading: a pipe would block for ever, a device
    // never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // The reserve uses the size seen at fstat, but the loop reads until end of file either way.
    out.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace usws
