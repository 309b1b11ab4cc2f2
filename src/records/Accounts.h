#pragma once
// Personal accounts, kept in the examination database (so they follow the records into a backup):
// a name, an Argon2id hash of the password, whether the account is an administrator, whether it is
// disabled (accounts are never deleted: the audit trail names them), and an optional signature
// picture. Three wrong passwords in a row make the next attempt wait 5 s, doubling with each further
// wrong one, at most 5 minutes; a right one clears the count.
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "records/ExamDatabase.h"

namespace usws::records {

inline constexpr const char* kAccountTable = "records_账户";

struct Account {
    std::string name;
    bool admin = false;
    bool disabled = false;
    std::string signature;  // PNG or JPEG bytes; empty when none
    std::string created;    // YYYY-MM-DD HH:MM:SS
};

// Whether personal accounts are switched on for this database (off by default).
bool accountsEnabled(Table& t);
bool setAccountsEnabled(Table& t, bool on);

// Adds an account; refuses (false, why in Chinese) an empty or taken name or an empty password.
bool addAccount(ExamDatabase& db, const std::string& name, const std::string& password, bool admin, std::string& why);
bool disableAccount(ExamDatabase& db, const std::string& name, std::string& why);
bool resetPassword(ExamDatabase& db, const std::string& name, const std::string& password, std::string& why);
bool setSignature(ExamDatabase& db, const std::string& name, const std::string& pictureBytes, std::string& why);
std::vector<Account> listAccounts(ExamDatabase& db);
std::optional<Account> findAccount(ExamDatabase& db, const std::string& name);

struct LoginOutcome {
    enum Kind { Accepted, WrongPassword, UnknownAccount, Disabled, MustWait } kind = WrongPassword;
    int waitSeconds = 0;  // MustWait: how long until the next attempt is heard
    std::string message() const;  // in Chinese
};
// Checks a login at `now`. A wrong password (or an unknown name, which is not told apart from it
// in the message) counts towards the delay; an attempt during the delay is not checked at all.
LoginOutcome checkLogin(ExamDatabase& db, const std::string& name, const std::string& password, const QDateTime& now);

// Whether the database file at path has personal accounts switched on, read without opening it for
// use: nothing is written and no lock is kept. False when the file cannot be read. It only chooses
// what the login page asks for; the login itself checks the opened file again.
bool accountsEnabledAt(const std::string& path);

// The signature picture printed beside 检查医师: that of `account` when the report names it as the
// examining doctor (spaces aside) and it has one; empty otherwise, so nobody's signature goes on a
// report another physician is named on.
std::string signatureFor(ExamDatabase& db, const std::string& account, const std::string& examiner);
// The account whose filing, or latest amendment, examination `index` is, as the audit trail names
// it (empty when the trail names none).
std::string signerOfExamination(ExamDatabase& db, int index);

// The wait after `failures` wrong passwords in a row: 0 for fewer than 3, then 5 s doubling, at most 300 s.
int loginDelaySeconds(int failures);

}  // namespace usws::records
