#pragma once
// The audit trail: who did what to the records, kept in a side table of the examination database
// ("records_审计") so that it travels with the records into backups.
//
// Rows are only ever appended: triggers refuse an UPDATE or DELETE of them, a deletion of
// examinations keeps their rows, and each row is written inside the transaction of the action it
// records (a filing that rolls back leaves no row). Each row carries a hash (BLAKE2b) over its content
// and the previous row's hash; a small anchor table holds the number of rows and the last hash, so
// an edit, a removed row or a cut-off end made outside the program shows in checkAuditChain. The
// hash has no secret key: it tells a careless or casual change, not one by someone who recomputes
// the whole chain.
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

inline constexpr const char* kAuditTable = "records_审计";
inline constexpr const char* kAuditAnchorTable = "records_审计锚";

// The actions, as the audit shows them.
namespace audit {
inline constexpr const char* kLogin = "登录";
inline constexpr const char* kFiling = "记录备案";
inline constexpr const char* kAmend = "更正";
inline constexpr const char* kDelete = "删除";
inline constexpr const char* kPrint = "打印";
inline constexpr const char* kExport = "导出";
inline constexpr const char* kBackup = "备份";
inline constexpr const char* kRestore = "恢复";
inline constexpr const char* kSendPacs = "发送PACS";
inline constexpr const char* kMergePatients = "合并患者";
inline constexpr const char* kMoveExamination = "移动检查";
inline constexpr const char* kAccount = "账户";  // accounts added, disabled, reset; accounts switched on or off
// The user named while the shared password is in use.
inline constexpr const char* kSharedUser = "共用";
}  // namespace audit

// Who acts in this process: the logged-in account (kSharedUser with the shared password) and the
// station (the host name unless set).
struct AuditActor {
    std::string user = audit::kSharedUser;
    std::string station;
};
void setAuditActor(const AuditActor& a);
AuditActor auditActor();

struct AuditEntry {
    long long seq = 0;     // 1, 2, … in the order written
    std::string time;      // YYYY-MM-DD HH:MM:SS (the workstation's clock)
    std::string user, station, action;
    std::string subject;   // the examination id or patient concerned; empty when none
    std::string detail;    // what, in words
    std::string hash;      // hex
};

// Creates the tables and triggers when missing (joins an open transaction). False when it could not.
bool ensureAuditTable(Table& t);
bool hasAuditTable(Table& t);

// Appends one row for the current actor (creating the table when needed). Call it inside the
// transaction of the action; outside one it is a transaction of its own. False when it could not
// be written: the caller's transaction should then fail.
bool appendAudit(Table& t, const std::string& action, const std::string& subject, const std::string& detail);

// Hooks, one line at each place:
// the examination row `index` was just filed (or amended, with the reason).
bool auditExamination(ExamDatabase& db, const char* action, int index, const std::string& extra = {});
// the same for the row whose storage key is rowid (code that keeps rowids, such as the PACS outbox).
bool auditExaminationRow(ExamDatabase& db, const char* action, long long rowid, const std::string& extra = {});
// row n and its subtree are about to be deleted: names what goes (the examination's id, name and
// date, or the folder and its count). Call it before the rows go, in the deletion's transaction.
bool auditDeletion(ExamDatabase& db, int n);
// An action on the whole database (login, backup, restore, an export of a range): no subject.
bool auditDatabase(ExamDatabase& db, const char* action, const std::string& detail = {});

// The words an examination is described by in the audit: 张三，2024-03-05，2024年\3月\5—张三.
std::string auditExamText(ExamDatabase& db, int index);

struct AuditFilter {
    std::string from, to;  // YYYY-MM-DD, inclusive; empty: open
    std::string user, action;  // exact; empty: any
};
// Rows in the order written that pass the filter. ok false when the table could not be read.
std::vector<AuditEntry> readAudit(Table& t, const AuditFilter& f, bool* ok = nullptr);

// Empty when the chain is whole (or the file has no audit yet), else the first break, in Chinese:
// which row was changed, which is missing, a cut-off end, a trigger removed.
std::string checkAuditChain(Table& t);

// The hash of a row given the previous row's (hex); exposed for tests of the chain.
std::string auditRowHash(const AuditEntry& e, const std::string& previousHash);

}  // namespace usws::records
