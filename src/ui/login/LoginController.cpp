/*
 * Drives the login page: checking the shared password or a personal account, choosing or creating
 * the database file, and opening it. login() decides which check applies and calls openDatabase().
 * That call closes any open database, opens the new one, lets admitAccount() accept or refuse,
 * runs an upgrade if needed, builds missing indexes, then marks the state logged in and unlocks
 * the work pages. pendingAccount_, pendingPassword_, fromLogin_, refused_ and saidWhy_ carry what
 * login() knows into openDatabase() and admitAccount(). Once logged in, the same button unlocks
 * relocked pages, by the held password or by an account check.
 */
#include "ui/login/LoginController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "common/Clock.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "records/Accounts.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"
#include "settings/SettingsKeys.h"
#include "settings/Password.h"
#include "ui/login/LoginPage.h"
#include "ui/login/LoginPasswordDialog.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {
// The file filter used by both the new-database and the open-database dialogs.
const char* kFilter = "数据库文件（*.edb） (*.edb)";

// Keeps the window from being closed while the database is being rebuilt under it.
class HoldClose : public QObject {
public:
    // Close events are ignored and consumed so the window stays open; every other event passes on.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close) return false;
        e->ignore();
        return true;
    }
};

// An upgrade at login (a database of an earlier build gets its search index or its patient register)
// runs with the upgrade notice shown and its count on the hint line; the window repaints meanwhile but
// takes no input and is not closed.
template <typename Work>
auto upgradeWithNotice(MainWindow& w, const LoginControls& ui, const QString& caption, Work work) {
    ui.upgrading->show();
    ui.upgradePicture->show();
    // The filter lives on the stack and is removed again before the function returns.
    HoldClose hold;
    w.installEventFilter(&hold);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Excluding user input lets the notice paint while keys and clicks wait in the queue.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The work gets a progress callback; each call writes e.g. "正在建立搜索索引：3/120" on the hint line
    // and lets the window repaint.
    auto result = work([&](int done, int total) {
        if (auto* hint = w.hintLine()) hint->show(caption.arg(done).arg(total));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (auto* hint = w.hintLine()) hint->show(QString());
    QApplication::restoreOverrideCursor();
    w.removeEventFilter(&hold);
    ui.upgrading->hide();
    ui.upgradePicture->hide();
    return result;
}

void buildSearchIndexWithNotice(MainWindow& w, const LoginControls& ui, records::ExamDatabase& db) {
    // The lambda returns true only because upgradeWithNotice hands back the work's result.
    upgradeWithNotice(w, ui, QStringLiteral("正在建立搜索索引：%1/%2"), [&](const auto& progress) {
        db.buildSearchIndex(progress);
        return true;
    });
}

// Returns what the hint line says once the work pages are open (what was registered, or that it failed).
QString buildPatientIndexWithNotice(MainWindow& w, const LoginControls& ui, records::ExamDatabase& db) {
    const records::PatientIndexBuilt b = upgradeWithNotice(
        w, ui, QStringLiteral("正在建立患者索引：%1/%2"),
        [&](const auto& progress) { return records::buildPatientIndex(db, progress); });
    // A failed build gives a fixed message saying it will be tried again at the next login.
    return b.ok ? qs(records::patientIndexBuiltText(b)) : QStringLiteral("无法建立患者索引（数据库文件无法写入），下次登录时再试");
}

}  // namespace

LoginController::LoginController(MainWindow& w, const LoginControls& ui, RecordTreeController& tree)
    : QObject(&w), w_(w), ui_(ui), tree_(tree), password_(ui.password) {
    password_->installEventFilter(this);
    connect(password_, &QLineEdit::textChanged, this, [this] { passwordChanged(); });
    connect(ui_.login, &QPushButton::clicked, this, &LoginController::login);
    connect(ui_.newDatabase, &QPushButton::clicked, this, &LoginController::newDatabase);
    connect(ui_.browseDatabase, &QPushButton::clicked, this, &LoginController::chooseDatabase);
    // A single-shot 250 ms timer restarted on each change, so the hash check runs once after
    // typing pauses.
    verifyLater_.setSingleShot(true);
    verifyLater_.setInterval(250);
    connect(&verifyLater_, &QTimer::timeout, this, [this] { checkTypedPassword(); });
    ui_.account->installEventFilter(this);
    // The account row is placed again each time the login page is shown, since the database or
    // session may have changed meanwhile.
    connect(&w_, &MainWindow::pageChanged, this, [this](int index) {
        if (index == MainWindow::LoginPageIndex) refreshAccountRow();
    });
    refreshAccountRow();
}

// Shows the account row when logged in under an account or, before login, when the database named
// in the box has accounts enabled. With the row shown, the no-password text is removed and the box
// masked. With it hidden, not logged in, an empty box and no stored password, the box shows
// kNoPasswordText in plain echo.
void placeAccountRowFor(const AppState& st, const LoginControls& ui) {
    const bool on = st.loggedIn ? !st.accountName.empty()
                                : records::accountsEnabledAt(removeSpaces(ss(ui.database->text())));
    placeAccountRow(ui, on);
    QLineEdit* password = ui.password;
    const QString noPassword = QString::fromUtf8(LoginController::kNoPasswordText);
    if (on) {
        if (password->text() == noPassword) password->clear();
        password->setEchoMode(QLineEdit::Password);
        if (st.loggedIn) ui.account->setText(qs(st.accountName));
    } else if (!st.loggedIn && password->text().isEmpty() &&
               toHalfWidth(keys::read(st.settingsPath(), keys::kLoginPassword)).empty()) {
        password->setEchoMode(QLineEdit::Normal);
        password->setText(noPassword);
    }
}

void LoginController::refreshAccountRow() { placeAccountRowFor(w_.state(), ui_); }

// Enter in the account box moves to the password box. The event is always passed on, so both line
// edits still handle it themselves.
bool LoginController::eventFilter(QObject* o, QEvent* e) {
    if (o == ui_.account && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) password_->setFocus();
    }
    if (o == password_) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            passwordPressed();
        else if (e->type() == QEvent::KeyPress)
            passwordKey(static_cast<QKeyEvent*>(e)->key());
    }
    return QObject::eventFilter(o, e);
}

// The stored password is turned to half-width before any comparison.
std::string LoginController::storedPassword() const {
    return toHalfWidth(keys::read(w_.state().settingsPath(), keys::kLoginPassword));
}

void LoginController::showDbRow(bool visible) {
    for (QWidget* c : std::initializer_list<QWidget*>{ui_.databaseCaption, ui_.database, ui_.newDatabase, ui_.browseDatabase})
        c->setVisible(visible);
}

// A click on the box masks it and clears the no-password text, so typing starts from empty.
void LoginController::passwordPressed() {
    password_->setEchoMode(QLineEdit::Password);
    if (password_->text() == QString::fromUtf8(kNoPasswordText)) password_->clear();
}

void LoginController::passwordChanged() {
    if (w_.state().loggedIn) return;
    // A hash costs tens of milliseconds to check: wait for a pause in typing instead of every key.
    if (password::isHash(storedPassword())) verifyLater_.start();
    else checkTypedPassword();
}

// On a match it holds the typed password, puts the saved database path in the box and shows the
// database row; a mismatch changes nothing.
void LoginController::checkTypedPassword() {
    AppState& st = w_.state();
    if (st.loggedIn) return;
    const std::string typed = password::normalize(ss(password_->text()));
    if (!password::verify(typed, storedPassword())) return;
    st.heldPassword = typed;
    const std::string db = keys::read(st.settingsPath(), keys::kDatabase);
    if (!db.empty()) ui_.database->setText(qs(db));
    showDbRow(true);
}

void LoginController::passwordKey(int key) {
    // Enter is 登录, at the first login as when the pages were locked again.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) login();
}

// Three cases, in order: relocked under an account, relocked under the shared password, and a
// first login, which opens the database.
void LoginController::login() {
    AppState& st = w_.state();
    const QString boxText = password_->text();
    const std::string typed = password::normalize(ss(boxText));
    const std::string stored = storedPassword();
    const std::string path = removeSpaces(ss(ui_.database->text()));

    if (st.loggedIn && !st.accountName.empty()) {
        unlockByAccount();
        return;
    }
    if (st.loggedIn) {  // relocked by the page control
        // A relocked shared-password session compares with the held password directly, without
        // verify().
        if (typed == st.heldPassword) {
            password_->clear();
            w_.unlockWorkPages();
        } else {
            MessageBox::inform("您输入的密码不正确。", "提示", MsgIcon::None);
            password_->clear();
            password_->setFocus();
        }
        return;
    }
    // A database with personal accounts takes the account's own password instead of the shared one;
    // the opened file is asked again (admitAccount), this only chooses what is checked.
    pendingAccount_.clear();
    // Whether accounts apply is judged from the path in the box, before the file is opened.
    const bool byAccount = !path.empty() && records::accountsEnabledAt(path);
    if (byAccount) {
        pendingAccount_ = removeSpaces(ss(ui_.account->text()));
        if (pendingAccount_.empty()) {
            refreshAccountRow();
            MessageBox::inform("请填写账户名。", "提示", MsgIcon::Information);
            ui_.account->setFocus();
            return;
        }
        // The raw box text is kept for checkLogin rather than the normalized form.
        pendingPassword_ = ss(boxText);
        st.heldPassword.clear();
    } else {
        // Accepted when the password verifies, or when none is stored and the box still holds the
        // no-password text.
        const bool accepted = password::verify(typed, stored) || (stored.empty() && boxText == QString::fromUtf8(kNoPasswordText));
        if (!accepted) {
            MessageBox::inform("密码有误，请重新填写。", "提示", MsgIcon::Information);
            return;
        }
        // The stored form may be a hash: what is held is the password that was accepted.
        st.heldPassword = stored.empty() ? std::string() : typed;
    }
    // A path equal to "数据库未指定" counts as no database.
    if (path.empty() || path == "数据库未指定") {
        MessageBox::inform("请创建或指定一个数据库：\r\n点击新建按钮新建一数据库，或点击浏览按钮指定本软件以前创建的数据库。", "提示",
                           MsgIcon::Information);
        return;
    }
    refused_ = false;
    // fromLogin_ is true only for this call, so admitAccount() can tell a login from a reopen.
    fromLogin_ = true;
    const Status opened = openDatabase(path);
    fromLogin_ = false;
    pendingAccount_.clear();
    // The pending password is overwritten with zeros before it is cleared.
    std::fill(pendingPassword_.begin(), pendingPassword_.end(), '\0');
    pendingPassword_.clear();
    if (refused_) return;  // the account check said why
    if (opened) {
        // The tree reads the folders; a page it could not read means a damaged file, though it opened.
        if (w_.store().exam() && !w_.store().exam()->readError().empty()) {
            logFailure(w_.store().exam()->readFailure(), "读取记录目录");
            MessageBox::inform(damagedDatabaseText(path), "提示", MsgIcon::Information);
        }
        return;
    }
    // saidWhy_ is set when openDatabase() has already shown a message, so it is not shown twice.
    if (!saidWhy_) MessageBox::inform(openFailureMessage(opened.failure()), "提示", MsgIcon::Information);
}

// Returns whether the opened file may be used. Without accounts, only a login that named no
// account passes, and the account state is reset. With accounts, a reopen keeps the current
// account if the file still has it enabled. A login passes only when checkLogin accepts the
// pending account and password.
bool LoginController::admitAccount() {
    AppState& st = w_.state();
    records::Table* t = w_.store().engine().table(records::kExamAlias);
    records::ExamDatabase* db = w_.store().exam();
    if (!t || !records::accountsEnabled(*t)) {
        if (!pendingAccount_.empty()) {
            // Switched off since the page looked: the shared password, which was not asked, is needed.
            MessageBox::inform("该数据库未启用个人账户，请输入登录密码后再登录。", "提示", MsgIcon::Information);
            refreshAccountRow();
            return false;
        }
        st.accountName.clear();
        st.accountAdmin = false;
        records::setAuditActor({});
        return true;
    }
    if (pendingAccount_.empty()) {
        // Reopened within a session (after a restore): the account logged in, if the file still has it.
        // A login always names its account: the shared password never stands for one.
        const auto a = !fromLogin_ && db && !st.accountName.empty() ? records::findAccount(*db, st.accountName) : std::nullopt;
        if (a && !a->disabled) {
            st.accountAdmin = a->admin;
            return true;
        }
        MessageBox::inform("该数据库已启用个人账户，请用账户名和账户密码登录。", "提示", MsgIcon::Information);
        st.accountName.clear();
        st.accountAdmin = false;
        records::setAuditActor({});
        // A reopen that loses its account also relocks the work pages.
        w_.lockWorkPages();
        refreshAccountRow();
        return false;
    }
    if (!db) {
        MessageBox::inform("数据库不正确！\r\n请点击新建按钮新建一个数据库，或点击浏览按钮指定本软件以前创建的数据库。", "提示",
                           MsgIcon::Information);
        return false;
    }
    const records::LoginOutcome r = records::checkLogin(*db, pendingAccount_, pendingPassword_, Clock::now());
    if (r.kind != records::LoginOutcome::Accepted) {
        MessageBox::inform(r.message(), "提示", MsgIcon::Information);
        password_->clear();
        password_->setFocus();
        return false;
    }
    startAccountSession(pendingAccount_);
    return true;
}

// The admin flag is false when the account cannot be found.
void LoginController::startAccountSession(const std::string& name) {
    AppState& st = w_.state();
    const auto a = w_.store().exam() ? records::findAccount(*w_.store().exam(), name) : std::nullopt;
    st.accountName = name;
    st.accountAdmin = a && a->admin;
    records::setAuditActor({name, {}});
}

// A blank account box means the current account. The typed password is zeroed and the box cleared
// whatever the outcome.
void LoginController::unlockByAccount() {
    AppState& st = w_.state();
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    std::string name = removeSpaces(ss(ui_.account->text()));
    if (name.empty()) name = st.accountName;
    std::string typed = ss(password_->text());
    const records::LoginOutcome r = records::checkLogin(*db, name, typed, Clock::now());
    std::fill(typed.begin(), typed.end(), '\0');
    password_->clear();
    if (r.kind != records::LoginOutcome::Accepted) {
        MessageBox::inform(r.message(), "提示", MsgIcon::None);
        password_->setFocus();
        return;
    }
    // Another name starts a new session with a login audit row and emits loggedIn; the same name
    // only unlocks.
    const bool another = name != st.accountName;
    if (another) {  // the next physician takes the station over
        startAccountSession(name);
        records::auditDatabase(*db, records::audit::kLogin, st.databasePath);
    }
    w_.unlockWorkPages();
    if (another) emit w_.loggedIn();
}

std::string damagedDatabaseText(const std::string& path) {
    return "数据库文件" + path + "无法完整读取，文件未被改动。\r\n" + failureText(Failure{FailureCode::Damaged, path, {}});
}

std::string openFailureMessage(const Failure& f) {
    const std::string text = reportFailure(f, "打开数据库");
    switch (f.code) {
    case FailureCode::Damaged: return damagedDatabaseText(f.path);
    case FailureCode::Missing:
    case FailureCode::NotADatabase:
    case FailureCode::WrongLayout:
        return "数据库不正确！\r\n" + text + "\r\n请点击新建按钮新建一个数据库，或点击浏览按钮指定本软件以前创建的数据库。";
    default: return "无法打开数据库文件" + f.path + "。\r\n" + text;
    }
}

std::string upgradeFailureMessage(const Failure& f) {
    return "数据库升级失败，原数据库未改动，仍可用旧版软件打开。\r\n" + reportFailure(f, "升级数据库");
}

// Closes and clears everything before opening, so a failed open leaves no database open and the
// state logged out.
Status LoginController::openDatabase(const std::string& path) {
    AppState& st = w_.state();
    records::RecordStore& store = w_.store();
    store.closeExam();
    st.loggedIn = false;
    tree_.clearTree();
    st.databasePath = path;
    saidWhy_ = false;
    if (Status s = store.open(path); !s) return s;
    if (!admitAccount()) {
        refused_ = true;
        store.closeExam();
        // refused_ tells login() that admitAccount() has already shown why.
        return Failure{FailureCode::Failed, path, "the account check refused the login"};
    }

    if (store.layout().needsUpgrade()) {
        if (!MessageBox::ask("当前数据库需要升级以适应新版软件，升级过程可能要几分钟至十几分钟，请问是否升级？", "提示：", MsgIcon::None))
            return {};  // stays open, not logged in; the next login asks again
        ui_.upgrading->show();
        ui_.upgradePicture->show();
        // processEvents paints the notice before the upgrade blocks the GUI thread.
        QApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Status upgraded = store.upgrade();
        ui_.upgrading->hide();
        ui_.upgradePicture->hide();
        QApplication::restoreOverrideCursor();
        if (!upgraded) {
            store.closeExam();
            MessageBox::inform(upgradeFailureMessage(upgraded.failure()), "提示", MsgIcon::Information);
            saidWhy_ = true;
            return upgraded;
        }
    }
    // With no exam database after the open and no upgrade, the file is still in the old layout.
    if (!store.exam()) return Failure{FailureCode::OldLayout, path, "not upgraded"};
    // Without the index the search still answers, by reading every row.
    if (!store.exam()->hasSearchIndex()) buildSearchIndexWithNotice(w_, ui_, *store.exam());
    QString registered;
    // A non-empty result is shown on the hint line only after the pages open and loggedIn has been
    // emitted.
    if (!records::hasPatientIndex(store.exam()->table())) registered = buildPatientIndexWithNotice(w_, ui_, *store.exam());
    store.engine().setCurrent(records::kExamAlias);
    st.loggedIn = true;
    ui_.firstUse->hide();
    tree_.rebuildTree();
    // A file the tree could not read is damaged: it is left exactly as it is, without a login row.
    if (store.exam()->readError().empty()) records::auditDatabase(*store.exam(), records::audit::kLogin, path);
    password_->clear();
    showDbRow(false);
    refreshAccountRow();
    w_.unlockWorkPages();
    emit w_.loggedIn();
    if (!registered.isEmpty())
        if (auto* hint = w_.hintLine()) hint->show(registered);
    return {};
}

// The record tree is hidden while the file dialog is open and shown again on every way out.
void LoginController::newDatabase() {
    AppState& st = w_.state();
    tree_.view()->hide();
    // The replace question is ours, not the dialog's: it says what is lost and Enter answers No.
    const std::string chosen =
        FileDialog::getSaveFileName("新建数据库", dialogFile(st, "sjk", "超声检查数据库.edb"), kFilter, "edb",
                                    /*confirmOverwrite=*/false);
    const std::string path = records::withDefaultExtension(chosen);
    rememberDialogFolder(st, "sjk", path);
    std::error_code ec;
    // The error_code form does not throw; a failed check counts as no existing file.
    const bool replace = !path.empty() && std::filesystem::exists(path, ec);
    if (replace && !MessageBox::askDestructive("数据库文件“" + std::filesystem::path(path).filename().string() +
                                                   "”已存在。\n替换后其中的全部检查记录都将删除，无法恢复。请问是否替换？",
                                               "询问", MsgIcon::None)) {
        tree_.view()->show();
        return;
    }
    // An empty path means the dialog was cancelled: nothing changes.
    if (!path.empty()) {
        w_.store().closeExam();
        st.loggedIn = false;
        st.accountName.clear();
        st.accountAdmin = false;
        records::setAuditActor({});
        tree_.clearTree();
        st.databasePath = path;
        // The path is saved and shown even when creating the file fails.
        saveSetting(st.settingsPath(), keys::kDatabase, path);
        if (!records::RecordEngine::create(path))
            MessageBox::inform("无法创建数据库文件" + path + "（磁盘已满或没有写入权限）。", "提示", MsgIcon::Information);
        ui_.database->setText(qs(path));
        refreshAccountRow();
        // Offers to set a password only when no password is held.
        if (st.heldPassword.empty()) offerPassword();
    }
    tree_.view()->show();
}

// Only remembers and shows the chosen file; nothing is opened until 登录.
void LoginController::chooseDatabase() {
    AppState& st = w_.state();
    const std::string chosen = FileDialog::getOpenFileName("打开数据库", dialogFolder(st, "sjk"), kFilter);
    if (chosen.empty()) return;
    rememberDialogFolder(st, "sjk", chosen);
    saveSetting(st.settingsPath(), keys::kDatabase, chosen);
    ui_.database->setText(qs(chosen));
    refreshAccountRow();
}

// The dialog is modal and returns once it is closed.
void LoginController::offerPassword() {
    LoginPasswordDialog dialog(w_.state(), password_, &w_);
    dialog.exec();
}

}  // namespace usws
