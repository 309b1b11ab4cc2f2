// uswsctl db backup|restore: the workstation's backup and restore from a shell or cron.
//
// Exit codes a script can rely on:
//   0  done (the backup's path, or the restored database's, on stdout)
//   1  the backup or restore failed: nothing with a final name was written, older backups and the
//      current database are as they were (the reason on stderr)
//   2  wrong arguments, or the database cannot be opened (missing, not an examination database)
//   3  the database is in use by another program (the workstation): try again later
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "OutputPath.h"
#include "common/Clock.h"
#include "records/Backup.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws::records;

const char* const backupUsage =
    "  uswsctl db backup DB DIR [--keep N]          把数据库备份到文件夹DIR，保留最新的N个备份（默认7）";
const char* const restoreUsage =
    "  uswsctl db restore BACKUP DB                 用备份替换数据库，原数据库另存为 名称-before-restore-时间.edb";

int usage(const char* line) {
    std::fprintf(stderr, "用法:\n%s\n", line);
    return 2;
}

// Prints the run's own text (what failed, what was left in place), logs the cause, and gives the exit
// code: 3 when another program holds the database, else 1.
int sayFailed(const char* cmd, const BackupResult& r, const char* doing) {
    usws::logFailure(r.failure(), doing);
    std::fprintf(stderr, "uswsctl %s: %s\n", cmd, r->message.c_str());
    return r.failure().code == usws::FailureCode::Locked ? 3 : 1;
}

int runBackup(const uswsctl::Args& args) {
    std::vector<std::string> plain;
    int keep = 7;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--keep") {
            if (i + 1 >= args.size()) return usage(backupUsage);
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 9999) {
                std::fprintf(stderr, "uswsctl db backup: --keep 应为1到9999之间的整数\n");
                return 2;
            }
            keep = int(n);
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) return usage(backupUsage);
    const std::string db = withDefaultExtension(plain[0]);
    RecordStore store;
    if (const usws::Status opened = store.open(db); !opened) {
        uswsctl::sayFailure("db backup", db, opened.failure(), "打开数据库");
        return opened.failure().code == usws::FailureCode::Locked ? 3 : 2;
    }
    if (!store.exam()) {
        uswsctl::sayFailure("db backup", db, usws::Failure{usws::FailureCode::OldLayout, db, "old layout, not upgraded"}, "打开数据库");
        return 2;
    }
    BackupControl control;
    control.pagesPerStep = 4096;  // nobody else uses this connection
    control.soleUser = true;
    const BackupResult r = backupDatabase(store.exam()->table().handle(), db, plain[1], keep, usws::Clock::now(), control);
    if (!r) return sayFailed("db backup", r, "备份数据库");
    auditDatabase(*store.exam(), usws::records::audit::kBackup, r->path);
    for (const auto& removed : r->removed) std::fprintf(stderr, "已删除较早的备份：%s\n", removed.c_str());
    std::printf("%s\n", r->path.c_str());
    return 0;
}

int runRestore(const uswsctl::Args& args) {
    if (args.size() != 2) return usage(restoreUsage);
    const std::string db = withDefaultExtension(args[1]);
    // A pipe, a device or a folder under the database's name is never replaced.
    if (!uswsctl::regularOrMissing(db, "db restore")) return 1;
    const BackupResult r = restoreDatabase(args[0], db, usws::Clock::now());
    if (!r) return sayFailed("db restore", r, "恢复数据库");
    if (RecordStore restored; restored.openExam(db) && restored.exam()) auditDatabase(*restored.exam(), usws::records::audit::kRestore, args[0]);
    if (!r->safetyCopy.empty()) std::fprintf(stderr, "原数据库另存为：%s\n", r->safetyCopy.c_str());
    std::printf("%s\n", r->path.c_str());
    return 0;
}

}  // namespace

USWSCTL_COMMAND(dbBackup, "db backup", backupUsage, runBackup)
USWSCTL_COMMAND(dbRestore, "db restore", restoreUsage, runRestore)
