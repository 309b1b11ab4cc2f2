// The record store on the main window: login → tree → click → record page, relock, failures of the
// login, the upgrade question, the tree's menu, counting and deleting, search, new database.
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>
#include <sys/stat.h>

#include "app/ExamWorkstation.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "settings/IniFile.h"
#include "settings/Password.h"
#include "support/DamagedFile.h"
#include "support/TestSupport.h"
#include "ui/LoginController.h"
#include "ui/MainWindow.h"
#include "ui/RecordTree.h"
#include "ui/RecordsUi.h"
#include "ui/SearchPanel.h"

namespace usws::test {
namespace {

using records::ExamRecord;

ExamRecord patient(const std::string& name, int sex, QDateTime t, int addressKind = 0) {
    ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.time = t;
    r.age = "42";
    r.ageUnit = 1;
    r.addressKind = addressKind;
    r.address = "5床";
    r.department = "内科";
    r.findings = "所见" + name;
    r.impression = "提示" + name;
    r.remark = "备注" + name;
    r.referrer = "李红";
    r.examiner = "陈静";
    return r;
}

QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(9, 0)); }

class RecordsGuiTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        state.documentsDirectory = path();
        state.derivePaths();
        dbPath = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        {
            records::RecordStore s;
            ASSERT_TRUE(s.openExam(dbPath));
            auto& db = *s.exam();
            // 2024年(0) 3月(1) 1—张三(2) 1—李四(3) 10—王五(4) 4月(5) 2—赵六(6) 2025年(7) 1月(8) 3—钱七(9)
            db.fileExamination(patient("张三", 1, at(2024, 3, 1), 4));
            db.fileExamination(patient("李四", 2, at(2024, 3, 1)));
            db.fileExamination(patient("王五", 1, at(2024, 3, 10), 1));
            db.fileExamination(patient("赵六", 2, at(2024, 4, 2)));
            db.fileExamination(patient("钱七", 1, at(2025, 1, 3)));
        }
        ini::writeValue(state.settingsPath(), "sjk", "sjkdz", dbPath);
    }
    void TearDown() override {
        ui = nullptr;
        window.reset();
        TempDirTest::TearDown();
    }
    void open() {
        window = std::make_unique<MainWindow>(state);
        applySettingsAtStart(state, *window);
        ui = attachRecords(*window);
        window->show();
    }
    template <class T = QWidget>
    T* named(const char* n) { return window->named<T>(n); }
    void click(const char* button) { QTest::mouseClick(named<QPushButton>(button), Qt::LeftButton); }
    QString text(const char* box) {
        if (auto* l = named<QLineEdit>(box)) return l->text();
        if (auto* p = named<QPlainTextEdit>(box)) return p->toPlainText();
        if (auto* l = named<QLabel>(box)) return l->text();
        return "?";
    }
    RecordTreeController& tree() { return ui->tree(); }
    QRect itemRect(int n) {
        QModelIndex i = tree().model().indexOf(n);
        tree().view()->scrollTo(i);
        return tree().view()->visualRect(i);
    }
    void clickItem(int n, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(tree().view()->viewport(), b, {}, itemRect(n).center());
    }
    void logIn() {
        open();
        click("确定登录按钮");
        ASSERT_TRUE(state.loggedIn);
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : MessageBox::shown()) out.push_back(m.text);
        return out;
    }
    std::vector<std::string> visibleMenuItems() {
        std::vector<std::string> out;
        for (QAction* a : tree().menu()->actions())
            if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    }

    AppState state;
    std::string dbPath;
    std::unique_ptr<MainWindow> window;
    RecordsUi* ui = nullptr;
};

TEST_F(RecordsGuiTest, LoginTreeClickShowsTheRecordAndKeysDoNot) {
    open();
    EXPECT_EQ(text("登陆码编辑框"), "尚未设密码可直接登录");
    click("确定登录按钮");
    ASSERT_TRUE(state.loggedIn);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(window->workPagesVisible());
    EXPECT_EQ(window->pages()->currentIndex(), int(MainWindow::DiagnosisPageIndex));
    EXPECT_FALSE(named("数据库编辑框")->isVisible());
    EXPECT_EQ(state.databasePath, dbPath);
    window->pages()->setCurrentIndex(MainWindow::RecordsPageIndex);

    auto& model = tree().model();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.itemLabel(0), "2024年");
    EXPECT_EQ(model.itemLabel(9), "3—钱七");
    EXPECT_EQ(model.parentItem(9), 8);
    EXPECT_EQ(model.rowCount(model.indexOf(1)), 3);

    clickItem(2);
    EXPECT_EQ(tree().selectedItem(), 2);
    EXPECT_EQ(text("姓名记录编辑框"), "张三");
    EXPECT_EQ(text("性别记录编辑框"), "男");
    EXPECT_EQ(text("年龄记录编辑框"), "42");
    EXPECT_EQ(text("岁记录标签"), "月");
    EXPECT_EQ(text("地址记录标签"), "部位");
    EXPECT_EQ(named("地址记录编辑框")->x(), 282);
    EXPECT_EQ(named("科室记录编辑框")->width(), 82);
    EXPECT_EQ(text("描述记录编辑框"), "所见张三");
    EXPECT_EQ(text("结论记录编辑框"), "提示张三");
    EXPECT_EQ(text("送检医师记录编辑框"), "李红");
    EXPECT_EQ(named<QDateTimeEdit>("记录日期框")->date(), QDate(2024, 3, 1));
    EXPECT_EQ(state.shownRecordNumber, 3);
    EXPECT_EQ(state.shownRecordName, "1—张三");

    // Arrow keys move the selection without changing the page.
    tree().view()->setFocus();
    QTest::keyClick(tree().view(), Qt::Key_Down);
    EXPECT_EQ(tree().selectedItem(), 3);
    EXPECT_EQ(text("姓名记录编辑框"), "张三");
    clickItem(4);
    EXPECT_EQ(text("姓名记录编辑框"), "王五");
    EXPECT_EQ(text("地址记录标签"), "住院号");
    EXPECT_EQ(named("地址记录编辑框")->x(), 292);
    EXPECT_EQ(named("科室记录编辑框")->width(), 72);

    // A folder empties the page but keeps ShownRecord and the department.
    clickItem(5);
    EXPECT_EQ(text("姓名记录编辑框"), "");
    EXPECT_EQ(text("描述记录编辑框"), "");
    EXPECT_EQ(text("科室记录编辑框"), "内科");
    EXPECT_EQ(state.shownRecordName, "10—王五");
}

TEST_F(RecordsGuiTest, RelockNeedsThePasswordAgain) {
    ini::writeValue(state.settingsPath(), "jcys", "dlmm", password::hash("1234"));
    open();
    auto* pw = named<QLineEdit>("登陆码编辑框");
    pw->setText("12");
    click("确定登录按钮");
    EXPECT_EQ(messages(), std::vector<std::string>{"密码有误，请重新填写。"});
    EXPECT_FALSE(state.loggedIn);
    // Full-width digits and spaces are accepted.
    pw->setText(QStringLiteral(" １２ ３４　"));
    click("确定登录按钮");
    ASSERT_TRUE(state.loggedIn);
    EXPECT_EQ(state.heldPassword, "1234");

    window->pages()->setCurrentIndex(MainWindow::LoginPageIndex);
    EXPECT_FALSE(window->workPagesVisible());
    MessageBox::clearShown();
    pw->setText("9999");
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(messages(), std::vector<std::string>{"您输入的密码不正确。"});
    EXPECT_EQ(pw->text(), "");
    EXPECT_FALSE(window->workPagesVisible());
    pw->setText("1234");
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_TRUE(window->workPagesVisible());
    EXPECT_EQ(window->pages()->currentIndex(), int(MainWindow::DiagnosisPageIndex));
    EXPECT_EQ(tree().model().itemCount(), 10);  // not reopened, still there
}

TEST_F(RecordsGuiTest, TypingTheStoredPasswordRevealsTheDatabaseRow) {
    ini::writeValue(state.settingsPath(), "jcys", "dlmm", password::hash("77"));
    open();
    auto* pw = named<QLineEdit>("登陆码编辑框");
    named<QLineEdit>("数据库编辑框")->setText("别的.edb");
    EXPECT_FALSE(named("数据库编辑框")->isVisibleTo(window.get()));
    QTest::keyClicks(pw, "7");
    QTest::qWait(400);
    EXPECT_FALSE(named("数据库编辑框")->isVisibleTo(window.get()));
    QTest::keyClicks(pw, "7");
    QTRY_VERIFY(named("数据库编辑框")->isVisibleTo(window.get()));
    EXPECT_EQ(state.heldPassword, "77");
    EXPECT_EQ(text("数据库编辑框").toStdString(), dbPath);  // set.dll's database again
}

TEST_F(RecordsGuiTest, EnterBeforeTheFirstLoginDoesNothingAndClickingEmptiesTheHint) {
    open();
    auto* pw = named<QLineEdit>("登陆码编辑框");
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_FALSE(state.loggedIn);
    QTest::mouseClick(pw, Qt::LeftButton);
    EXPECT_EQ(pw->text(), "");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    click("确定登录按钮");  // no password stored: the empty box logs in
    EXPECT_TRUE(state.loggedIn);
}

TEST_F(RecordsGuiTest, DatabaseFailures) {
    const std::string wrong = "数据库不正确！\r\n请点击新建按钮新建一个数据库，或点击浏览按钮指定本软件以前创建的数据库。";
    std::string textFile = path("说明.edb");
    writeFile(textFile, "不是数据库");
    struct Case {
        std::string dbText;
        std::string message;
    } cases[] = {
        {textFile, wrong},
        {path("没有.edb"), wrong},
        {path("检 查.edb"), ""},  // spaces are removed: the shortened name exists
        {"数据库未指定", "请创建或指定一个数据库：\r\n点击新建按钮新建一数据库，或点击浏览按钮指定本软件以前创建的数据库。"},
    };
    for (const auto& c : cases) {
        window.reset();
        MessageBox::clearShown();
        state.loggedIn = false;
        open();
        named<QLineEdit>("数据库编辑框")->setText(QString::fromStdString(c.dbText));
        click("确定登录按钮");
        EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.dbText;
        EXPECT_EQ(state.loggedIn, c.message.empty()) << c.dbText;
        if (!c.message.empty()) EXPECT_EQ(tree().model().itemCount(), 0);
    }
    EXPECT_EQ(readFile(textFile), "不是数据库");
}

// A page of the table overwritten: the login says the file is damaged and where the backups are, and
// the file is left as it was.
TEST_F(RecordsGuiTest, ADamagedDatabaseIsSaidAtLoginWithThePointerToTheBackups) {
    ASSERT_GT(test::overwriteLeafPage(dbPath, "2024年"), 0);
    const std::string damaged = readFile(dbPath);
    open();
    click("确定登录按钮");
    EXPECT_EQ(messages(), std::vector<std::string>{damagedDatabaseText(dbPath)});
    EXPECT_NE(damagedDatabaseText(dbPath).find("备份"), std::string::npos);
    EXPECT_NE(damagedDatabaseText(dbPath).find("损坏"), std::string::npos);
    window.reset();
    EXPECT_EQ(readFile(dbPath), damaged);
}

TEST_F(RecordsGuiTest, OldLayoutAsksAndUpgradesOnlyWhenTheAnswerIsYes) {
    {
        // Make the old layout: department under its old name, no 地址标识.
        records::RecordEngine e;
        ASSERT_TRUE(e.open(dbPath, "x"));
        ASSERT_TRUE(e.current()->renameField("送检科室", "科别"));
    }
    std::string sql = "ALTER TABLE records DROP COLUMN \"地址标识\"";
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    open();
    MessageBox::setNextAnswer(false);
    click("确定登录按钮");
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].title, "提示：");
    EXPECT_TRUE(MessageBox::shown()[0].question);
    EXPECT_FALSE(state.loggedIn);
    EXPECT_EQ(tree().model().itemCount(), 0);
    EXPECT_FALSE(window->workPagesVisible());

    MessageBox::setNextAnswer(true);
    click("确定登录按钮");
    EXPECT_EQ(MessageBox::shown().size(), 2u);
    ASSERT_TRUE(state.loggedIn);
    EXPECT_FALSE(named("升级数据库标签")->isVisible());
    EXPECT_EQ(tree().model().itemCount(), 10);
    auto r = window->store().exam()->row(6);
    EXPECT_EQ(r->department, "内科");
    EXPECT_EQ(r->addressKind, 0);
}

TEST_F(RecordsGuiTest, MenuItemsByKindAndPosition) {
    logIn();
    struct Case {
        int item;
        std::vector<std::string> shown;
    } cases[] = {
        {2, {"统计此日人数", "-", "删除此项"}},
        {0, {"统计此年人数", "-", "删除此年全部记录"}},
        {1, {"统计此月人数", "-", "删除此月全部记录"}},
    };
    for (const auto& c : cases) {
        clickItem(c.item);
        tree().rightButton(tree().view()->mapToGlobal(QPoint(5, 5)));
        EXPECT_EQ(visibleMenuItems(), c.shown) << c.item;
        tree().menu()->hide();
    }
    // A right click leaves the selection where it was (the menu acts on the selected item).
    clickItem(2);
    clickItem(9, Qt::RightButton);
    EXPECT_EQ(tree().selectedItem(), 2);
    tree().menu()->hide();
    const int top = tree().view()->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_EQ(tree().menuPosition(QPoint(100, top + 75)), QPoint(100, top + 60 + 22));
    EXPECT_EQ(tree().menuPosition(QPoint(7, top + 29)), QPoint(7, top + 22));
    EXPECT_EQ(tree().menuPosition(QPoint(7, top + 30)), QPoint(7, top + 52));
}

TEST_F(RecordsGuiTest, CountsAndDeletionsSelectTheNextSiblingOrTheRowBefore) {
    logIn();
    clickItem(2);
    tree().countDay();
    clickItem(1);
    tree().countMonth();
    clickItem(0);
    tree().countYear();
    EXPECT_EQ(messages(), (std::vector<std::string>{"此日人数为：2", "此月人数为：3", "此年人数为：4"}));
    EXPECT_EQ(MessageBox::shown()[0].icon, MsgIcon::None);

    // An examination with a next sibling: the sibling (renumbered to 2) is selected and shown.
    clickItem(2);
    tree().deleteItemCommand();
    EXPECT_EQ(tree().selectedItem(), 2);
    EXPECT_EQ(tree().itemLabel(2), "1—李四");
    EXPECT_EQ(text("姓名记录编辑框"), "李四");
    // The last examination of a month: the row before it.
    clickItem(3);
    EXPECT_EQ(tree().itemLabel(3), "10—王五");
    tree().deleteItemCommand();
    EXPECT_EQ(tree().selectedItem(), 2);
    // A month, declined and then confirmed.
    clickItem(1);
    MessageBox::clearShown();
    MessageBox::setNextAnswer(false);
    tree().deleteMonth();
    EXPECT_EQ(messages(), std::vector<std::string>{"此操作将会删除此月全部记录，请问是否继续？"});
    EXPECT_EQ(tree().model().itemCount(), 8);
    MessageBox::setNextAnswer(true);
    tree().deleteMonth();
    EXPECT_EQ(tree().model().itemCount(), 6);
    EXPECT_EQ(tree().selectedItem(), 1);  // 4月 moved up and is the next sibling
    EXPECT_EQ(tree().itemLabel(1), "4月");
    // Items and rows still agree.
    auto* db = window->store().exam();
    for (int n = 0; n < tree().model().itemCount(); ++n) {
        EXPECT_EQ(tree().itemLabel(n), db->row(n)->itemName) << n;
        EXPECT_EQ(tree().parentItem(n), db->row(n)->parent) << n;
    }
    EXPECT_TRUE(records::checkDatabase(*db).ok);
    // A year at the end of the table.
    clickItem(3);
    MessageBox::setNextAnswer(true);
    tree().deleteYear();
    EXPECT_EQ(tree().model().itemCount(), 3);
    EXPECT_EQ(tree().selectedItem(), 2);
}

TEST_F(RecordsGuiTest, ExpandCollapseWriteTheRowAndCollapsingMovesTheSelection) {
    logIn();
    auto* db = window->store().exam();
    clickItem(2);  // opens 2024年 and 3月 on the way
    EXPECT_TRUE(db->row(1)->expanded);
    EXPECT_EQ(db->row(1)->image, 6);
    EXPECT_EQ(tree().itemImage(1), 6);
    // Collapsing another month changes nothing on the page.
    tree().expandItem(5);
    tree().view()->collapse(tree().model().indexOf(5));
    EXPECT_EQ(text("姓名记录编辑框"), "张三");
    EXPECT_EQ(db->row(5)->image, 4);
    // Collapsing the month of the selection shows the month (an empty page) and selects it.
    tree().view()->collapse(tree().model().indexOf(1));
    EXPECT_EQ(tree().selectedItem(), 1);
    EXPECT_EQ(text("姓名记录编辑框"), "");
    EXPECT_FALSE(db->row(1)->expanded);
    EXPECT_EQ(tree().itemImage(1), 4);
}

TEST_F(RecordsGuiTest, SearchListsAndOpensResults) {
    logIn();
    auto& search = ui->search();
    named<QLineEdit>("关键字编辑框")->setText("男性");
    click("搜索按钮");
    auto* list = search.results();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    auto* first = list->topLevelItem(0);
    EXPECT_EQ(first->text(0), "张三");
    EXPECT_EQ(first->text(1), "男");
    EXPECT_EQ(first->text(2), "2024年\\3月\\1—张三");
    EXPECT_EQ(first->text(3), "1");
    EXPECT_EQ(named<QPushButton>("搜索按钮")->text(), "搜索");
    auto* last = list->topLevelItem(2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(last).center());
    EXPECT_EQ(tree().selectedItem(), 9);
    EXPECT_EQ(text("姓名记录编辑框"), "钱七");

    named<QLineEdit>("搜姓名编辑框")->setText("张");
    click("清空按钮");
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(text("关键字编辑框"), "");
    EXPECT_EQ(text("搜姓名编辑框"), "张");
    named<QLineEdit>("搜姓名编辑框")->setText(" ");
    click("搜索按钮");
    EXPECT_EQ(messages(), std::vector<std::string>{"您还没有输入要搜索的内容呢~"});
}

TEST_F(RecordsGuiTest, NewDatabaseAppendsTheExtensionAndOffersAPassword) {
    open();
    const std::string chosen = path("新库");
    FileDialog::setNextFileName(chosen);
    bool offered = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        offered = d->objectName() == "是否设置软件登录密码";
        d->findChild<QRadioButton*>("单选框2")->setChecked(true);
        d->findChild<QLineEdit*>("新密码编辑框")->setText("ab12");
        d->findChild<QLineEdit*>("新密码确认编辑框")->setText("ab 12");
        QTest::mouseClick(d->findChild<QPushButton*>("确认登录密码按钮"), Qt::LeftButton);
    });
    click("新建数据库按钮");
    EXPECT_TRUE(offered);
    ASSERT_EQ(FileDialog::requests().size(), 1u);
    EXPECT_EQ(FileDialog::requests()[0].title, "新建数据库");
    EXPECT_EQ(FileDialog::requests()[0].directory, path());
    const std::string created = chosen + ".edb";
    struct stat st {};
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "sjk", "sjkdz"), created);
    EXPECT_EQ(text("数据库编辑框").toStdString(), created);
    EXPECT_TRUE(password::verify("ab12", ini::readValue(state.settingsPath(), "jcys", "dlmm")));
    EXPECT_TRUE(state.heldPassword.empty());
    EXPECT_FALSE(tree().view()->isHidden());
    // The password left in the box logs in to the new, empty database.
    click("确定登录按钮");
    EXPECT_TRUE(state.loggedIn);
    EXPECT_EQ(tree().model().itemCount(), 0);
}

}  // namespace
}  // namespace usws::test

namespace usws::test {
namespace {

// The whole workstation started as in production (every subsystem attached): login reaches the tree,
// and the filing side finds the records page's showLastRow by name.
TEST_F(RecordsGuiTest, WorkstationStartUpAttachesTheRecordStore) {
    StartOptions o;
    o.programPath = path("usws");
    o.runDirectory = path();
    o.desktopDirectory = path("桌面");
    o.documentsDirectory = path();
    o.tempDirectory = path("tmp");
    o.registerHotkey = false;
    o.showWindow = false;
    QDir().mkpath(QString::fromStdString(o.desktopDirectory));
    QDir().mkpath(QString::fromStdString(o.tempDirectory));
    ExamWorkstation ws(o);
    ASSERT_EQ(ws.start(), ExamWorkstation::StartResult::Started);
    MainWindow& w = *ws.window();
    RecordsUi* records = RecordsUi::of(w);
    ASSERT_NE(records, nullptr);
    QTest::mouseClick(w.named<QPushButton>("确定登录按钮"), Qt::LeftButton);
    ASSERT_TRUE(ws.state().loggedIn);
    EXPECT_EQ(records->tree().model().itemCount(), 10);
    ASSERT_TRUE(QMetaObject::invokeMethod(records, "showLastRow", Qt::DirectConnection));
    EXPECT_EQ(w.named<QLineEdit>("姓名记录编辑框")->text(), "钱七");
    EXPECT_EQ(ws.state().shownRecordNumber, 10);
    ws.shutdown();
}

}  // namespace
}  // namespace usws::test
