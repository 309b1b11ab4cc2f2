// Personal accounts in the window: the 登录 page asking for an account when the database has them
// switched on (and only then), refusals and the delay after wrong passwords, a relock taken over by
// another physician, the examining doctor following the user, and the 设置 page's 个人账户 group.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

#include "FilingTestUtil.h"
#include "common/Clock.h"
#include "common/Seams.h"
#include "records/Accounts.h"
#include "records/Audit.h"
#include "settings/Password.h"
#include "ui/login/LoginController.h"

using namespace usws;

namespace {

// Adds helpers that drive the 登录 and 设置 pages of a started window against a database that has
// accounts in it.
class AccountsGuiTest : public test::FilingTest {
protected:
    // Clears the audit actor and the fixed clock, so a login or a frozen time from one test cannot
    // leak into the next, and then hands over to FilingTest's own teardown.
    void TearDown() override {
        records::setAuditActor({});
        Clock::reset();
        FilingTest::TearDown();
    }
    // A database with accounts switched on: 李医生 (administrator), 王医生, 赵医生 (disabled).
    void makeAccountsDatabase(bool switchedOn = true) {
        // The path is always the same, so a test that calls this twice must remove the file
        // between calls.
        dbPath = path("accounts.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        records::RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        std::string why;
        ASSERT_TRUE(records::addAccount(*s.exam(), "李医生", "li pw", true, why)) << why;
        ASSERT_TRUE(records::addAccount(*s.exam(), "王医生", "wang-pw", false, why)) << why;
        ASSERT_TRUE(records::addAccount(*s.exam(), "赵医生", "zhao-pw", false, why)) << why;
        // 赵医生 still exists but is disabled, so a login with the right password is refused with
        // "已停用", not "账户名或密码有误".
        ASSERT_TRUE(records::disableAccount(*s.exam(), "赵医生", why)) << why;
        // With switchedOn false the three accounts are stored but the database-wide flag stays
        // off, so the login page must behave as if there were no accounts.
        if (switchedOn) {
            ASSERT_TRUE(records::setAccountsEnabled(s.exam()->table(), true));
        }
    }
    // Starts at the database, with the messages and file dialogs answered by the test, not shown.
    void startAtDatabase() {
        ini::writeValue(setDll(), "sjk", "sjkdz", dbPath);
        start();
        MessageBox::setHandler({});
        FileDialog::setHandler({});
    }
    void loginAs(const QString& name, const QString& password) {
        // Clearing first makes lastMessage reflect only this attempt, not a message from an
        // earlier one.
        MessageBox::clearShown();
        find<QLineEdit>("账户编辑框")->setText(name);
        find<QLineEdit>("登陆码编辑框")->setText(password);
        find<QPushButton>("确定登录按钮")->click();
    }
    // Returns "" when nothing was shown, so a find for a non-empty expected text then fails, as it
    // should.
    std::string lastMessage() const { return MessageBox::shown().empty() ? std::string() : MessageBox::shown().back().text; }
    // Reads the whole trail (empty filter) from the database the window has open; exam() must be
    // non-null, so only call this while logged in.
    std::vector<records::AuditEntry> trail() { return records::readAudit(window().store().exam()->table(), {}); }
    // isVisibleTo is measured against the login page, so the answer does not depend on which page
    // is current.
    bool accountRowShown() { return find<QLineEdit>("账户编辑框")->isVisibleTo(window().page(MainWindow::LoginPageIndex)); }

    // Fills the account window when it opens (rows by their names) and presses 确定, or 取消.
    void answerAccountWindow(std::map<std::string, QString> fields, bool admin = false, bool ok = true) {
        // Queued on the event loop before the click that opens the window, so it fires while that
        // click is still being handled. Each call answers one window only, so it has to be set up
        // again before every click.
        QTimer::singleShot(0, [fields, admin, ok] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // Other top-level widgets, and a hidden account window, are skipped.
                if (top->objectName() != QStringLiteral("账户窗口") || !top->isVisible()) continue;
                for (const auto& [name, text] : fields) {
                    auto* e = top->findChild<QLineEdit*>(QString::fromStdString(name));
                    // A missing row fails the test but does not stop the rest; the other rows are
                    // still filled in and the button is still pressed.
                    if (!e) ADD_FAILURE() << "no row " << name;
                    else e->setText(text);
                }
                // The administrator box is set only if this window has one, so admin is ignored
                // for windows without it.
                if (auto* a = top->findChild<QCheckBox*>(QStringLiteral("管理员复选框"))) a->setChecked(admin);
                top->findChild<QPushButton*>(ok ? QStringLiteral("账户确定按钮") : QStringLiteral("账户取消按钮"))->click();
                return;
            }
            // Reached only when no visible 账户窗口 exists, meaning the click never opened the window.
            ADD_FAILURE() << "no account window";
        });
    }
    void selectAccount(const QString& name) {
        auto* list = find<QTableWidget>("账户列表");
        // Column 0 is compared exactly. A name that is not in the list leaves the selection as it
        // was.
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name) list->selectRow(r);
    }
};

TEST_F(AccountsGuiTest, TheLoginAsksForAnAccountOnlyWhenTheDatabaseHasThemSwitchedOn) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "启用" : "未启用");
        // The same accounts.edb is built in both rounds; the file is removed at the end of each
        // round.
        makeAccountsDatabase(on);
        startAtDatabase();
        EXPECT_EQ(accountRowShown(), on);
        EXPECT_EQ(find<QLabel>("登录码标签")->text(), on ? QStringLiteral("账户密码") : QStringLiteral("登录密码"));
        // Without a shared password the box invites a plain login; with accounts that would be a lie.
        EXPECT_EQ(find<QLineEdit>("登陆码编辑框")->text() == QString::fromUtf8(LoginController::kNoPasswordText), !on);
        stop();
        QFile::remove(QString::fromStdString(dbPath));
    }
}

TEST_F(AccountsGuiTest, AccountLoginRefusesWhatItMustAndNamesTheUserOnceIn) {
    makeAccountsDatabase();
    startAtDatabase();
    struct Case {
        QString name, password;
        std::string says;  // part of the message; empty: logged in
    };
    // Only the last case logs in, so every earlier one starts from logged out. A space inside the
    // password makes it a different password ("lipw" is refused), but "王 医生" logs in as the
    // account 王医生, as the checks after the loop confirm.
    const std::vector<Case> cases = {
        {{}, QStringLiteral("li pw"), "请填写账户名"},
        {QStringLiteral("李医生"), QString::fromUtf8(LoginController::kNoPasswordText), "账户名或密码有误"},
        {QStringLiteral("李医生"), QStringLiteral("lipw"), "账户名或密码有误"},  // spaces are part of it
        {QStringLiteral("无此人"), QStringLiteral("x"), "账户名或密码有误"},
        {QStringLiteral("赵医生"), QStringLiteral("zhao-pw"), "已停用"},
        {QStringLiteral("王 医生"), QStringLiteral("wang-pw"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.name + " / " + c.password).toStdString());
        loginAs(c.name, c.password);
        EXPECT_EQ(state().loggedIn, c.says.empty());
        if (!c.says.empty()) {
            EXPECT_NE(lastMessage().find(c.says), std::string::npos) << lastMessage();
            // A refused login must not leave the database open; exam() is null until an accepted
            // login.
            EXPECT_EQ(window().store().exam(), nullptr);  // a refused login leaves the file closed
            EXPECT_FALSE(window().workPagesVisible());
        }
    }
    EXPECT_EQ(state().accountName, "王医生");
    EXPECT_FALSE(state().accountAdmin);
    EXPECT_EQ(records::auditActor().user, "王医生");
    EXPECT_EQ(find<QComboBox>("检查医师组合框")->currentText(), QStringLiteral("王医生"));
    ASSERT_FALSE(trail().empty());
    EXPECT_EQ(trail().back().action, records::audit::kLogin);
    EXPECT_EQ(trail().back().user, "王医生");

    // What the physician files and prints is theirs in the trail; the next patient starts with them
    // as the examining doctor again.
    typePatient(QStringLiteral("张三"), QStringLiteral("男"), QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    // The doctor box is changed to 李医生, yet the filing entry still names 王医生: the trail follows
    // the logged-in account, not this box.
    find<QComboBox>("检查医师组合框")->setEditText(QStringLiteral("李医生"));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(trail().back().action, records::audit::kFiling);
    EXPECT_EQ(trail().back().user, "王医生");
    // Answers yes to a question that newExamination may put, so the new form is opened.
    MessageBox::setNextAnswer(true);
    filing().newExamination();
    EXPECT_EQ(find<QComboBox>("检查医师组合框")->currentText(), QStringLiteral("王医生"));
}

TEST_F(AccountsGuiTest, ThreeWrongPasswordsDelayTheNextAttemptEvenARightOne) {
    makeAccountsDatabase();
    startAtDatabase();
    // A fixed clock makes the wait depend only on the times set here, not on how fast the test
    // runs.
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0));
    Clock::setFixed(t0);
    for (int i = 0; i < 3; ++i) loginAs(QStringLiteral("李医生"), QStringLiteral("guess"));
    loginAs(QStringLiteral("李医生"), QStringLiteral("li pw"));
    EXPECT_FALSE(state().loggedIn);
    // The fourth attempt has the right password but comes at the same instant as the three wrong
    // ones, so it is refused with a 5-second wait. At t0 + 6 s it is past that wait and is
    // accepted.
    EXPECT_NE(lastMessage().find("请5秒后再试"), std::string::npos) << lastMessage();
    Clock::setFixed(t0.addSecs(6));
    loginAs(QStringLiteral("李医生"), QStringLiteral("li pw"));
    EXPECT_TRUE(state().loggedIn) << lastMessage();
    EXPECT_TRUE(state().accountAdmin);
}

TEST_F(AccountsGuiTest, ARelockIsOpenedByAnAccountAndAnotherPhysicianMayTakeOver) {
    makeAccountsDatabase();
    startAtDatabase();
    loginAs(QStringLiteral("李医生"), QStringLiteral("li pw"));
    ASSERT_TRUE(state().loggedIn);
    // Going back to the login page relocks the window: the work pages are hidden, and the account
    // box is filled with the current user.
    window().pages()->setCurrentIndex(MainWindow::LoginPageIndex);
    EXPECT_FALSE(window().workPagesVisible());
    EXPECT_TRUE(accountRowShown());
    EXPECT_EQ(find<QLineEdit>("账户编辑框")->text(), QStringLiteral("李医生"));

    // 李医生's password typed under 王医生's name is refused, and 李医生 stays the account.
    loginAs(QStringLiteral("王医生"), QStringLiteral("li pw"));  // someone else's password
    EXPECT_FALSE(window().workPagesVisible());
    EXPECT_EQ(state().accountName, "李医生");
    loginAs(QStringLiteral("王医生"), QStringLiteral("wang-pw"));
    EXPECT_TRUE(window().workPagesVisible());
    EXPECT_EQ(state().accountName, "王医生");
    EXPECT_EQ(records::auditActor().user, "王医生");
    EXPECT_EQ(find<QComboBox>("检查医师组合框")->currentText(), QStringLiteral("王医生"));
    EXPECT_EQ(trail().back().action, records::audit::kLogin);
    EXPECT_EQ(trail().back().user, "王医生");
}

TEST_F(AccountsGuiTest, SwitchingOnAsksTheSharedPasswordAndMakesTheFirstAdministrator) {
    dbPath = path("shared.edb");
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    // The shared login password is stored as a hash under [jcys] dlmm in set.dll; switching
    // accounts on is guarded by this password.
    ini::writeValue(setDll(), "jcys", "dlmm", password::hash("1234"));
    startAtDatabase();
    find<QLineEdit>("登陆码编辑框")->setText(QStringLiteral("1234"));
    find<QPushButton>("确定登录按钮")->click();
    ASSERT_TRUE(state().loggedIn);
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    auto* box = find<QCheckBox>("启用个人账户复选框");
    ASSERT_TRUE(box->isEnabled());
    ASSERT_FALSE(box->isChecked());
    records::ExamDatabase& db = *window().store().exam();

    struct Case {
        std::map<std::string, QString> fields;
        std::string says;  // empty: switched on
    };
    // The cases run in order on the same checkbox: wrong current password, empty name, passwords
    // that differ, the reserved name 共用, and finally a valid one. Only the last switches accounts
    // on and leaves the box checked.
    const std::vector<Case> cases = {
        {{{"当前密码编辑框", "9999"}, {"账户名编辑框", "李医生"}, {"账户密码编辑框", "pw"}, {"账户密码确认编辑框", "pw"}}, "当前登录密码不正确"},
        {{{"当前密码编辑框", "1234"}, {"账户名编辑框", ""}, {"账户密码编辑框", "pw"}, {"账户密码确认编辑框", "pw"}}, "请填写管理员的账户名"},
        {{{"当前密码编辑框", "1234"}, {"账户名编辑框", "李医生"}, {"账户密码编辑框", "pw"}, {"账户密码确认编辑框", "pq"}}, "两次输入的密码不同"},
        {{{"当前密码编辑框", "1234"}, {"账户名编辑框", "共用"}, {"账户密码编辑框", "pw"}, {"账户密码确认编辑框", "pw"}}, "不能用作账户名"},
        {{{"当前密码编辑框", "1234"}, {"账户名编辑框", "李医生"}, {"账户密码编辑框", "pw"}, {"账户密码确认编辑框", "pw"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        MessageBox::clearShown();
        answerAccountWindow(c.fields);
        box->click();
        EXPECT_EQ(records::accountsEnabled(db.table()), c.says.empty());
        EXPECT_EQ(box->isChecked(), c.says.empty());
        if (!c.says.empty()) {
            EXPECT_NE(lastMessage().find(c.says), std::string::npos) << lastMessage();
        }
    }
    EXPECT_EQ(state().accountName, "李医生");
    EXPECT_TRUE(state().accountAdmin);
    const auto li = records::findAccount(db, "李医生");
    ASSERT_TRUE(li);
    EXPECT_TRUE(li->admin);
    // The administrator's password is the one typed in the window ("pw"), not the shared "1234".
    EXPECT_EQ(records::checkLogin(db, "李医生", "pw", Clock::now()).kind, records::LoginOutcome::Accepted);
    EXPECT_EQ(trail().back().detail, "启用个人账户");
    EXPECT_EQ(trail().back().user, "李医生");
}

TEST_F(AccountsGuiTest, AnAdministratorAddsDisablesAndResetsAndOthersCannot) {
    makeAccountsDatabase();
    startAtDatabase();
    loginAs(QStringLiteral("李医生"), QStringLiteral("li pw"));
    ASSERT_TRUE(state().loggedIn);
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    records::ExamDatabase& db = *window().store().exam();

    // The checkbox is left unticked, so the new account 孙医生 is not an administrator.
    answerAccountWindow({{"账户名编辑框", "孙医生"}, {"账户密码编辑框", "sun"}, {"账户密码确认编辑框", "sun"}});
    find<QPushButton>("添加账户按钮")->click();
    ASSERT_TRUE(records::findAccount(db, "孙医生"));
    EXPECT_FALSE(records::findAccount(db, "孙医生")->admin);

    selectAccount(QStringLiteral("王医生"));
    answerAccountWindow({{"账户密码编辑框", "new-pw"}, {"账户密码确认编辑框", "new-pw"}});
    find<QPushButton>("重设密码按钮")->click();
    EXPECT_EQ(records::checkLogin(db, "王医生", "new-pw", Clock::now()).kind, records::LoginOutcome::Accepted);
    EXPECT_NE(records::checkLogin(db, "王医生", "wang-pw", Clock::now()).kind, records::LoginOutcome::Accepted);

    // The administrator logged in, and the last one, stay usable.
    MessageBox::clearShown();
    // Disabling one's own account is refused: 李医生 stays enabled. 孙医生 is then disabled once the
    // confirmation is answered yes.
    selectAccount(QStringLiteral("李医生"));
    find<QPushButton>("停用账户按钮")->click();
    EXPECT_FALSE(records::findAccount(db, "李医生")->disabled);
    selectAccount(QStringLiteral("孙医生"));
    MessageBox::setNextAnswer(true);
    find<QPushButton>("停用账户按钮")->click();
    EXPECT_TRUE(records::findAccount(db, "孙医生")->disabled);
    const auto rows = trail();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back().detail, "停用账户");
    EXPECT_EQ(rows.back().user, "李医生");
    // No trail entry may hold the new password in its text.
    for (const auto& r : rows) EXPECT_EQ(r.detail.find("new-pw"), std::string::npos);  // never a password
    // The 设置 page's trail lists the account changes under an action of their own.
    auto* action = find<QComboBox>("审计操作组合框");
    action->setCurrentText(QStringLiteral("账户"));
    ASSERT_EQ(action->currentText(), QStringLiteral("账户"));
    find<QPushButton>("审计查询按钮")->click();
    // Counted from the trail read before the query; the list must show exactly these 账户 rows, no
    // more and no fewer.
    const auto accountRows = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.action == "账户"; });
    EXPECT_GE(accountRows, 3);
    EXPECT_EQ(find<QTableWidget>("审计列表")->rowCount(), accountRows);

    // A physician who is not an administrator sees the accounts but cannot change them.
    window().pages()->setCurrentIndex(MainWindow::LoginPageIndex);
    loginAs(QStringLiteral("王医生"), QStringLiteral("new-pw"));
    ASSERT_EQ(state().accountName, "王医生");
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    // A non-administrator gets every account control disabled, the signature button included.
    for (const char* name : {"启用个人账户复选框", "添加账户按钮", "停用账户按钮", "重设密码按钮", "签名图片按钮"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    // 李, 王, 赵 (disabled) and 孙 are all listed: disabled accounts still appear.
    EXPECT_EQ(find<QTableWidget>("账户列表")->rowCount(), 4);
}

TEST_F(AccountsGuiTest, ASignaturePictureIsStoredSmallAsPng) {
    makeAccountsDatabase();
    startAtDatabase();
    loginAs(QStringLiteral("李医生"), QStringLiteral("li pw"));
    ASSERT_TRUE(state().loggedIn);
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    // A 2400×800 picture goes in; the check at the end expects it stored as 600×200, the same 3:1
    // shape, encoded as PNG.
    QImage big(2400, 800, QImage::Format_RGB32);
    big.fill(Qt::white);
    const std::string file = path("签名.jpg");
    ASSERT_TRUE(big.save(QString::fromStdString(file), "JPEG"));
    // The .png name does not make it a picture: the file holds text, so the import is refused and
    // the signature stays empty.
    const std::string notPicture = path("签名.png");
    QFile f(QString::fromStdString(notPicture));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    selectAccount(QStringLiteral("王医生"));
    // The next file dialog the button opens returns this path instead of asking.
    FileDialog::setNextFileName(notPicture);
    MessageBox::clearShown();
    find<QPushButton>("签名图片按钮")->click();
    EXPECT_NE(lastMessage().find("无法读取图片文件"), std::string::npos);
    EXPECT_TRUE(records::findAccount(*window().store().exam(), "王医生")->signature.empty());

    FileDialog::setNextFileName(file);
    find<QPushButton>("签名图片按钮")->click();
    const std::string stored = records::findAccount(*window().store().exam(), "王医生")->signature;
    QImage back;
    ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(stored), "PNG"));
    EXPECT_EQ(back.size(), QSize(600, 200));
}

}  // namespace
