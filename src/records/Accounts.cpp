/*
 * Keeps personal accounts, failed-login counts and the on/off setting in three tables of the
 * examination database, which are created by the first write that needs them. Each account change
 * runs in a transaction that also appends an audit row. checkLogin reads the failure row first and
 * refuses during a delay, then verifies the stored libsodium hash and records the outcome in the
 * failure table. The read functions treat a missing table as no accounts or switched off.
 */
#include "records/Accounts.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>

#include "common/Clock.h"
#include "common/Text.h"
#include "records/Audit.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

using sql::text;
using sql::bindText;

const std::string T = std::string("\"") + kAccountTable + "\"";
const std::string F = "\"records_账户失败\"";
const std::string S = "\"records_账户设置\"";

// Returns at once when all three tables exist. Otherwise it creates the missing ones in one batch,
// together with a trigger that aborts any DELETE on the account table, so an account can only be
// disabled.
bool ensureTables(Table& t) {
    if (sql::schemaHas(t.handle(), "table", kAccountTable) && sql::schemaHas(t.handle(), "table", "records_账户失败") &&
        sql::schemaHas(t.handle(), "table", "records_账户设置"))
        return true;
    return sql::exec(t.handle(), "CREATE TABLE IF NOT EXISTS " + T +
                                     "(姓名 TEXT PRIMARY KEY, 密码 TEXT NOT NULL, 管理员 INTEGER NOT NULL DEFAULT 0,"
                                     " 停用 INTEGER NOT NULL DEFAULT 0, 签名 BLOB, 创建 TEXT NOT NULL);"
                                     "CREATE TABLE IF NOT EXISTS " + F + "(姓名 TEXT PRIMARY KEY, 次数 INTEGER NOT NULL, 时间 TEXT NOT NULL);"
                                     "CREATE TABLE IF NOT EXISTS " + S + "(键 TEXT PRIMARY KEY, 值 TEXT NOT NULL);" +
                                     "CREATE TRIGGER IF NOT EXISTS \"records_账户_不可删除\" BEFORE DELETE ON " + T +
                                     " BEGIN SELECT RAISE(ABORT,'账户只能停用，不能删除'); END;");
}

// An empty result means libsodium failed to start or hashing failed, and callers refuse on it. The
// string crypto_pwhash_str writes carries its own salt and cost, which crypto_pwhash_str_verify
// reads back in checkLogin.
std::string hashPassword(const std::string& plain) {
    if (sodium_init() < 0) return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

std::string nowText(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm:ss").toStdString(); }

// Expects a single step to finish the statement. The reset readies it for the next bind, and it is
// never finalized here.
bool run(sqlite3_stmt* s) {
    if (!s) return false;
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

// Changes one account (a bound statement with ?1 the name), with its audit row, as one transaction.
bool changeAccount(ExamDatabase& db, const std::string& name, const std::string& sql, const std::string& value,
                   const std::string& what, std::string& why) {
    Table& t = db.table();
    // The check runs before the transaction, so an unknown name gets its own message rather than
    // an UPDATE that matches no row.
    if (!findAccount(db, name)) {
        why = "没有名为" + name + "的账户";
        return false;
    }
    const bool ok = t.transaction([&] {
        sqlite3_stmt* s = t.statement(sql);
        if (!s) return false;
        bindText(s, 1, name);
        // ?2 is bound as a blob only when value is non-empty. The statement for disabling an
        // account has no ?2. resetPassword's statement casts ?2 to TEXT, so the hash is stored as
        // text.
        if (!value.empty()) sqlite3_bind_blob(s, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return run(s) && appendAudit(t, audit::kAccount, name, what);
    });
    if (!ok) why = "写入数据库失败";
    return ok;
}

}  // namespace

// Worked values: 3 failures give 5 s, 4 give 10 and 8 give 160. From 9 on the shift stays at 6,
// and 5<<6 = 320 is cut to 300, so a large count never shifts further.
int loginDelaySeconds(int failures) {
    if (failures < 3) return 0;
    const int shift = std::min(failures - 3, 6);
    return std::min(300, 5 << shift);
}

// False when the settings table is missing, when there is no 启用 row, or when its value is anything
// but "1".
bool accountsEnabled(Table& t) {
    if (!sql::schemaHas(t.handle(), "table", "records_账户设置")) return false;
    sqlite3_stmt* s = t.statement("SELECT 值 FROM " + S + " WHERE 键='启用'");
    if (!s) return false;
    const bool on = sqlite3_step(s) == SQLITE_ROW && text(s, 0) == "1";
    sqlite3_reset(s);
    return on;
}

// The tables are created inside the same transaction as the setting and its audit row, which names
// no account.
bool setAccountsEnabled(Table& t, bool on) {
    return t.transaction([&] {
        if (!ensureTables(t)) return false;
        sqlite3_stmt* s = t.statement("INSERT OR REPLACE INTO " + S + "(键,值) VALUES('启用',?1)");
        if (!s) return false;
        bindText(s, 1, on ? "1" : "0");
        return run(s) && appendAudit(t, audit::kAccount, {}, on ? "启用个人账户" : "停用个人账户");
    });
}

bool addAccount(ExamDatabase& db, const std::string& name, const std::string& password, bool admin, std::string& why) {
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos) {
        why = "账户名不能为空，也不能含空格";
        return false;
    }
    if (name == audit::kSharedUser) {  // the trail's word for the shared password
        why = std::string("“") + audit::kSharedUser + "”不能用作账户名";
        return false;
    }
    if (password.empty()) {
        why = "密码不能为空";
        return false;
    }
    // Catches a duplicate with its own message. Otherwise the PRIMARY KEY on 姓名 would fail the
    // INSERT with only the generic write error.
    if (findAccount(db, name)) {
        why = "账户" + name + "已存在";
        return false;
    }
    const std::string hash = hashPassword(password);
    if (hash.empty()) {
        why = "无法计算密码散列";
        return false;
    }
    Table& t = db.table();
    const bool ok = t.transaction([&] {
        if (!ensureTables(t)) return false;
        sqlite3_stmt* s = t.statement("INSERT INTO " + T + "(姓名,密码,管理员,停用,创建) VALUES(?1,?2,?3,0,?4)");
        if (!s) return false;
        bindText(s, 1, name);
        bindText(s, 2, hash);
        sqlite3_bind_int(s, 3, admin ? 1 : 0);
        // The creation time is the first sort key of listAccounts.
        bindText(s, 4, nowText(Clock::now()));
        return run(s) && appendAudit(t, audit::kAccount, name, admin ? "添加账户（管理员）" : "添加账户");
    });
    if (!ok) why = "写入数据库失败";
    return ok;
}

bool disableAccount(ExamDatabase& db, const std::string& name, std::string& why) {
    return changeAccount(db, name, "UPDATE " + T + " SET 停用=1 WHERE 姓名=?1", {}, "停用账户", why);
}

bool resetPassword(ExamDatabase& db, const std::string& name, const std::string& password, std::string& why) {
    if (password.empty()) {
        why = "密码不能为空";
        return false;
    }
    const std::string hash = hashPassword(password);
    if (hash.empty()) {
        why = "无法计算密码散列";
        return false;
    }
    if (!changeAccount(db, name, "UPDATE " + T + " SET 密码=CAST(?2 AS TEXT) WHERE 姓名=?1", hash, "重设密码", why)) return false;
    // A reset password starts without the delay of earlier wrong ones.
    sqlite3_stmt* s = db.table().statement("DELETE FROM " + F + " WHERE 姓名=?1");
    // This delete runs after the password transaction has committed, and its outcome does not
    // change the true result.
    if (s) {
        bindText(s, 1, name);
        run(s);
    }
    return true;
}

bool setSignature(ExamDatabase& db, const std::string& name, const std::string& pictureBytes, std::string& why) {
    if (pictureBytes.empty()) {
        why = "签名图片为空";
        return false;
    }
    return changeAccount(db, name, "UPDATE " + T + " SET 签名=?2 WHERE 姓名=?1", pictureBytes, "设置签名图片", why);
}

std::vector<Account> listAccounts(ExamDatabase& db) {
    std::vector<Account> out;
    Table& t = db.table();
    // Gives an empty list when the account table was never created.
    if (!sql::schemaHas(t.handle(), "table", kAccountTable)) return out;
    sqlite3_stmt* s = t.statement("SELECT 姓名,管理员,停用,签名,创建 FROM " + T + " ORDER BY 创建, 姓名");
    if (!s) return out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        Account a;
        a.name = text(s, 0);
        a.admin = sqlite3_column_int(s, 1) != 0;
        a.disabled = sqlite3_column_int(s, 2) != 0;
        a.signature = text(s, 3);
        a.created = text(s, 4);
        out.push_back(std::move(a));
    }
    sqlite3_reset(s);
    return out;
}

// Scans the full list, signatures included. The primary key allows at most one match.
std::optional<Account> findAccount(ExamDatabase& db, const std::string& name) {
    for (auto& a : listAccounts(db))
        if (a.name == name) return a;
    return std::nullopt;
}

// Opens the file read-only and will not follow a symbolic link. A missing settings table makes the
// statement fail to prepare, which reads as off.
bool accountsEnabledAt(const std::string& path) {
    sqlite3* h = nullptr;
    bool on = false;
    if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 200);
        sql::Stmt s(h, "SELECT 值 FROM " + S + " WHERE 键='启用'");
        on = s && s.step() == SQLITE_ROW && text(s.st, 0) == "1";
    }
    // sqlite3_close also frees a handle that sqlite3_open_v2 allocated on failure, and it does
    // nothing for a null handle.
    sqlite3_close(h);
    return on;
}

std::string signatureFor(ExamDatabase& db, const std::string& account, const std::string& examiner) {
    // Example: the examiner "张 三" matches the account "张三" once spaces are removed, while "李四"
    // does not. An empty account never gets a signature.
    if (account.empty() || removeSpaces(examiner) != account) return {};
    const auto a = findAccount(db, account);
    return a ? a->signature : std::string();
}

std::string signerOfExamination(ExamDatabase& db, int index) {
    Table& t = db.table();
    if (!hasAuditTable(t)) return {};
    const std::string uid = examinationUid(db, index);
    if (uid.empty()) return {};
    // The highest 序号 wins, so the user of a later amendment replaces the user who filed the
    // report.
    sqlite3_stmt* s = t.statement(std::string("SELECT 用户 FROM \"") + kAuditTable + "\" WHERE 对象=?1 AND 操作 IN (?2,?3) ORDER BY 序号 DESC LIMIT 1");
    if (!s) return {};
    bindText(s, 1, uid);
    bindText(s, 2, audit::kFiling);
    bindText(s, 3, audit::kAmend);
    std::string who = sqlite3_step(s) == SQLITE_ROW ? text(s, 0) : std::string();
    sqlite3_reset(s);
    return who;
}

std::string LoginOutcome::message() const {
    switch (kind) {
    case Accepted: return {};
    case Disabled: return "该账户已停用，请与管理员联系。";
    case MustWait: return "密码连续输错，请" + std::to_string(waitSeconds) + "秒后再试。";
    // WrongPassword and UnknownAccount share this text, so the message does not reveal whether the
    // name exists.
    default: return "账户名或密码有误，请重新填写。";
    }
}

LoginOutcome checkLogin(ExamDatabase& db, const std::string& name, const std::string& password, const QDateTime& now) {
    LoginOutcome r;
    Table& t = db.table();
    int failures = 0;
    QDateTime last;
    if (sql::schemaHas(t.handle(), "table", "records_账户失败")) {
        sqlite3_stmt* s = t.statement("SELECT 次数, 时间 FROM " + F + " WHERE 姓名=?1");
        if (s) {
            bindText(s, 1, name);
            if (sqlite3_step(s) == SQLITE_ROW) {
                failures = sqlite3_column_int(s, 0);
                last = QDateTime::fromString(QString::fromStdString(text(s, 1)), "yyyy-MM-dd HH:mm:ss");
            }
            sqlite3_reset(s);
        }
    }
    // The delay counts from the last recorded failure. Example: 4 failures give 10 s, and 3 s
    // after the last one the wait is 7. A last time later than now clamps passed to 0, so the
    // whole delay is asked. A refused attempt is neither verified nor counted.
    if (const int delay = loginDelaySeconds(failures); delay > 0 && last.isValid()) {
        const qint64 passed = last.secsTo(now);
        if (passed < delay) {
            r.kind = LoginOutcome::MustWait;
            r.waitSeconds = int(delay - std::max<qint64>(passed, 0));
            return r;
        }
    }
    std::string hash;
    bool disabled = false, known = false;
    // An unknown name leaves known false and the hash empty, so below it counts as a failure just
    // like a wrong password.
    if (sql::schemaHas(t.handle(), "table", kAccountTable)) {
        sqlite3_stmt* s = t.statement("SELECT 密码, 停用 FROM " + T + " WHERE 姓名=?1");
        if (s) {
            bindText(s, 1, name);
            if (sqlite3_step(s) == SQLITE_ROW) {
                known = true;
                hash = text(s, 0);
                disabled = sqlite3_column_int(s, 1) != 0;
            }
            sqlite3_reset(s);
        }
    }
    const bool right = known && sodium_init() >= 0 &&
                       crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // A right password deletes the failure row. A wrong password or an unknown name stores
    // failures + 1 with now as the time. The outcome does not depend on whether this write
    // succeeded.
    t.transaction([&] {
        if (!ensureTables(t)) return false;
        if (right) {
            sqlite3_stmt* d = t.statement("DELETE FROM " + F + " WHERE 姓名=?1");
            if (!d) return false;
            bindText(d, 1, name);
            return run(d);
        }
        sqlite3_stmt* u = t.statement("INSERT OR REPLACE INTO " + F + "(姓名,次数,时间) VALUES(?1,?2,?3)");
        if (!u) return false;
        bindText(u, 1, name);
        sqlite3_bind_int(u, 2, failures + 1);
        bindText(u, 3, nowText(now));
        return run(u);
    });
    if (!right) {
        r.kind = known ? LoginOutcome::WrongPassword : LoginOutcome::UnknownAccount;
        return r;
    }
    // Disabled is reported only after a right password, which has already cleared the count. A
    // wrong password on a disabled account reads as an ordinary wrong one.
    if (disabled) {
        r.kind = LoginOutcome::Disabled;
        return r;
    }
    r.kind = LoginOutcome::Accepted;
    return r;
}

}  // namespace usws::records
