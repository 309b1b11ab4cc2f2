#pragma once
// The behaviour of the 登录 page: the password box, login and relock, opening (and upgrading) the
// examination database, new/choose database, and the offer to set a password.
#include <QObject>
#include <QTimer>

#include <string>

#include "common/Failure.h"
#include "records/RecordEngine.h"
#include "ui/login/LoginControls.h"

namespace usws {

struct AppState;
class MainWindow;
class RecordTreeController;

// What the login says of a database file SQLite finds damaged: nothing was changed, and where the
// backups are.
std::string damagedDatabaseText(const std::string& path);
// What the login says when a database cannot be opened, or its upgrade failed (the shared failure
// text, framed for the login page); each logs the failure.
std::string openFailureMessage(const Failure& f);
std::string upgradeFailureMessage(const Failure& f);

// The 账户 row of the login page as refreshAccountRow places it; a start uses it to paint the page
// right before the controller is attached.
void placeAccountRowFor(const AppState& st, const LoginControls& ui);

class LoginController : public QObject {
    Q_OBJECT
public:
    LoginController(MainWindow& w, const LoginControls& ui, RecordTreeController& tree);

    void login();
    // Closes, opens, upgrades (when the user agrees) and shows; the failure when the file cannot be
    // opened as an examination database (a failed upgrade is said here already, the open failure is
    // the caller's to say).
    Status openDatabase(const std::string& path);
    void newDatabase();
    void chooseDatabase();
    // The modal window "是否设置软件登录密码".
    void offerPassword();

    // Password box events (also reached through the event filter).
    void passwordPressed();
    void passwordChanged();
    void passwordKey(int key);

    // Shows the 账户 row when personal accounts are in force: for the session while logged in, else
    // for the database the page names.
    void refreshAccountRow();

    static constexpr const char* kNoPasswordText = "尚未设密码可直接登录";

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::string storedPassword() const;
    void checkTypedPassword();
    void showDbRow(bool visible);
    // After the file is opened: with personal accounts switched on, the account typed must log in
    // (or, on a reopen within a session, the account logged in must still be there); says why not.
    bool admitAccount();
    // The pages were relocked during a personal account's session: any active account may unlock.
    void unlockByAccount();
    void startAccountSession(const std::string& name);

    MainWindow& w_;
    const LoginControls ui_;
    RecordTreeController& tree_;
    QLineEdit* const password_;
    QTimer verifyLater_;  // hashed passwords are checked once typing pauses
    bool saidWhy_ = false;  // openDatabase has shown its failure (the upgrade's) already
    std::string pendingAccount_, pendingPassword_;  // the account login in progress
    bool refused_ = false;    // the last open was refused by the account check (it said why)
    bool fromLogin_ = false;  // the open is login()'s (not a reopen within the session)
};

}  // namespace usws
