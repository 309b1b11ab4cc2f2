// The record store on the main window: login → tree → click → record page, relock, failures of the
// login, the upgrade question, the tree's menu, counting and deleting, search, new database.
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/ExamWorkstation.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SearchIndex.h"
#include "settings/IniFile.h"
#include "settings/Password.h"
#include "support/DamagedFile.h"
#include "support/TestSupport.h"
#include "ui/login/LoginController.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/records/SearchPanel.h"
#include "ui/UiHelpers.h"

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
            records::fileExamination(db, patient("张三", 1, at(2024, 3, 1), 4));
            records::fileExamination(db, patient("李四", 2, at(2024, 3, 1)));
            records::fileExamination(db, patient("王五", 1, at(2024, 3, 10), 1));
            records::fileExamination(db, patient("赵六", 2, at(2024, 4, 2)));
            records::fileExamination(db, patient("钱七", 1, at(2025, 1, 3)));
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
    T* named(const char* n) { return test::findNamed<T>(window, n); }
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

TEST_F(RecordsGuiTest, LoginTreeClickAndKeysShowTheRecord) {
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

    // Arrow keys move the selection and show the row they reach, as a click does.
    tree().view()->setFocus();
    QTest::keyClick(tree().view(), Qt::Key_Down);
    EXPECT_EQ(tree().selectedItem(), 3);
    EXPECT_EQ(text("姓名记录编辑框"), "李四");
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

// Enter in the password box is 登录: a wrong password is said and nothing opens, the right one
// logs in; the first click empties the "no password" hint.
TEST_F(RecordsGuiTest, EnterInThePasswordBoxLogsIn) {
    open();
    auto* pw = named<QLineEdit>("登陆码编辑框");
    QTest::mouseClick(pw, Qt::LeftButton);
    EXPECT_EQ(pw->text(), "");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    QTest::keyClick(pw, Qt::Key_Return);  // no password stored: the empty box logs in
    EXPECT_TRUE(state.loggedIn);
    EXPECT_TRUE(messages().empty());

    window.reset();
    state.loggedIn = false;
    ini::writeValue(state.settingsPath(), "jcys", "dlmm", password::hash("5678"));
    open();
    pw = named<QLineEdit>("登陆码编辑框");
    struct Case {
        const char* typed;
        Qt::Key key;
        bool loggedIn;
    };
    const Case cases[] = {{"1234", Qt::Key_Return, false}, {"5678", Qt::Key_Enter, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBox::clearShown();
        pw->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(pw, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(state.loggedIn, c.loggedIn);
        EXPECT_EQ(messages(), c.loggedIn ? std::vector<std::string>{} : std::vector<std::string>{"密码有误，请重新填写。"});
    }
}

TEST_F(RecordsGuiTest, DatabaseFailures) {
    // The reason first, then what to do on this page.
    auto wrong = [](FailureCode why) {
        return "数据库不正确！\r\n" + failureText(Failure{why, {}, {}}) +
               "\r\n请点击新建按钮新建一个数据库，或点击浏览按钮指定本软件以前创建的数据库。";
    };
    std::string textFile = path("说明.edb");
    writeFile(textFile, "不是数据库");
    struct Case {
        std::string dbText;
        std::string message;
    } cases[] = {
        {textFile, wrong(FailureCode::NotADatabase)},
        {path("没有.edb"), wrong(FailureCode::Missing)},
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
        if (!c.message.empty()) { EXPECT_EQ(tree().model().itemCount(), 0); }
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
    // Of an earlier build, without the search index.
    std::string sql = records::dropSearchIndexSql() + "ALTER TABLE records DROP COLUMN \"地址标识\"";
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

// An upgrade whose finished file cannot be put in place (the folder refuses the rename) says that the
// upgrade failed, why, and that the database was left as it was; the login stays closed.
TEST_F(RecordsGuiTest, AFailedUpgradeSaysSoAndLeavesTheDatabase) {
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        // A file of an earlier build: no 地址标识 column, and none of the later triggers and views that name it.
        std::vector<std::string> drops;
        sqlite3_exec(db, "SELECT 'DROP '||type||' \"'||name||'\"' FROM sqlite_master WHERE type IN ('trigger','view') AND sql LIKE '%地址标识%'",
                     [](void* out, int, char** v, char**) {
                         static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
                         return 0;
                     }, &drops, nullptr);
        for (const std::string& d : drops) ASSERT_EQ(sqlite3_exec(db, d.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << d;
        ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE records DROP COLUMN \"地址标识\"", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string before = readFile(dbPath);
    const bool root = ::geteuid() == 0;
    const std::string folder = path();
    std::function<void()> undo;
    records::RecordStore::setUpgradeHook([&] {
        if (root) {
            ASSERT_EQ(std::system(("chattr +i '" + folder + "'").c_str()), 0);
            undo = [&] { std::system(("chattr -i '" + folder + "'").c_str()); };
        } else {
            ::chmod(folder.c_str(), 0555);
            undo = [&] { ::chmod(folder.c_str(), 0755); };
        }
    });
    open();
    MessageBox::setNextAnswer(true);
    click("确定登录按钮");
    records::RecordStore::setUpgradeHook({});
    if (undo) undo();
    ASSERT_EQ(MessageBox::shown().size(), 2u);
    const std::string said = MessageBox::shown()[1].text;
    EXPECT_TRUE(said.starts_with("数据库升级失败，原数据库未改动")) << said;
    EXPECT_NE(said.find(failureText(Failure{FailureCode::PermissionDenied, {}, {}})), std::string::npos) << said;
    EXPECT_FALSE(state.loggedIn);
    window.reset();
    EXPECT_EQ(readFile(dbPath), before);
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
    // A right click selects and shows the item under the mouse, so the menu acts on that item.
    clickItem(2);
    clickItem(9, Qt::RightButton);
    EXPECT_EQ(tree().selectedItem(), 9);
    EXPECT_EQ(text("姓名记录编辑框"), "钱七");
    EXPECT_TRUE(tree().menu()->isVisible());
    EXPECT_EQ(visibleMenuItems(), (std::vector<std::string>{"统计此日人数", "-", "删除此项"}));
    tree().menu()->hide();
    // Empty space below the items opens no menu and leaves the selection and the page alone.
    QWidget* viewport = tree().view()->viewport();
    ASSERT_FALSE(tree().view()->indexAt(QPoint(40, viewport->height() - 5)).isValid());
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(40, viewport->height() - 5));
    EXPECT_FALSE(tree().menu()->isVisible());
    EXPECT_EQ(tree().selectedItem(), 9);
    EXPECT_EQ(text("姓名记录编辑框"), "钱七");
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
    MessageBox::setNextAnswer(true);
    tree().deleteItemCommand();
    EXPECT_EQ(tree().selectedItem(), 2);
    EXPECT_EQ(tree().itemLabel(2), "1—李四");
    EXPECT_EQ(text("姓名记录编辑框"), "李四");
    // The last examination of a month: the row before it.
    clickItem(3);
    EXPECT_EQ(tree().itemLabel(3), "10—王五");
    MessageBox::setNextAnswer(true);
    tree().deleteItemCommand();
    EXPECT_EQ(tree().selectedItem(), 2);
    // A month, declined and then confirmed.
    clickItem(1);
    MessageBox::clearShown();
    MessageBox::setNextAnswer(false);
    tree().deleteMonth();
    EXPECT_EQ(messages(), std::vector<std::string>{"此操作将会删除2024年3月的全部记录（共1人），删除后无法恢复，请问是否继续？"});
    EXPECT_EQ(MessageBox::shown()[0].defaultButton, MsgDefault::No);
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

// Every row's label in table order: what a deletion kept.
std::vector<std::string> rowLabels(records::ExamDatabase& db) {
    std::vector<std::string> out;
    for (const auto& r : db.treeRows()) out.push_back(r.name);
    return out;
}

TEST_F(RecordsGuiTest, RightClickThenDeleteThisItemDeletesTheItemUnderTheMouseAndNoOther) {
    logIn();
    window->pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    auto* db = window->store().exam();
    clickItem(3);  // 李四 is selected and shown
    ASSERT_EQ(text("姓名记录编辑框"), "李四");
    clickItem(2, Qt::RightButton);  // the physician points at 张三
    QMenu* menu = tree().menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(text("姓名记录编辑框"), "张三");
    QAction* del = menu->findChild<QAction*>("删除此项");
    ASSERT_NE(del, nullptr);
    MessageBox::setNextAnswer(true);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(del).center());

    ASSERT_EQ(MessageBox::shown().size(), 1u);
    const ShownMessage& q = MessageBox::shown()[0];
    EXPECT_EQ(q.text, "确定要删除检查记录“1—张三”吗？删除后无法恢复。");
    EXPECT_EQ(q.title, "询问");
    EXPECT_TRUE(q.question);
    EXPECT_EQ(q.defaultButton, MsgDefault::No);
    EXPECT_EQ(q.icon, MsgIcon::None);
    EXPECT_EQ(rowLabels(*db), (std::vector<std::string>{"2024年", "3月", "1—李四", "10—王五", "4月", "2—赵六", "2025年",
                                                       "1月", "3—钱七"}));
    EXPECT_TRUE(records::checkDatabase(*db).ok);
    // 李四 moved up into the deleted place and is selected and shown.
    EXPECT_EQ(tree().selectedItem(), 2);
    EXPECT_EQ(text("姓名记录编辑框"), "李四");
}

// The questions name what goes, with the count of examinations; declining any of them keeps every row.
TEST_F(RecordsGuiTest, DeletionQuestionsNameTheItemMonthOrYearWithItsCount) {
    logIn();
    auto* db = window->store().exam();
    const auto before = rowLabels(*db);
    struct Case {
        int item;
        void (RecordTreeController::*command)();
        const char* question;
    } cases[] = {
        {9, &RecordTreeController::deleteItemCommand, "确定要删除检查记录“3—钱七”吗？删除后无法恢复。"},
        {1, &RecordTreeController::deleteMonth, "此操作将会删除2024年3月的全部记录（共3人），删除后无法恢复，请问是否继续？"},
        {5, &RecordTreeController::deleteMonth, "此操作将会删除2024年4月的全部记录（共1人），删除后无法恢复，请问是否继续？"},
        {0, &RecordTreeController::deleteYear, "此操作将会删除2024年的全部记录（共4人），删除后无法恢复，请问是否继续？"},
        {7, &RecordTreeController::deleteYear, "此操作将会删除2025年的全部记录（共1人），删除后无法恢复，请问是否继续？"},
    };
    for (const auto& c : cases) {
        clickItem(c.item);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(false);
        (tree().*c.command)();
        ASSERT_EQ(MessageBox::shown().size(), 1u) << c.item;
        EXPECT_EQ(MessageBox::shown()[0].text, c.question);
        EXPECT_EQ(MessageBox::shown()[0].title, "询问");
        EXPECT_EQ(MessageBox::shown()[0].defaultButton, MsgDefault::No) << c.item;
        EXPECT_EQ(rowLabels(*db), before) << c.item;
        EXPECT_EQ(tree().model().itemCount(), 10);
    }
    // A command for another kind of item asks nothing and deletes nothing.
    clickItem(2);
    MessageBox::clearShown();
    tree().deleteYear();
    tree().deleteMonth();
    EXPECT_TRUE(MessageBox::shown().empty());
    EXPECT_EQ(rowLabels(*db), before);
}

// Deleting the examination the page showed, with a folder selected afterwards: the record page's print
// no longer points at a row that now holds another patient.
TEST_F(RecordsGuiTest, DeletingTheShownExaminationForgetsItAndLaterOnesAreFollowed) {
    logIn();
    clickItem(9);
    EXPECT_EQ(state.shownRecordNumber, 10);
    MessageBox::setNextAnswer(true);
    tree().deleteItemCommand();  // 钱七 was the only one of 2025年1月: 1月 is selected
    EXPECT_EQ(tree().selectedItem(), 8);
    EXPECT_EQ(state.shownRecordNumber, 0);
    EXPECT_EQ(state.shownRecordName, "");

    clickItem(6);  // 赵六 (record 7), then 3月 is deleted from under it
    clickItem(1);
    EXPECT_EQ(state.shownRecordNumber, 7);
    MessageBox::setNextAnswer(true);
    tree().deleteMonth();
    EXPECT_EQ(state.shownRecordNumber, 3);
    EXPECT_EQ(window->store().exam()->row(state.shownRecordNumber - 1)->name, "赵六");
}

// A deletion the database refuses (here a trigger aborts it) is said, and the tree keeps every item.
TEST_F(RecordsGuiTest, AFailedDeletionIsSaidAndKeepsEveryRow) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TRIGGER refuse BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    logIn();
    auto* db = window->store().exam();
    const auto before = rowLabels(*db);
    clickItem(2);
    MessageBox::setNextAnswer(true);
    tree().deleteItemCommand();
    // Then the reason, in the words every failure is said in.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "确定要删除检查记录“1—张三”吗？删除后无法恢复。");
    EXPECT_TRUE(messages()[1].starts_with("删除失败，数据库未改变。\r\n")) << messages()[1];
    EXPECT_EQ(rowLabels(*db), before);
    EXPECT_EQ(tree().model().itemCount(), 10);
    EXPECT_EQ(tree().itemLabel(2), "1—张三");
}

// Answers the next real message box (the production dialog) once it is up: notes what it showed and
// which button has the keyboard focus, then lets `act` answer it.
struct SeenBox {
    QString title, text, focused, defaultButton;
};
void answerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, &seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++*ticks < 500) return;
        timer->stop();
        timer->deleteLater();
        if (!box) return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        if (auto* b = qobject_cast<QPushButton*>(box->focusWidget())) seen.focused = b->text();
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        // Under a display, USWS_SHOT_DIR keeps a picture of each question for a person to look at.
        const QString shots = qEnvironmentVariable("USWS_SHOT_DIR");
        if (!shots.isEmpty()) {
            QApplication::processEvents();
            QProcess::execute("import", {"-window", "root", QString("%1/%2.png").arg(shots).arg(QDateTime::currentMSecsSinceEpoch())});
        }
        act(box);
    });
    timer->start(10);
}
void pressEnter(QMessageBox* box) {
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, Qt::Key_Return);
}
void clickYes(QMessageBox* box) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "是") QTest::mouseClick(b, Qt::LeftButton);
}

// With the dialogs a user sees: Enter on each deletion question keeps everything, 是 deletes.
TEST_F(RecordsGuiTest, EnterOnEachRealDeletionQuestionKeepsEverythingAndYesDeletes) {
    logIn();
    installDialogHandlers(window.get());
    window->pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    auto* db = window->store().exam();
    struct Case {
        int item;
        const char* action;
        const char* question;
        std::vector<std::string> afterYes;
    } cases[] = {
        {2, "删除此项", "确定要删除检查记录“1—张三”吗？删除后无法恢复。",
         {"2024年", "3月", "1—李四", "10—王五", "4月", "2—赵六", "2025年", "1月", "3—钱七"}},
        {1, "删除此月全部记录", "此操作将会删除2024年3月的全部记录（共2人），删除后无法恢复，请问是否继续？",
         {"2024年", "4月", "2—赵六", "2025年", "1月", "3—钱七"}},
        {0, "删除此年全部记录", "此操作将会删除2024年的全部记录（共1人），删除后无法恢复，请问是否继续？",
         {"2025年", "1月", "3—钱七"}},
    };
    for (const auto& c : cases) {
        const auto before = rowLabels(*db);
        for (bool yes : {false, true}) {
            clickItem(c.item, Qt::RightButton);
            QMenu* menu = tree().menu();
            ASSERT_TRUE(menu->isVisible()) << c.action;
            QAction* a = menu->findChild<QAction*>(c.action);
            ASSERT_NE(a, nullptr);
            SeenBox seen;
            answerNextBox(seen, yes ? clickYes : pressEnter);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            EXPECT_EQ(seen.title.toStdString(), "询问");
            EXPECT_EQ(seen.text.toStdString(), c.question);
            EXPECT_EQ(seen.focused.toStdString(), "否") << c.action;
            EXPECT_EQ(seen.defaultButton.toStdString(), "否") << c.action;
            EXPECT_EQ(rowLabels(*db), yes ? c.afterYes : before) << c.action << (yes ? " 是" : " Enter");
            EXPECT_EQ(tree().model().itemCount(), int(rowLabels(*db).size()));
        }
    }
    EXPECT_TRUE(records::checkDatabase(*db).ok);
}

// 新建数据库 over an existing file asks our own question (the dialog's is switched off): Enter keeps the
// file with its examinations, 是 replaces it with an empty database.
TEST_F(RecordsGuiTest, NewDatabaseOverAnExistingFileAsksAndEnterKeepsIt) {
    open();
    installDialogHandlers(window.get());
    const std::string before = readFile(dbPath);
    FileDialog::setNextFileName(path("检查"));  // the extension is added before the question
    SeenBox seen;
    answerNextBox(seen, pressEnter);
    click("新建数据库按钮");
    ASSERT_EQ(FileDialog::requests().size(), 1u);
    EXPECT_FALSE(FileDialog::requests()[0].confirmOverwrite);
    EXPECT_EQ(seen.title.toStdString(), "询问");
    EXPECT_EQ(seen.text.toStdString(),
              "数据库文件“检查.edb”已存在。\n替换后其中的全部检查记录都将删除，无法恢复。请问是否替换？");
    EXPECT_EQ(seen.focused.toStdString(), "否");
    EXPECT_EQ(readFile(dbPath), before);
    EXPECT_FALSE(tree().view()->isHidden());

    FileDialog::setNextFileName(dbPath);
    MessageBox::setNextAnswer(true);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    click("新建数据库按钮");
    EXPECT_EQ(MessageBox::shown().back().defaultButton, MsgDefault::No);
    records::RecordStore s;
    ASSERT_TRUE(s.openExam(dbPath));
    EXPECT_EQ(s.exam()->rowCount(), 0);
    // A new file asks nothing.
    MessageBox::clearShown();
    FileDialog::setNextFileName(path("另一个库.edb"));
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    click("新建数据库按钮");
    EXPECT_TRUE(MessageBox::shown().empty());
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
    // On its name: the row runs on past the list's visible width (patient id and path).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(last).center().y()));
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

// At the form's size every column of the result list is in view, with or without a vertical
// scroll bar; nothing is reached only by scrolling sideways.
TEST_F(RecordsGuiTest, SearchResultColumnsAllInView) {
    {
        records::RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        for (int i = 0; i < 40; ++i) records::fileExamination(*s.exam(), patient("欧阳明" + std::to_string(i), 2, at(2025, 12, 28)));
    }
    logIn();
    auto* list = ui->search().results();
    for (const char* keyword : {"张三", "陈静"}) {
        SCOPED_TRACE(keyword);
        named<QLineEdit>("关键字编辑框")->setText(QString::fromUtf8(keyword));
        click("搜索按钮");
        QTest::qWait(10);
        ASSERT_GT(list->topLevelItemCount(), 0);
        const int width = list->viewport()->width();
        QHeaderView* header = list->header();
        // Name, sex, date and number stand whole in the visible width; the path follows them.
        for (int c : {0, 1, 4, 3}) {
            SCOPED_TRACE(c);
            EXPECT_FALSE(header->isSectionHidden(c));
            EXPECT_GE(header->sectionViewportPosition(c), 0);
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), width);
            const int caption = header->fontMetrics().horizontalAdvance(list->headerItem()->text(c));
            EXPECT_GE(header->sectionSize(c), caption + 8);
        }
        QTreeWidgetItem* last = list->topLevelItem(list->topLevelItemCount() - 1);
        EXPECT_GE(header->sectionSize(3), list->fontMetrics().horizontalAdvance(last->text(3)) + 6);
        EXPECT_GE(header->sectionSize(4), list->fontMetrics().horizontalAdvance(last->text(4)) + 6);
        EXPECT_GE(header->sectionSize(2), list->fontMetrics().horizontalAdvance(last->text(2)));  // the whole path
        EXPECT_EQ(last->toolTip(2), last->text(2));
    }
}

TEST_F(RecordsGuiTest, LoginBuildsTheSearchIndexOfAnEarlierBuildsDatabaseUnderTheUpgradeNotice) {
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, records::dropSearchIndexSql().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    open();
    // Runs inside the build, which lets the window repaint: the notice is up, no question is asked.
    bool noticeShown = false;
    QTimer::singleShot(0, [&] { noticeShown = named("升级数据库标签")->isVisible() && named("升级提醒图片框")->isVisible(); });
    click("确定登录按钮");
    ASSERT_TRUE(state.loggedIn);
    EXPECT_TRUE(noticeShown);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(named("升级数据库标签")->isVisible());
    auto* db = window->store().exam();
    ASSERT_TRUE(db->hasSearchIndex());
    EXPECT_EQ(records::checkSearchIndex(db->table()), "");
    named<QLineEdit>("关键字编辑框")->setText("所见王五");
    click("搜索按钮");
    EXPECT_TRUE(db->lastSearchFromIndex());
    ASSERT_EQ(ui->search().results()->topLevelItemCount(), 1);
    EXPECT_EQ(ui->search().results()->topLevelItem(0)->text(2), "2024年\\3月\\10—王五");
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
    // the documents folder with the offered name, there being no remembered folder yet
    EXPECT_EQ(FileDialog::requests()[0].directory, path("超声检查数据库.edb"));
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
    RecordsUi* records = ws.controllers().records;
    ASSERT_NE(records, nullptr);
    QTest::mouseClick(test::findNamed<QPushButton>(w, "确定登录按钮"), Qt::LeftButton);
    ASSERT_TRUE(ws.state().loggedIn);
    EXPECT_EQ(records->tree().model().itemCount(), 10);
    ASSERT_TRUE(QMetaObject::invokeMethod(records, "showLastRow", Qt::DirectConnection));
    EXPECT_EQ(test::findNamed<QLineEdit>(w, "姓名记录编辑框")->text(), "钱七");
    EXPECT_EQ(ws.state().shownRecordNumber, 10);
    ws.shutdown();
}

}  // namespace
}  // namespace usws::test
