#include "records/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/AtomicFile.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace fs = std::filesystem;

namespace {

// Temporary files of a run carry this ending; a run holds an flock on its file, so the next run
// can tell a file of a killed run (no lock) from one being written right now.
constexpr const char* kTmpEnding = ".usws-tmp";

std::function<void(const std::string&, const std::string&)>& stageHook() {
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}
void stage(const char* name, const std::string& tmp) {
    if (stageHook()) stageHook()(name, tmp);
}

std::string folderOf(const std::string& path) {
    auto p = fs::path(path).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

std::string stemOf(const std::string& dbPath) { return fs::path(dbPath).stem().string(); }

std::string megabytes(long long bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Free bytes for this user in folder, or -1 when unknown.
long long freeBytes(const std::string& folder) {
    struct statvfs v {};
    if (::statvfs(folder.c_str(), &v) != 0) return -1;
    return static_cast<long long>(v.f_bavail) * static_cast<long long>(v.f_frsize);
}

bool isFullError(int sqliteCode, int sysErrno) {
    return (sqliteCode & 0xff) == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT || sysErrno == EFBIG;
}

// A fresh temporary file in folder, created 0600 and held with an flock for the life of the run.
struct TempFile {
    std::string path;
    int fd = -1;

    bool create(const std::string& folder, const std::string& base, const char* kind) {
        for (int i = 0; i < 1000; ++i) {
            std::string p = folder + "/." + base + "." + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(i) + kTmpEnding;
            int f = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (f >= 0) {
                ::flock(f, LOCK_EX);
                path = p;
                fd = f;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    // The file was renamed into place: keep it, just let go of the lock.
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
    }
    ~TempFile() {
        if (!path.empty()) {
            ::unlink(path.c_str());
            ::unlink((path + "-journal").c_str());
        }
        if (fd >= 0) ::close(fd);
    }
};

// Gives `from` the name `to` without ever replacing a file of that name. False with errno EEXIST
// when `to` exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // File systems without hard links (FAT on a USB drive, some shares).
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// "<stem>-YYYYMMDD-HHMMSS.edb" names in a folder: (time, path), newest first.
std::vector<std::pair<QDateTime, std::string>> namedBackups(const std::string& folder, const std::string& dbPath) {
    std::vector<std::pair<QDateTime, std::string>> out;
    const QString stem = QString::fromStdString(stemOf(dbPath));
    const QRegularExpression re(QStringLiteral("^%1-(\\d{8}-\\d{6})\\.edb$").arg(QRegularExpression::escape(stem)));
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto m = re.match(QString::fromStdString(it->path().filename().string()));
        if (!m.hasMatch()) continue;
        QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        if (t.isValid()) out.emplace_back(t, it->path().string());
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second > b.second); });
    return out;
}

bool queryInt(sqlite3* db, const char* sql, long long& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
}

int onProgress(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

std::string checkFile(const std::string& path, int* examinations, const std::atomic<bool>* cancel) {
    if (examinations) *examinations = 0;
    if (RecordEngine::inspect(path) != OpenError::None) return "不是数据库文件或文件已损坏";
    RecordEngine engine;
    OpenError why = OpenError::None;
    // Exclusive: nobody else may change the file while it is checked, and the check may read it on a
    // second connection meanwhile.
    if (!engine.open(path, "check", true, &why))
        return why == OpenError::WrongLayout ? "不是本软件的数据库" : "无法打开（文件已损坏）";
    Table& t = *engine.table("check");
    if (cancel) sqlite3_progress_handler(t.handle(), 10000, onProgress, const_cast<std::atomic<bool>*>(cancel));
    // The same check as `uswsctl db check`: SQLite's own, the record tree, the search index.
    ExamDatabase db(t);
    const FullCheck r = checkWholeDatabase(db, cancel);
    if (cancel && cancel->load()) return "已取消";
    if (!r.ok()) return r.problem();
    if (examinations) *examinations = std::max(0, countExaminations(t.handle()));
    return {};
}

// A failed run: the failure for the log and the user's text.
BackupResult failed(Failure f, std::string message) {
    BackupDone d;
    d.message = std::move(message);
    return BackupResult(std::move(f), std::move(d));
}

BackupResult cancelledRun(const std::string& path, std::string message) {
    BackupDone d;
    d.message = std::move(message);
    d.cancelled = true;
    return BackupResult(Failure{FailureCode::Failed, path, "cancelled"}, std::move(d));
}

// A failed write into path, by its errno: a full disk or file size limit is DiskFull.
Failure writeFailure(int err, const std::string& path) {
    Failure f = Failure::fromErrno(err, path);
    if (isFullError(0, err)) f.code = FailureCode::DiskFull;
    return f;
}

bool cancelled(const BackupControl& c) { return c.cancel && c.cancel->load(); }

// Copies an open file descriptor's source into fd, with progress and cancel; errno set on failure.
bool copyInto(int in, int out, long long total, const BackupControl& c, bool& wasCancelled) {
    std::vector<char> buf(1 << 20);
    long long done = 0;
    wasCancelled = false;
    for (;;) {
        if (cancelled(c)) {
            wasCancelled = true;
            return false;
        }
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf.data() + off, std::size_t(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                return false;
            }
            off += w;
        }
        done += n;
        if (c.progress) c.progress(BackupControl::Phase::Copying, done, total);
    }
    return ::fsync(out) == 0;
}

// Dirty pages of a copy are handed to the disk every this many bytes, without waiting for them:
// gigabytes left dirty in the page cache would make the filings' own fsync wait behind their
// writeback, and waiting every few megabytes would make the copy crawl. The one fsync comes at the end.
constexpr long long kWritebackEvery = 8ll << 20;

enum class WholeCopy { Done, NotPossible, ReadFailed, WriteFailed, Cancelled };

// Copies the database file of `source` whole into out under one read transaction, so that no writer
// can change it midway. It reads through SQLite's own handle of the file: a descriptor of our own,
// once closed, would drop the locks the connection holds on it. Not possible for a write-ahead log
// (part of the data is outside the file) or inside a transaction of the caller's.
WholeCopy copyWholeFile(sqlite3* source, int out, const BackupControl& c, int& writeErrno, std::string& why) {
    writeErrno = 0;
    if (!sqlite3_get_autocommit(source)) return WholeCopy::NotPossible;
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(source, "PRAGMA main.journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (mode.empty() || mode == "wal" || mode == "memory") return WholeCopy::NotPossible;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return WholeCopy::NotPossible;
    if (sqlite3_exec(source, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return WholeCopy::NotPossible;
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{source};
    long long pageSize = 0, pageCount = 0;
    // The first read takes the shared lock (and rolls back a journal a crash left).
    if (!queryInt(source, "PRAGMA main.page_size", pageSize) || !queryInt(source, "PRAGMA main.page_count", pageCount) ||
        sqlite3_exec(source, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(source);
        return WholeCopy::ReadFailed;
    }
    const long long total = pageSize * pageCount;
    std::vector<char> buf(std::size_t(1) << 20);
    long long sinceWriteback = 0;
    for (long long done = 0; done < total;) {
        if (cancelled(c)) return WholeCopy::Cancelled;
        const int n = int(std::min<long long>(total - done, (long long)buf.size()));
        const int rc = file->pMethods->xRead(file, buf.data(), n, done);
        if (rc != SQLITE_OK) {
            why = rc == SQLITE_IOERR_SHORT_READ ? "文件比数据库记载的短" : sqlite3_errstr(rc);
            return WholeCopy::ReadFailed;
        }
        for (int off = 0; off < n;) {
            const ssize_t w = ::write(out, buf.data() + off, std::size_t(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                writeErrno = w == 0 ? ENOSPC : errno;
                return WholeCopy::WriteFailed;
            }
            off += int(w);
        }
        done += n;
        if ((sinceWriteback += n) >= kWritebackEvery) {
            ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
            sinceWriteback = 0;
        }
        if (c.progress) c.progress(BackupControl::Phase::Copying, done / pageSize, pageCount);
    }
    return WholeCopy::Done;
}

}  // namespace

// Examinations = rows − year folders − month folders; the indexes on 项目索引 and 父项索引 answer all
// three without reading the rows (a backup holds gigabytes of pictures and texts).
int countExaminations(sqlite3* db) {
    long long all = 0, years = 0, months = 0;
    if (!queryInt(db, "SELECT count(*) FROM records", all) ||
        !queryInt(db, "SELECT count(*) FROM records WHERE \"父项索引\"=-1", years) ||
        !queryInt(db, "SELECT count(*) FROM records WHERE \"父项索引\" IN (SELECT \"项目索引\" FROM records WHERE \"父项索引\"=-1)", months))
        return -1;
    return int(all - years - months);
}

void setBackupStageHook(std::function<void(const std::string&, const std::string&)> hook) { stageHook() = std::move(hook); }

std::string backupFileName(const std::string& dbPath, const QDateTime& when) {
    return stemOf(dbPath) + "-" + when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".edb";
}

std::string beforeRestoreFileName(const std::string& dbPath, const QDateTime& when) {
    return stemOf(dbPath) + "-before-restore-" + when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".edb";
}

std::string checkDatabaseFile(const std::string& path, int* examinations) { return checkFile(path, examinations, nullptr); }

int removeStaleTemporaries(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    std::vector<std::string> candidates;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '.') continue;
        const auto at = name.rfind(kTmpEnding);
        if (at == std::string::npos) continue;
        const std::string rest = name.substr(at + std::strlen(kTmpEnding));
        if (rest.empty()) candidates.push_back(it->path().string());
    }
    for (const auto& p : candidates) {
        int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // Only a regular file no running backup or restore holds.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(p.c_str()) == 0) ++removed;
            ::unlink((p + "-journal").c_str());
        }
        ::close(fd);
    }
    if (removed) (void)syncFolder(folder);
    return removed;
}

bool copyFileSynced(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool c = false;
    bool ok = copyInto(in, out, 0, {}, c);
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

std::vector<BackupEntry> listBackups(const std::string& folder, const std::string& dbPath, bool withCounts) {
    std::vector<BackupEntry> out;
    for (const auto& [time, path] : namedBackups(folder, dbPath)) {
        BackupEntry e;
        e.path = path;
        e.time = time;
        std::error_code ec;
        e.size = static_cast<long long>(fs::file_size(path, ec));
        if (withCounts) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK)
                e.examinations = countExaminations(db);
            sqlite3_close_v2(db);
        }
        out.push_back(std::move(e));
    }
    return out;
}

namespace {
BackupResult finishBackup(TempFile& tmp, const std::string& dbPath, const std::string& folder, int keep, const QDateTime& when,
                          const BackupControl& c);
}  // namespace

BackupResult backupDatabase(sqlite3* source, const std::string& dbPath, const std::string& folder, int keep,
                            const QDateTime& when, const BackupControl& c) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return failed(Failure{FailureCode::Missing, folder, ec ? ec.message() : "not a folder"},
                      "备份文件夹不存在或无法访问：" + folder);
    if (!source) return failed(Failure{FailureCode::Failed, dbPath, "no open connection"}, "数据库没有打开");
    removeStaleTemporaries(folder);

    long long pageSize = 0, pageCount = 0;
    if (!queryInt(source, "PRAGMA main.page_size", pageSize) || !queryInt(source, "PRAGMA main.page_count", pageCount))
        return failed(sql::lastFailure(source, dbPath), std::string("无法读取数据库：") + sqlite3_errmsg(source));
    const long long need = pageSize * pageCount;
    const long long avail = freeBytes(folder);
    if (avail >= 0 && avail < need + (1 << 20))
        return failed(Failure{FailureCode::DiskFull, folder,
                              "needs " + std::to_string(need) + " bytes, " + std::to_string(avail) + " free"},
                      "备份文件夹所在磁盘空间不足（需要约" + megabytes(need) + "，可用" + megabytes(avail) + "），以前的备份未改动");

    TempFile tmp;
    if (!tmp.create(folder, stemOf(dbPath), "backup")) {
        const int err = errno;
        return failed(writeFailure(err, folder), "无法在备份文件夹中写入文件：" + folder + "（" + std::strerror(err) + "）");
    }

    if (c.soleUser) {
        int writeErrno = 0;
        std::string why;
        switch (copyWholeFile(source, tmp.fd, c, writeErrno, why)) {
        case WholeCopy::Done: return finishBackup(tmp, dbPath, folder, keep, when, c);
        case WholeCopy::NotPossible: break;
        case WholeCopy::Cancelled: return cancelledRun(dbPath, "备份已取消，以前的备份未改动");
        case WholeCopy::ReadFailed: return failed(Failure{FailureCode::Io, dbPath, why}, "无法读取数据库：" + why);
        case WholeCopy::WriteFailed:
            if (isFullError(0, writeErrno))
                return failed(writeFailure(writeErrno, tmp.path), "备份文件夹所在磁盘已满，备份未完成，以前的备份未改动");
            return failed(writeFailure(writeErrno, tmp.path),
                          std::string("写入备份文件失败（") + std::strerror(writeErrno) + "），以前的备份未改动");
        }
    }

    sqlite3* dest = nullptr;
    auto closeDest = [&] {
        int rc = sqlite3_close_v2(dest);
        dest = nullptr;
        return rc;
    };
    if (const int rc = sqlite3_open_v2(tmp.path.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        rc != SQLITE_OK) {
        Failure f = sql::failure(dest, rc, tmp.path);
        closeDest();
        return failed(std::move(f), "无法写入备份文件：" + tmp.path);
    }
    sqlite3_extended_result_codes(dest, 1);
    // The copy is flushed once, whole, before it gets its name; a rollback journal would only double
    // the writes of a file nobody else sees.
    sqlite3_exec(dest, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

    sqlite3_backup* bk = sqlite3_backup_init(dest, "main", source, "main");
    if (!bk) {
        std::string why = sqlite3_errmsg(dest);
        Failure f = sql::lastFailure(dest, dbPath);
        closeDest();
        return failed(std::move(f), "无法开始备份：" + why);
    }
    int rc = SQLITE_OK;
    bool stopped = false;
    const long long writebackPages = std::max(1ll, kWritebackEvery / std::max(1ll, pageSize));
    long long sinceWriteback = 0;
    for (;;) {
        if (cancelled(c)) {
            stopped = true;
            break;
        }
        rc = sqlite3_backup_step(bk, std::max(1, c.pagesPerStep));
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) {
            if ((sinceWriteback += std::max(1, c.pagesPerStep)) >= writebackPages) {
                ::sync_file_range(tmp.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                sinceWriteback = 0;
            }
            if (c.progress) {
                const long long total = sqlite3_backup_pagecount(bk);
                c.progress(BackupControl::Phase::Copying, total - sqlite3_backup_remaining(bk), total);
            }
            if (c.pauseMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(c.pauseMicroseconds));
            continue;
        }
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            // The connection is inside a write transaction (a filing): try again once it is done.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        break;
    }
    // The errno of the last failed write to the copy (a full disk, a file size limit).
    int destErrno = 0;
    sqlite3_file_control(dest, "main", SQLITE_FCNTL_LAST_ERRNO, &destErrno);
    const std::string destMessage = sqlite3_errmsg(dest);
    sqlite3_backup_finish(bk);
    const int closeRc = closeDest();
    if (stopped) return cancelledRun(dbPath, "备份已取消，以前的备份未改动");
    if (rc != SQLITE_DONE || closeRc != SQLITE_OK) {
        const int code = rc != SQLITE_DONE ? rc : closeRc;
        Failure f = sql::failure(nullptr, code, tmp.path);
        f.detail = destMessage + (destErrno ? std::string(" (") + std::strerror(destErrno) + ")" : std::string());
        if (isFullError(code, destErrno)) {
            f.code = FailureCode::DiskFull;
            return failed(std::move(f), "备份文件夹所在磁盘已满，备份未完成，以前的备份未改动");
        }
        if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
            f.code = FailureCode::Damaged;
            f.path = dbPath;
            return failed(std::move(f), "数据库已损坏，无法备份：" + destMessage);
        }
        if (destErrno && f.code == FailureCode::Io) f.code = writeFailure(destErrno, tmp.path).code;
        return failed(std::move(f), "写入备份文件失败（" + destMessage + "），以前的备份未改动");
    }
    return finishBackup(tmp, dbPath, folder, keep, when, c);
}

namespace {
// The copy is whole in tmp: check it, flush it, name it, and let the oldest backups go.
BackupResult finishBackup(TempFile& tmp, const std::string& dbPath, const std::string& folder, int keep, const QDateTime& when,
                          const BackupControl& c) {
    stage("copied", tmp.path);

    if (c.progress) c.progress(BackupControl::Phase::Checking, 0, 0);
    int exams = 0;
    const std::string problem = checkFile(tmp.path, &exams, c.cancel);
    if (cancelled(c)) return cancelledRun(dbPath, "备份已取消，以前的备份未改动");
    if (!problem.empty())
        return failed(Failure{FailureCode::Damaged, dbPath, "the copy fails the check: " + problem},
                      "备份文件检查未通过（" + problem + "），未保存此备份，以前的备份未改动");
    stage("checked", tmp.path);

    if (::fchmod(tmp.fd, 0600) != 0 || ::fsync(tmp.fd) != 0) {
        const int err = errno;
        return failed(writeFailure(err, tmp.path), std::string("写入备份文件失败（") + std::strerror(err) + "），以前的备份未改动");
    }

    QDateTime t = when;
    std::string finalPath;
    for (int i = 0; i < 120; ++i, t = t.addSecs(1)) {
        finalPath = folder + "/" + backupFileName(dbPath, t);
        if (renameNoReplace(tmp.path, finalPath)) break;
        if (errno != EEXIST) {
            const int err = errno;
            return failed(writeFailure(err, finalPath), std::string("无法给备份文件命名（") + std::strerror(err) + "），以前的备份未改动");
        }
        finalPath.clear();
    }
    if (finalPath.empty())
        return failed(Failure{FailureCode::Failed, folder, "every name of the next two minutes is taken"},
                      "同名的备份文件已存在，以前的备份未改动");
    tmp.release();
    (void)syncFolder(folder);  // the copy has its name: a failed flush is no reason to call it failed
    stage("renamed", finalPath);

    BackupDone r;
    r.path = finalPath;
    r.examinations = exams;
    // Only now, with the new backup complete, do the oldest ones go.
    const auto all = namedBackups(folder, dbPath);
    for (std::size_t i = std::size_t(std::max(1, keep)); i < all.size(); ++i) {
        if (all[i].second == finalPath) continue;
        if (::unlink(all[i].second.c_str()) == 0) r.removed.push_back(all[i].second);
    }
    if (!r.removed.empty()) (void)syncFolder(folder);  // at worst an old backup comes back after a crash
    r.message = "数据库已备份（" + std::to_string(exams) + "条检查记录）：" + finalPath;
    return r;
}
}  // namespace

BackupResult restoreDatabase(const std::string& backupPath, const std::string& dbPath, const QDateTime& when,
                             const BackupControl& c) {
    std::error_code ec;
    if (!fs::is_regular_file(backupPath, ec))
        return failed(Failure{FailureCode::Missing, backupPath, ec ? ec.message() : "not a regular file"},
                      "备份文件不存在：" + backupPath + "，当前数据库未改动");
    if (fs::exists(dbPath, ec) && fs::equivalent(backupPath, dbPath, ec))
        return failed(Failure{FailureCode::Failed, backupPath, "the backup is the database itself"}, "所选文件就是当前数据库，未恢复");
    const std::string folder = folderOf(dbPath);
    if (!fs::is_directory(folder, ec))
        return failed(Failure{FailureCode::Missing, folder, ec ? ec.message() : "not a folder"}, "数据库所在文件夹不存在：" + folder);
    removeStaleTemporaries(folder);

    int in = ::open(backupPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed(Failure::fromErrno(errno, backupPath), "无法读取备份文件：" + backupPath + "，当前数据库未改动");
    struct stat st {};
    ::fstat(in, &st);
    const long long size = st.st_size;
    const long long avail = freeBytes(folder);
    if (avail >= 0 && avail < size + (1 << 20)) {
        ::close(in);
        return failed(Failure{FailureCode::DiskFull, folder,
                              "needs " + std::to_string(size) + " bytes, " + std::to_string(avail) + " free"},
                      "数据库所在磁盘空间不足（需要约" + megabytes(size) + "，可用" + megabytes(avail) + "），当前数据库未改动");
    }
    TempFile tmp;
    if (!tmp.create(folder, fs::path(dbPath).filename().string(), "restore")) {
        const int err = errno;
        ::close(in);
        return failed(writeFailure(err, folder), "无法在数据库所在文件夹中写入文件：" + folder + "，当前数据库未改动");
    }
    bool wasCancelled = false;
    const bool copied = copyInto(in, tmp.fd, size, c, wasCancelled);
    const int copyErrno = errno;
    ::close(in);
    if (wasCancelled) return cancelledRun(dbPath, "恢复已取消，当前数据库未改动");
    if (!copied)
        return failed(writeFailure(copyErrno, tmp.path), std::string("复制备份文件失败（") + std::strerror(copyErrno) + "），当前数据库未改动");
    stage("copied", tmp.path);

    // The copy, not the file it came from, is what gets used: that is what is checked.
    if (c.progress) c.progress(BackupControl::Phase::Checking, 0, 0);
    int exams = 0;
    const std::string problem = checkFile(tmp.path, &exams, c.cancel);
    if (cancelled(c)) return cancelledRun(dbPath, "恢复已取消，当前数据库未改动");
    if (!problem.empty())
        return failed(Failure{FailureCode::Damaged, backupPath, "the backup fails the check: " + problem},
                      "所选备份未通过检查（" + problem + "），当前数据库未改动");
    stage("checked", tmp.path);

    // Hold the current database for the swap: another program using it makes the restore stop here,
    // and a journal left by a crash is rolled back into it before it is kept aside.
    sqlite3* old = nullptr;
    const bool haveOld = fs::exists(dbPath, ec);
    if (haveOld && sqlite3_open_v2(dbPath.c_str(), &old, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(old);
        old = nullptr;
    }
    if (old) {
        sqlite3_busy_timeout(old, 0);
        int rc = sqlite3_exec(old, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(old, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            Failure f = sql::failure(old, rc, dbPath);
            sqlite3_close_v2(old);
            return failed(std::move(f), "数据库正被其他程序使用，未恢复：" + dbPath);
        }
        // A damaged current database (rc NOTADB/CORRUPT) is kept aside as it is.
    }
    auto releaseOld = [&] {
        if (old) {
            sqlite3_exec(old, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(old);
            old = nullptr;
        }
    };

    BackupDone r;
    if (haveOld) {
        QDateTime t = when;
        std::string safety;
        for (int i = 0; i < 120 && safety.empty(); ++i, t = t.addSecs(1)) {
            const std::string name = folder + "/" + beforeRestoreFileName(dbPath, t);
            if (::link(dbPath.c_str(), name.c_str()) == 0) {
                safety = name;
            } else if (errno != EEXIST) {
                // No hard links here: a full copy under a temporary name, then named.
                TempFile copy;
                if (!copy.create(folder, fs::path(dbPath).filename().string(), "keep") ||
                    !copyFileSynced(dbPath, copy.path) || !renameNoReplace(copy.path, name)) {
                    if (errno == EEXIST) continue;
                    const int err = errno;
                    releaseOld();
                    return failed(writeFailure(err, name), "无法保留当前数据库的副本，未恢复");
                }
                copy.path.clear();
                safety = name;
            }
        }
        if (safety.empty()) {
            releaseOld();
            return failed(Failure{FailureCode::Failed, folder, "every name for the kept copy is taken"},
                          "无法保留当前数据库的副本，未恢复");
        }
        // A hard link shares the old file's mode (often 0644): the kept copy holds patients too.
        ::chmod(safety.c_str(), 0600);
        // A journal belongs to the file it was written for: it goes with the kept copy and must never
        // meet the restored file.
        const std::string journal = dbPath + "-journal";
        if (fs::exists(journal, ec)) {
            if (::link(journal.c_str(), (safety + "-journal").c_str()) != 0) copyFileSynced(journal, safety + "-journal");
            ::chmod((safety + "-journal").c_str(), 0600);
            ::unlink(journal.c_str());
        }
        // The kept copy's name must be on disk before the database is replaced.
        if (const Status synced = syncFolder(folder); !synced) {
            releaseOld();
            return failed(synced.failure(), "无法保留当前数据库的副本，未恢复");
        }
        r.safetyCopy = safety;
        stage("kept", tmp.path);
    }

    if (::fchmod(tmp.fd, 0600) != 0 || ::fsync(tmp.fd) != 0 || ::rename(tmp.path.c_str(), dbPath.c_str()) != 0) {
        const int e = errno;
        releaseOld();
        return failed(writeFailure(e, dbPath), std::string("无法替换数据库（") + std::strerror(e) + "），当前数据库未改动");
    }
    tmp.release();
    (void)syncFolder(folder);  // the rename is done: a failed flush cannot undo it, the next write flushes
    releaseOld();
    stage("swapped", dbPath);

    r.path = dbPath;
    r.examinations = exams;
    r.message = "数据库已恢复（" + std::to_string(exams) + "条检查记录）" +
                (r.safetyCopy.empty() ? std::string() : "，原数据库另存为 " + r.safetyCopy);
    return r;
}

}  // namespace usws::records
