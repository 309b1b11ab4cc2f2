#pragma once
// Opening an examination database from the command line, with the reason said when it cannot be.
#include <string>

#include "records/ExamDatabase.h"

namespace uswsctl {

// Prints "uswsctl CMD: PATH：" and the failure's text (the window's words), and logs the failure.
void sayFailure(const char* cmd, const std::string& path, const usws::Failure& f, const char* doing);

// Opens path into store; prints "uswsctl CMD: PATH：reason" and returns false when it cannot.
// needCurrentLayout refuses an old layout that only the workstation's login upgrades. Commands that
// only read pass Access::ReadOnly: the file is then left exactly as it was.
bool openOrSay(usws::records::RecordStore& store, const std::string& path, const char* cmd,
               bool needCurrentLayout = true,
               usws::records::RecordStore::Access access = usws::records::RecordStore::Access::ReadWrite);

// After a read of db came back short (db.readError() set): prints "uswsctl CMD: PATH：无法读出全部记录。"
// and the failure's text ("数据库文件已损坏…" when SQLite found damage) and returns 1. Readers never print what they did
// read: a partial list would pass for a whole one.
int sayUnreadable(usws::records::ExamDatabase& db, const std::string& path, const char* cmd);

}  // namespace uswsctl
