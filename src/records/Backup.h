#pragma once
// Backup and restore of an examination database.
//
// A backup is a consistent copy of the open database made with SQLite's online backup, a few pages
// at a time so that the connection keeps serving the workstation between steps (or, when nobody
// else writes to it meanwhile, the file copied whole under one read lock). It is written under
// a temporary name in the backup folder, checked (the check of `uswsctl db check`: SQLite's
// integrity check, the record tree and the search index), given mode 0600, flushed, and only then renamed to "<name>-YYYYMMDD-HHMMSS.edb". Older
// backups of the same database beyond the keep count are removed only after that. A run killed at
// any moment leaves at most a temporary file, which the next backup into the folder removes.
//
// A restore copies the backup beside the database under a temporary name and checks the copy; the
// current database is kept as "<name>-before-restore-YYYYMMDD-HHMMSS.edb" (a second name for the
// same file where the file system allows it), and the checked copy is renamed over the database.
// A kill at any moment leaves the old database or the restored one at the database's path.
#include <QDateTime>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/Failure.h"

struct sqlite3;

namespace usws::records {

// What a run left. A failed run's result holds the failure (its code, the file, the cause in the
// system's or SQLite's words, for the log) and, in `message`, the user's text: what failed and what
// was left in place ("以前的备份未改动", "当前数据库未改动").
struct BackupDone {
    std::string message;               // for the user (Chinese)
    std::string path;                  // the finished backup, or the restored database
    std::string safetyCopy;            // restore: where the replaced database was kept (empty: there was none)
    int examinations = 0;              // examinations in the finished copy
    std::vector<std::string> removed;  // backups removed by the rotation
    bool cancelled = false;            // failed only because the cancel flag was set
};
// Failure codes of a run: Missing (the backup folder, or the chosen backup), DiskFull, Damaged (the
// database could not be read whole, or the copy or the chosen backup failed the check), Locked
// (restore: another program holds the database), Failed (cancelled, or a name already taken), and
// the system's code of a failed write or rename.
using BackupResult = Result<BackupDone>;

// How a run proceeds: pages per step, an optional pause between steps (so another thread sharing
// the source connection gets it), progress, and a cancel flag read between steps.
struct BackupControl {
    enum class Phase { Copying, Checking };
    int pagesPerStep = 256;
    int pauseMicroseconds = 0;
    // Nobody writes to the database through any connection while the backup runs (uswsctl): the
    // file is then copied whole under one read lock, at the speed of a plain copy, instead of page
    // by page between other users' transactions.
    bool soleUser = false;
    std::function<void(Phase, long long done, long long total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// What a folder holds: one backup of a database.
struct BackupEntry {
    std::string path;
    QDateTime time;        // from the name
    int examinations = -1; // -1 when the file could not be read
    long long size = 0;    // bytes
};

// "<stem>-YYYYMMDD-HHMMSS.edb" for the database at dbPath (stem: its file name without extension).
std::string backupFileName(const std::string& dbPath, const QDateTime& when);
std::string beforeRestoreFileName(const std::string& dbPath, const QDateTime& when);

// Backs up the database that `source` has open (the connection of the database at dbPath; it may be
// used by another thread meanwhile when it is in SQLite's serialized mode) into folder, then keeps
// the newest `keep` backups of that database there. `when` names the file; a name already taken
// moves on by a second.
BackupResult backupDatabase(sqlite3* source, const std::string& dbPath, const std::string& folder, int keep,
                            const QDateTime& when, const BackupControl& control = {});

// Restores backupPath over dbPath. The database must not be open in this process; another process
// holding it makes the restore fail without a change.
BackupResult restoreDatabase(const std::string& backupPath, const std::string& dbPath, const QDateTime& when,
                             const BackupControl& control = {});

// The backups of the database at dbPath in folder, newest first. withCounts opens each one (read
// only) to count its examinations.
std::vector<BackupEntry> listBackups(const std::string& folder, const std::string& dbPath, bool withCounts = true);

// Checks a database file as `uswsctl db check` does (checkWholeDatabase). Returns the problem
// (Chinese) or the empty text, and the number of examinations. Nothing is written to the file.
std::string checkDatabaseFile(const std::string& path, int* examinations = nullptr);

// Examinations in an open database, through its indexes (no row is read); -1 when it cannot be read.
int countExaminations(sqlite3* db);

// Removes the temporary files an earlier run killed midway left in folder (those no running
// backup or restore holds). Returns how many were removed.
int removeStaleTemporaries(const std::string& folder);

// Copies a file through the page cache and flushes it to disk: the floor a backup is measured
// against. Returns false on any failure (the target is then removed).
bool copyFileSynced(const std::string& from, const std::string& to);

// Test hook: called at the stages of a run ("copied", "checked", "renamed" for a backup; "copied",
// "checked", "kept", "swapped" for a restore) with the temporary file's path.
void setBackupStageHook(std::function<void(const std::string& stage, const std::string& tmp)> hook);

}  // namespace usws::records
