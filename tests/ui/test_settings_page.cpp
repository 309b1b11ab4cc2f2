#include <signal.h>
#include <sys/resource.h>

// The 设置 page: every operation, its messages and what it writes to set.dll and the window.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "TestSupport.h"
#include "app/ExamWorkstation.h"
#include "common/Text.h"
#include "settings/IniFile.h"
#include "settings/Password.h"
#include "ui/logo/LogoWindow.h"
#include "ui/MainWindow.h"

namespace usws::test {
namespace {

class SettingsPageTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* d : {"run", "desktop", "docs", "tmp"}) QDir().mkpath(QString::fromStdString(path(d)));
    }
    void TearDown() override {
        if (auto* logoWindow = logo::LogoWindow::current()) delete logoWindow;
        ws_.reset();
        TempDirTest::TearDown();
    }
    MainWindow& start(const std::string& setDllUtf8 = {}) {
        if (!setDllUtf8.empty()) writeFile(setDll(), toGb18030(setDllUtf8));
        StartOptions o;
        o.programPath = path("run") + "/usws";
        o.runDirectory = path("run");
        o.desktopDirectory = path("desktop");
        o.documentsDirectory = path("docs");
        o.tempDirectory = path("tmp");
        o.registerHotkey = false;
        o.showWindow = false;
        ws_ = std::make_unique<ExamWorkstation>(o);
        EXPECT_EQ(ws_->start(), ExamWorkstation::StartResult::Started);
        resetSeams();  // messages are recorded, not shown
        // The diagnosis form's doctor boxes are built by the form's own code; where that has not
        // landed in this build, plain boxes filled as start-up fills them stand in.
        MainWindow& w = *ws_->window();
        for (const char* name : {"检查医师组合框", "送检医师组合框"}) {
            if (test::findNamed<QComboBox>(w, name)) continue;
            auto* c = new QComboBox(w.page(MainWindow::DiagnosisPageIndex));
            c->setObjectName(QString::fromUtf8(name));
            c->setEditable(true);
            if (std::string(name) == "检查医师组合框")
                for (const auto& e : state().examiners) c->addItem(QString::fromStdString(e));
        }
        return w;
    }
    std::string setDll() const { return path("run") + "/set.dll"; }
    std::string value(const char* section, const std::string& key) {
        return ini::readValue(setDll(), section, key, "(none)");
    }
    template <class T>
    T* find(const char* name) {
        T* w = test::findNamed<T>(ws_->window(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    AppState& state() { return ws_->state(); }
    QStringList items(const char* combo) {
        QStringList out;
        auto* c = find<QComboBox>(combo);
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }
    void setText(const char* combo, const char* text) { find<QComboBox>(combo)->setEditText(QString::fromUtf8(text)); }
    void choose(const char* combo, int index) {
        auto* c = find<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    void press(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // The one message shown since the last call, as text / title / icon.
    void expectMessage(const char* text, const char* title, MsgIcon icon) {
        ASSERT_EQ(MessageBox::shown().size(), 1u) << text;
        EXPECT_EQ(MessageBox::shown()[0].text, text);
        EXPECT_EQ(MessageBox::shown()[0].title, title);
        EXPECT_EQ(MessageBox::shown()[0].icon, icon);
        EXPECT_FALSE(MessageBox::shown()[0].question);
        MessageBox::clearShown();
    }
    void expectNoMessage() { EXPECT_TRUE(MessageBox::shown().empty()); }

    std::unique_ptr<ExamWorkstation> ws_;
};

const QStringList& none() {
    static const QStringList empty;
    return empty;
}

TEST_F(SettingsPageTest, ExaminingDoctorsAddedAndDeleted) {
    start("[jcys]\r\njcysxm=王医生§\r\n");
    const auto examinerBoxes = {"检查医师组合框", "检查医师设置组合框"};

    setText("检查医师设置组合框", " ");
    press("检查医师增删按钮");
    expectMessage("请指定具体名单再操作。", "提示", MsgIcon::None);

    // Two additions in one run both stay in the file.
    for (const char* name : {"李 医生", "张医生"}) {
        setText("检查医师设置组合框", name);
        press("检查医师增删按钮");
        expectMessage("此名单已加入检查医师列表中。", "操作成功", MsgIcon::Information);
    }
    EXPECT_EQ(value("jcys", "jcysxm"), "王医生§李医生§张医生§");
    EXPECT_EQ(state().examinerText, "王医生§李医生§张医生§");
    for (const char* c : examinerBoxes)
        EXPECT_EQ(items(c), QStringList({"王医生", "李医生", "张医生"})) << c;

    setText("检查医师设置组合框", "张医生");
    press("检查医师增删按钮");
    expectMessage("此名单于已存在于列表中，无需添加。", "提示", MsgIcon::None);

    choose("名单增删组合框", 1);
    setText("检查医师设置组合框", "李医生");
    press("检查医师增删按钮");
    expectMessage("此名单已从列表中删除。", "操作成功", MsgIcon::Information);
    EXPECT_EQ(value("jcys", "jcysxm"), "王医生§张医生§");
    EXPECT_EQ(state().examiners, (std::vector<std::string>{"王医生", "张医生"}));
    for (const char* c : examinerBoxes) EXPECT_EQ(items(c), QStringList({"王医生", "张医生"})) << c;

    setText("检查医师设置组合框", "李医生");
    press("检查医师增删按钮");
    expectMessage("此名单并不在列表中，无需删除。", "提示", MsgIcon::None);

    // No operation chosen: nothing at all.
    find<QComboBox>("名单增删组合框")->setCurrentIndex(-1);
    setText("检查医师设置组合框", "张医生");
    press("检查医师增删按钮");
    expectNoMessage();
    EXPECT_EQ(value("jcys", "jcysxm"), "王医生§张医生§");
}

TEST_F(SettingsPageTest, AddingToAHandEditedListKeepsNamesApart) {
    // A stored list whose last name lacks its "§": the new name must not be glued onto it.
    start("[jcys]\r\njcysxm=王医生\r\n");
    setText("检查医师设置组合框", "李医生");
    press("检查医师增删按钮");
    EXPECT_EQ(splitList(value("jcys", "jcysxm")), (std::vector<std::string>{"王医生", "李医生"}));
    MessageBox::clearShown();

    setText("检查医师设置组合框", "赵§钱");
    press("检查医师增删按钮");
    expectMessage("姓名中不能含有“§”，请修改后再添加。", "提示", MsgIcon::None);
    EXPECT_EQ(splitList(value("jcys", "jcysxm")).size(), 2u);
}

TEST_F(SettingsPageTest, PasswordChange) {
    start("[jcys]\r\ndlmm=" + password::hash("abc") + "\r\n");
    auto fill = [&](const char* o, const char* n, const char* c) {
        find<QLineEdit>("原密码编辑框")->setText(QString::fromUtf8(o));
        find<QLineEdit>("新密码编辑框")->setText(QString::fromUtf8(n));
        find<QLineEdit>("新确认编辑框")->setText(QString::fromUtf8(c));
    };
    const std::string before = value("jcys", "dlmm");

    fill("abd", "new1", "new1");
    press("修改密码按钮");
    expectMessage("原密码不正确，请重新输入。", "提示", MsgIcon::Information);
    EXPECT_EQ(value("jcys", "dlmm"), before);
    EXPECT_TRUE(find<QLineEdit>("原密码编辑框")->text().isEmpty());
    EXPECT_EQ(find<QLineEdit>("新密码编辑框")->text(), QStringLiteral("new1"));
    EXPECT_EQ(find<QLineEdit>("新确认编辑框")->text(), QStringLiteral("new1"));

    fill("abc", "new1", "new2");
    press("修改密码按钮");
    expectMessage("新密码与确认码不一致，请重新填写。", "提示", MsgIcon::Information);
    EXPECT_EQ(value("jcys", "dlmm"), before);
    EXPECT_EQ(find<QLineEdit>("原密码编辑框")->text(), QStringLiteral("abc"));
    EXPECT_TRUE(find<QLineEdit>("新密码编辑框")->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("新确认编辑框")->text().isEmpty());

    // Full-width characters and spaces are normalised before comparing and storing.
    fill("ａｂｃ", "new 1", "ｎｅｗ１");
    press("修改密码按钮");
    expectMessage("修改密码成功", "提示", MsgIcon::None);
    const std::string stored = value("jcys", "dlmm");
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_EQ(stored.find("new1"), std::string::npos);
    EXPECT_TRUE(password::verify("new1", stored));
    EXPECT_EQ(state().heldPassword, "new1");
    for (const char* box : {"原密码编辑框", "新密码编辑框", "新确认编辑框"})
        EXPECT_TRUE(find<QLineEdit>(box)->text().isEmpty()) << box;

    // An empty new password means no password.
    fill("new1", "", "");
    press("修改密码按钮");
    expectMessage("修改密码成功", "提示", MsgIcon::None);
    EXPECT_EQ(value("jcys", "dlmm"), "");
    EXPECT_EQ(state().heldPassword, "");
}

// set.dll cannot be written (the disk is full: a file size limit makes every write fail): the page says
// so, never "成功", and the password in force stays the old one.
TEST_F(SettingsPageTest, AFailedSettingsWriteIsSaidAndNeverCalledASuccess) {
    start("[jcys]\r\ndlmm=" + password::hash("abc") + "\r\n");
    const std::string before = readFile(setDll());
    const std::string failed = "无法写入设置文件" + setDll() + "（磁盘已满或没有写入权限），此项设置未保存。";
    struct DiskFull {
        rlimit old{};
        void (*oldHandler)(int);
        DiskFull() : oldHandler(::signal(SIGXFSZ, SIG_IGN)) {
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit tiny{16, old.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &tiny);
        }
        ~DiskFull() {
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
        }
    };
    {
        DiskFull full;
        find<QLineEdit>("原密码编辑框")->setText("abc");
        find<QLineEdit>("新密码编辑框")->setText("x9");
        find<QLineEdit>("新确认编辑框")->setText("x9");
        press("修改密码按钮");
        expectMessage(failed.c_str(), "提示", MsgIcon::Information);

        setText("送检科室设置组合框", "磁共振室");
        press("送检科室操作按钮");
        expectMessage(failed.c_str(), "提示", MsgIcon::Information);

        find<QLineEdit>("报告单标题编辑框")->setText("某某医院超声报告");
        press("报告单标题按钮");
        expectMessage(failed.c_str(), "提示", MsgIcon::Information);
    }
    EXPECT_EQ(readFile(setDll()), before);
    EXPECT_NE(state().heldPassword, "x9");
}

TEST_F(SettingsPageTest, PasswordInTheOldFormIsAcceptedAndReplacedByAHash) {
    start("[jcys]\r\ndlmm=" + password::encodeSubstitution("pw12") + "\r\n");
    find<QLineEdit>("原密码编辑框")->setText("pw12");
    find<QLineEdit>("新密码编辑框")->setText("x9");
    find<QLineEdit>("新确认编辑框")->setText("x9");
    press("修改密码按钮");
    expectMessage("修改密码成功", "提示", MsgIcon::None);
    EXPECT_TRUE(password::isHash(value("jcys", "dlmm")));
}

TEST_F(SettingsPageTest, DepartmentsKeptInStepInAllFourBoxes) {
    start("[sjks]\r\n内科=刘医生§\r\n");
    const QString all = QStringLiteral("所有科");
    ASSERT_EQ(find<QComboBox>("导出科组合框")->itemText(0), all);

    setText("送检科室设置组合框", "外 科");
    press("送检科室操作按钮");
    expectMessage("此科室已加入送检科室列表中。", "操作成功", MsgIcon::Information);
    EXPECT_EQ(value("sjks", "外科"), "");
    EXPECT_EQ(state().departments, (std::vector<std::string>{"内科", "外科"}));
    for (const char* c : {"送检科室组合框", "送检科室设置组合框", "送检医师所在科组合框"})
        EXPECT_EQ(items(c), QStringList({"内科", "外科"})) << c;
    EXPECT_EQ(items("导出科组合框"), QStringList({all, "内科", "外科"}));

    press("送检科室操作按钮");
    expectMessage("此科室已存在于送检科室列表中，无需添加。", "提示", MsgIcon::None);

    choose("送检科室操作组合框", 1);
    setText("送检科室设置组合框", "内科");
    press("送检科室操作按钮");
    expectMessage("此科室已从送检科室列表中删除。", "操作成功", MsgIcon::Information);
    EXPECT_EQ(value("sjks", "内科"), "(none)");
    EXPECT_EQ(ini::listKeys(setDll(), "sjks"), (std::vector<std::string>{"外科"}));
    for (const char* c : {"送检科室组合框", "送检科室设置组合框", "送检医师所在科组合框"})
        EXPECT_EQ(items(c), QStringList({"外科"})) << c;
    EXPECT_EQ(items("导出科组合框"), QStringList({all, "外科"}));

    setText("送检科室设置组合框", "内科");
    press("送检科室操作按钮");
    expectMessage("此科室不在送检科室列表中，无需删除。", "提示", MsgIcon::None);

    setText("送检科室设置组合框", "");
    press("送检科室操作按钮");
    expectNoMessage();
}

TEST_F(SettingsPageTest, DepartmentNamesThatWouldBreakTheFileAreRefused) {
    start();
    for (const char* bad : {"内科=1", "[急诊]", "儿§科", ";五官科"}) {
        SCOPED_TRACE(bad);
        setText("送检科室设置组合框", bad);
        press("送检科室操作按钮");
        expectMessage("科室名称中不能含有“=”或“§”，也不能以“[”或“;”开头，请修改后再添加。", "提示", MsgIcon::None);
    }
    EXPECT_TRUE(state().departments.empty());
    EXPECT_TRUE(ini::listKeys(setDll(), "sjks").empty());
    EXPECT_EQ(items("送检科室设置组合框"), none());
}

TEST_F(SettingsPageTest, ReferringDoctorsOfADepartment) {
    start("[sjks]\r\n内科=刘医生§§陈医生§\r\n外科=\r\n");
    // The form shows 外科.
    find<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("外科"));

    choose("送检医师所在科组合框", 0);  // 内科
    EXPECT_EQ(items("送检医师设置组合框"), QStringList({"刘医生", "陈医生"}));
    EXPECT_EQ(find<QComboBox>("送检医师设置组合框")->currentIndex(), -1);

    setText("送检医师设置组合框", "");
    press("送检医师操作按钮");
    expectMessage("请选择或填写医师姓名。", "提示", MsgIcon::None);

    const QStringList formDoctorsBefore = items("送检医师组合框");
    setText("送检医师设置组合框", "孙 医生");
    press("送检医师操作按钮");
    expectMessage("此名单已添加到当前科室中。", "操作成功", MsgIcon::Information);
    EXPECT_EQ(value("sjks", "内科"), "刘医生§§陈医生§孙医生§");
    EXPECT_EQ(items("送检医师设置组合框"), QStringList({"刘医生", "陈医生", "孙医生"}));
    EXPECT_EQ(items("送检医师组合框"), formDoctorsBefore) << "the form shows another department";

    // Adding a name that is there, or deleting one that is not: nothing.
    press("送检医师操作按钮");
    expectNoMessage();
    choose("送检医师操作组合框", 1);
    setText("送检医师设置组合框", "周医生");
    press("送检医师操作按钮");
    expectNoMessage();

    // Deleting with the form on the same department: both lists lose the name.
    find<QComboBox>("送检科室组合框")->setEditText(QStringLiteral("内科"));
    auto* formDoctors = find<QComboBox>("送检医师组合框");
    formDoctors->clear();
    formDoctors->addItems({"刘医生", "陈医生", "孙医生"});
    setText("送检医师设置组合框", "陈医生");
    press("送检医师操作按钮");
    expectMessage("此名单已从当前科室中删除。", "操作成功", MsgIcon::Information);
    EXPECT_EQ(value("sjks", "内科"), "刘医生§§孙医生§");
    EXPECT_EQ(items("送检医师设置组合框"), QStringList({"刘医生", "孙医生"}));
    EXPECT_EQ(items("送检医师组合框"), QStringList({"刘医生", "孙医生"}));

    // Adding while the form shows that department adds to its list too.
    choose("送检医师操作组合框", 0);
    setText("送检医师设置组合框", "吴医生");
    press("送检医师操作按钮");
    MessageBox::clearShown();
    EXPECT_EQ(items("送检医师组合框"), QStringList({"刘医生", "孙医生", "吴医生"}));
}

TEST_F(SettingsPageTest, ReferringDoctorNeedsADepartment) {
    start();
    setText("送检医师设置组合框", "刘医生");
    press("送检医师操作按钮");
    expectMessage("请选择一个科室。", "提示", MsgIcon::None);
}

TEST_F(SettingsPageTest, ReportTitle) {
    start();
    auto* edit = find<QLineEdit>("报告单标题编辑框");
    edit->setText(QStringLiteral("某某 医院超声影像报告单"));
    press("报告单标题按钮");
    expectMessage("报告单标题设置成功", "提示", MsgIcon::None);
    EXPECT_EQ(value("set", "bgdbt"), "某某医院超声影像报告单");
    EXPECT_EQ(state().reportTitle, "某某医院超声影像报告单");

    edit->setText(QStringLiteral(" 　"));
    press("报告单标题按钮");
    expectMessage("报告单标题：超声影像报告单 ", "提示", MsgIcon::None);
    EXPECT_EQ(value("set", "bgdbt"), "");
    EXPECT_EQ(state().reportTitle, "超声影像报告单");
}

TEST_F(SettingsPageTest, ReportTypeAndFontSize) {
    start();
    choose("报告类型组合框", 1);
    EXPECT_EQ(value("set", "bgdlx"), "1");
    EXPECT_FALSE(state().colourReport);
    choose("报告类型组合框", 0);
    EXPECT_EQ(value("set", "bgdlx"), "");
    EXPECT_TRUE(state().colourReport);

    const int sizes[] = {9, 10, 11, 12};
    for (int i = 0; i < 4; ++i) {
        choose("字体大小组合框", i);
        EXPECT_EQ(state().inputFontSize, sizes[i]);
        EXPECT_EQ(value("set", "ztdx"), std::to_string(sizes[i]));
        for (const char* box : {"超声所见编辑框", "超声提示编辑框", "备注编辑框"})
            EXPECT_EQ(find<QPlainTextEdit>(box)->font().pointSize(), sizes[i]) << box;
    }
    expectNoMessage();
}

TEST_F(SettingsPageTest, TemplateButtonCheckBox) {
    start();
    auto* box = find<QCheckBox>("显示个人模板按钮选择框");
    auto* button = find<QWidget>("个人模板按钮");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(value("set", "xsanniu"), "显示");
    EXPECT_EQ(state().templateButtonMode, "显示");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(value("set", "xsanniu"), "默认");
    EXPECT_EQ(state().templateButtonMode, "默认");
}

TEST_F(SettingsPageTest, LogoCheckBox) {
    start("[BZTP]\r\nbztp=不显\r\nmctp=默认\r\n");
    auto* box = find<QCheckBox>("显示标志选择框");
    EXPECT_FALSE(box->isChecked());

    // Checking it opens the window, which switches the logo back on.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_NE(logo::LogoWindow::current(), nullptr);
    EXPECT_EQ(value("BZTP", "bztp"), "默认");
    EXPECT_EQ(state().logoMode, "默认");
    logo::LogoWindow::current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box->isChecked());

    // Unchecking: no logo.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(value("BZTP", "bztp"), "不显");
    EXPECT_EQ(state().logoMode, "不显");
    EXPECT_EQ(logo::LogoWindow::current(), nullptr);

    // The right button opens the window in either state, without toggling the box.
    QTest::mousePress(box, Qt::RightButton);
    ASSERT_NE(logo::LogoWindow::current(), nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(value("BZTP", "bztp"), "默认");
}

}  // namespace
}  // namespace usws::test
