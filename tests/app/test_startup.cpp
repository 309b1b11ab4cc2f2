#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "app/ExamWorkstation.h"
#include "common/AtomicFile.h"
#include "common/Text.h"
#include "settings/IniFile.h"
#include "support/WorkstationFixture.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"
#include "ui/login/LoginPage.h"

using namespace usws;

namespace {

// Several workstations may run in one test (single instance, restarts), so each is its own object.
class StartupTest : public test::WorkstationTest {
protected:
    void writeSettings(const std::string& utf8) { test::writeFile(setDll(), toGb18030(utf8)); }
    std::unique_ptr<ExamWorkstation> started() {
        auto ws = std::make_unique<ExamWorkstation>(options());
        EXPECT_EQ(ws->start(), ExamWorkstation::StartResult::Started);
        return ws;
    }
    template <class T>
    static T* find(ExamWorkstation& ws, const char* name) {
        T* w = test::findNamed<T>(ws.window(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static bool shown(ExamWorkstation& ws, const char* name) {
        return !find<QWidget>(ws, name)->isHidden();
    }
};

TEST_F(StartupTest, FreshStartShowsTheLoginPageForAFirstUse) {
    auto ws = started();
    MainWindow* w = ws->window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("澄影超声工作站 V3.1"));
    EXPECT_EQ(w->height(), 687);
    QTabWidget* tabs = w->pages();
    EXPECT_EQ(tabs->objectName(), QStringLiteral("高级选择夹1"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    const char* captions[] = {"登录", "诊断", "记录", "设置", "知识", "帮助"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(captions[i]));
        EXPECT_EQ(tabs->isTabVisible(i), i == 0 || i == 5) << i;
    }
    auto* pw = find<QLineEdit>(*ws, "登陆码编辑框");
    EXPECT_EQ(pw->text(), QStringLiteral("尚未设密码可直接登录"));
    EXPECT_EQ(pw->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(shown(*ws, "首次标签"));
    for (const char* n : {"数据库标签", "数据库编辑框", "新建数据库按钮", "浏览数据库按钮"}) EXPECT_TRUE(shown(*ws, n)) << n;
    EXPECT_EQ(find<QLineEdit>(*ws, "数据库编辑框")->text(), QStringLiteral("数据库未指定"));
    EXPECT_FALSE(shown(*ws, "升级数据库标签"));
    // The default template file is written; set.dll is not (nothing was clamped).
    EXPECT_EQ(test::readFile(path("run") + "/个人模板.txt").size(), 742u);
    EXPECT_FALSE(fileExists(setDll()));
    EXPECT_EQ(ws->state().reportTitle, "XX医院超声影像报告单");
    EXPECT_TRUE(ws->state().colourReport);
    EXPECT_EQ(ws->state().inputFontSize, 10);
}

// What a started window shows and holds, to compare two starts: every named widget with its
// kind, parent, visibility, geometry and text, the page tabs, and the settings the start read.
QStringList pictureOf(ExamWorkstation& ws) {
    MainWindow* w = ws.window();
    QStringList out;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Qt's own parts (the tab bar's scroll buttons, hidden here) are left out.
        const QWidget* parent = c->parentWidget();
        if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")) ||
            (parent && parent->objectName().startsWith(QLatin1String("qt_"))))
            continue;
        QString text;
        if (auto* e = qobject_cast<QLineEdit*>(c)) text = e->text() + QString::number(e->echoMode());
        if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
        if (auto* b = qobject_cast<QComboBox*>(c)) {
            text = QString::number(b->currentIndex());
            for (int i = 0; i < b->count(); ++i) text += QLatin1Char('|') + b->itemText(i);
        }
        if (auto* b = qobject_cast<QCheckBox*>(c)) text = QString::number(b->isChecked());
        const QRect g = c->geometry();
        out << QStringLiteral("%1 %2 in %3 %4 %5,%6 %7x%8 %9")
                   .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()),
                        c->parentWidget() ? c->parentWidget()->objectName() : QString())
                   .arg(c->isHidden())
                   .arg(g.x())
                   .arg(g.y())
                   .arg(g.width())
                   .arg(g.height())
                   .arg(text);
    }
    out.sort();
    QTabWidget* tabs = w->pages();
    for (int i = 0; i < tabs->count(); ++i)
        out << QStringLiteral("tab %1 %2 %3").arg(tabs->tabText(i)).arg(tabs->isTabVisible(i)).arg(tabs->widget(i)->objectName());
    const AppState& st = ws.state();
    out << QStringLiteral("state %1 %2 %3 %4").arg(st.departments.size()).arg(st.examiners.size()).arg(st.inputFontSize).arg(qs(st.reportTitle));
    return out;
}

// A shown window paints its login page before the work pages and the controllers are made; once
// the rest has followed, the window is the one a start all at once makes.
TEST_F(StartupTest, AShownWindowPaintsTheLoginPageFirstAndEndsAsAWholeStart) {
    writeSettings(
        "[set]\r\nztdx=12\r\nbgdbt=某某医院超声影像报告单\r\n"
        "[jcys]\r\njcysxm=张医生§§李医生§\r\n"
        "[sjks]\r\n内科=王医生§\r\n外科=\r\n");
    StartOptions shownOptions = options();
    shownOptions.showWindow = true;
    QStringList loginFirst;
    {
        ExamWorkstation ws(shownOptions);
        int painted = 0;
        QObject::connect(&ws, &ExamWorkstation::firstPainted, [&] {
            ++painted;
            EXPECT_FALSE(ws.startFinished());  // the rest comes after the paint
        });
        ASSERT_EQ(ws.start(), ExamWorkstation::StartResult::Started);
        // Before the first paint: the login page as it will stay, nothing else yet.
        EXPECT_FALSE(ws.startFinished());
        EXPECT_FALSE(ws.window()->workPagesBuilt());
        EXPECT_EQ(ws.controllers().records, nullptr);
        EXPECT_FALSE(fileExists(path("run") + "/临时库.edb"));
        EXPECT_TRUE(shown(ws, "首次标签"));
        EXPECT_EQ(find<QLineEdit>(ws, "登陆码编辑框")->text(), QStringLiteral("尚未设密码可直接登录"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ws.startFinished(); }, 10000));
        EXPECT_EQ(painted, 1);
        EXPECT_TRUE(ws.window()->workPagesBuilt());
        EXPECT_NE(ws.controllers().records, nullptr);
        EXPECT_TRUE(fileExists(path("run") + "/临时库.edb"));
        EXPECT_EQ(test::readFile(path("run") + "/个人模板.txt").size(), 742u);
        EXPECT_TRUE(fileExists(path("desktop") + "/澄影超声工作站.desktop"));
        loginFirst = pictureOf(ws);
    }
    auto whole = started();
    EXPECT_TRUE(whole->startFinished());
    whole->window()->show();  // laid out as the shown one
    QCoreApplication::processEvents();
    const QStringList all = pictureOf(*whole);
    EXPECT_GT(all.size(), 300);  // the work pages' controls are in it
    for (const QString& line : all) EXPECT_TRUE(loginFirst.contains(line)) << "only in a whole start: " << ss(line);
    for (const QString& line : loginFirst) EXPECT_TRUE(all.contains(line)) << "only in a login-first start: " << ss(line);
}

// The first activation is held while what acts on it is not attached yet, and announced once.
TEST_F(StartupTest, AHeldFirstActivationIsAnnouncedOnceOnRelease) {
    AppState st;
    MainWindow w(st, nullptr, MainWindow::Build::LoginFirst);
    int announced = 0;
    QObject::connect(&w, &MainWindow::firstActivated, [&] { ++announced; });
    w.holdFirstActivation();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &activate);
    EXPECT_EQ(announced, 0);
    w.releaseFirstActivation();
    EXPECT_EQ(announced, 1);
    QCoreApplication::sendEvent(&w, &activate);
    w.releaseFirstActivation();
    EXPECT_EQ(announced, 1);
    // Not held: at once.
    MainWindow whole(st);
    int direct = 0;
    QObject::connect(&whole, &MainWindow::firstActivated, [&] { ++direct; });
    QCoreApplication::sendEvent(&whole, &activate);
    EXPECT_EQ(direct, 1);
}

TEST_F(StartupTest, SettingsReachStateAndControls) {
    writeSettings(
        "[set]\r\nztdx=12\r\nbgdbt=某某医院超声影像报告单\r\nbgdzz=1\r\nbgdlx=0\r\nxsanniu=显示\r\ncjfs=1\r\n"
        "[jcys]\r\njcysxm=张医生§§李医生§\r\ndlmm=$argon2id$v=19$m=65536,t=2,p=1$x$y\r\n"
        "[sjk]\r\nsjkdz=/data/超声库\r\n"
        "[sjks]\r\n内科=王医生§\r\n外科=\r\n"
        "[dz]\r\ndzh=1\r\n"
        "[BZTP]\r\nbztp=不显\r\n");
    auto ws = started();
    const AppState& st = ws->state();
    EXPECT_EQ(st.inputFontSize, 12);
    EXPECT_EQ(find<QPlainTextEdit>(*ws, "备注编辑框")->font().pointSize(), 12);
    EXPECT_EQ(find<QComboBox>(*ws, "字体大小组合框")->currentIndex(), 3);
    EXPECT_EQ(st.reportTitle, "某某医院超声影像报告单");
    EXPECT_EQ(find<QLineEdit>(*ws, "报告单标题编辑框")->text(), QStringLiteral("某某医院超声影像报告单"));
    EXPECT_EQ(st.paperSize, PaperSize::PaperA4);
    EXPECT_EQ(find<QComboBox>(*ws, "报告单纸张组合框")->currentIndex(), 1);
    EXPECT_FALSE(st.colourReport);  // any non-empty "bgdlx" means a B-mode report
    EXPECT_EQ(find<QComboBox>(*ws, "报告类型组合框")->currentIndex(), 1);
    EXPECT_EQ(st.captureMethod, CaptureMethod::VideoBox);
    EXPECT_EQ(st.templateButtonMode, "显示");
    EXPECT_TRUE(find<QCheckBox>(*ws, "显示个人模板按钮选择框")->isChecked());
    EXPECT_TRUE(shown(*ws, "个人模板按钮"));
    EXPECT_EQ(st.logoMode, "不显");

    EXPECT_EQ(st.examiners, (std::vector<std::string>{"张医生", "", "李医生"}));
    EXPECT_EQ(find<QComboBox>(*ws, "检查医师组合框")->count(), 3);
    EXPECT_EQ(st.departments, (std::vector<std::string>{"内科", "外科"}));
    for (const char* c : {"送检科室组合框", "送检科室设置组合框", "送检医师所在科组合框"})
        EXPECT_EQ(find<QComboBox>(*ws, c)->count(), 2) << c;
    auto* exportDept = find<QComboBox>(*ws, "导出科组合框");
    ASSERT_EQ(exportDept->count(), 3);
    EXPECT_EQ(exportDept->itemText(0), QStringLiteral("所有科"));
    EXPECT_EQ(exportDept->currentIndex(), 0);
    // Nothing is chosen for the physician: the form starts without a department or doctor.
    for (const char* c : {"送检科室组合框", "检查医师组合框", "送检科室设置组合框", "检查医师设置组合框"}) {
        EXPECT_EQ(find<QComboBox>(*ws, c)->currentIndex(), -1) << c;
        EXPECT_TRUE(find<QComboBox>(*ws, c)->currentText().isEmpty()) << c;
    }

    // A stored password masks the box and hides the database row.
    EXPECT_EQ(find<QLineEdit>(*ws, "登陆码编辑框")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(shown(*ws, "新建数据库按钮"));
    EXPECT_FALSE(shown(*ws, "首次标签"));
    EXPECT_EQ(find<QLineEdit>(*ws, "数据库编辑框")->text(), QStringLiteral("/data/超声库.edb"));

    EXPECT_EQ(find<QLabel>(*ws, "地址标签")->text(), QStringLiteral("住院号"));
    EXPECT_EQ(find<QWidget>(*ws, "地址编辑框")->x(), 292);
    EXPECT_EQ(find<QWidget>(*ws, "送检科室组合框")->x(), 414);
    EXPECT_EQ(find<QWidget>(*ws, "送检科室组合框")->width(), 72);
}

TEST_F(StartupTest, OddValuesFollowTheReadingRules) {
    struct Case {
        const char* settings;
        int font;
        int fontCombo;  // -1: left as it was
        const char* dbShown;
    } cases[] = {
        {"[set]\r\nztdx=13\r\n[sjk]\r\nsjkdz=/a/b.EDB\r\n", 13, -2, "/a/b.EDB"},
        {"[set]\r\nztdx=abc\r\n[sjk]\r\nsjkdz=/a/b\r\n", 10, 1, "/a/b.edb"},
        {"[set]\r\nztdx=0\r\n[sjk]\r\nsjkdz=/a/x.edb.bak\r\n", 10, 1, "/a/x.edb.bak"},
    };
    for (const auto& c : cases) {
        writeSettings(c.settings);
        auto ws = started();
        EXPECT_EQ(ws->state().inputFontSize, c.font) << c.settings;
        EXPECT_EQ(find<QPlainTextEdit>(*ws, "超声所见编辑框")->font().pointSize(), c.font);
        auto* combo = find<QComboBox>(*ws, "字体大小组合框");
        if (c.fontCombo >= 0) EXPECT_EQ(combo->currentIndex(), c.fontCombo);
        else EXPECT_EQ(combo->currentIndex(), 0);  // the combo keeps what it had
        EXPECT_EQ(find<QLineEdit>(*ws, "数据库编辑框")->text(), QString::fromUtf8(c.dbShown));
    }
}

TEST_F(StartupTest, CaptureRegionIsClampedAndWrittenBack) {
    writeSettings("[set]\r\njtqzb=-5\r\njtqkd=600\r\njtqdb=7\r\njtqgd=junk\r\n");
    auto ws = started();
    const auto& r = ws->state().captureRegion;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.width, 458);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.height, 0);  // not a number reads as 0 and is kept
    EXPECT_EQ(ini::readValue(setDll(), "set", "jtqzb"), "0");
    EXPECT_EQ(ini::readValue(setDll(), "set", "jtqkd"), "458");
    EXPECT_EQ(ini::readValue(setDll(), "set", "jtqdb"), "7");
    EXPECT_EQ(ini::readValue(setDll(), "set", "jtqgd"), "junk");
}

TEST_F(StartupTest, GarbageSettingsGiveDefaults) {
    std::string junk;
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 251);
    test::writeFile(setDll(), junk);
    auto ws = started();
    EXPECT_EQ(ws->state().inputFontSize, 10);
    EXPECT_TRUE(ws->state().colourReport);
    EXPECT_EQ(ws->state().paperSize, PaperSize::Paper16K);
    EXPECT_EQ(ws->state().captureRegion.width, 458);
}

TEST_F(StartupTest, OnlyOneInstanceAndAStaleMarkerNeverBlocks) {
    auto first = started();
    ExamWorkstation second(options());
    EXPECT_EQ(second.start(), ExamWorkstation::StartResult::SecondInstance);
    EXPECT_EQ(second.window(), nullptr);
    const std::string marker = second.markerPath();
    first.reset();
    EXPECT_TRUE(fileExists(marker));  // the marker stays on disk
    auto third = started();
    EXPECT_NE(third->window(), nullptr);
}

// The marker's name in a shared folder taken by something that is not this user's regular file: the
// start stops, says why, and leaves that thing exactly as it was (a symlink to a database is the
// attack: following it used to truncate the database).
TEST_F(StartupTest, AMarkerThatIsNotOursBlocksTheStartAndIsNeverTruncated) {
    const std::string marker = ExamWorkstation(options()).markerPath(), victim = path("tmp") + "/病人.edb";
    EXPECT_EQ(marker, path("tmp") + "/cyusws-" + std::to_string(::geteuid()) + ".txt");
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"symlink to a database", [&] { return ::symlink(victim.c_str(), marker.c_str()) == 0; }},
        {"dangling symlink", [&] { return ::symlink((path("tmp") + "/无").c_str(), marker.c_str()) == 0; }},
        {"named pipe", [&] { return ::mkfifo(marker.c_str(), 0600) == 0; }},
        {"folder", [&] { return ::mkdir(marker.c_str(), 0700) == 0; }},
        {"another account's marker",
         [&] {
             test::writeFile(marker, "他人");
             return root && ::chown(marker.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(victim, std::string(70000, 'D'));
        if (!c.plant()) {
            if (!root && std::string(c.what) == "another account's marker") continue;  // needs root to chown
            FAIL() << "could not plant";
        }
        ExamWorkstation ws(options());
        EXPECT_EQ(ws.start(), ExamWorkstation::StartResult::MarkerBlocked);
        EXPECT_EQ(ws.window(), nullptr);
        EXPECT_EQ(test::readFile(victim), std::string(70000, 'D'));
        EXPECT_FALSE(fileExists(path("tmp") + "/无"));
        ::unlink(marker.c_str()) == 0 || ::rmdir(marker.c_str()) == 0;
    }
    const std::string text = markerBlockedText(marker);
    EXPECT_NE(text.find(marker), std::string::npos);
    EXPECT_NE(text.find("其他账户"), std::string::npos);
}

// With a runtime folder the marker lives there, out of the shared temporary folder.
TEST_F(StartupTest, TheMarkerGoesToTheRuntimeFolderWhenThereIsOne) {
    QDir().mkpath(QString::fromStdString(path("runtime")));
    StartOptions o = options();
    o.runtimeDirectory = path("runtime");
    ExamWorkstation ws(o);
    ASSERT_EQ(ws.start(), ExamWorkstation::StartResult::Started);
    EXPECT_TRUE(fileExists(path("runtime") + "/cyusws.txt"));
    EXPECT_FALSE(fileExists(ExamWorkstation(options()).markerPath()));
    ExamWorkstation second(o);
    EXPECT_EQ(second.start(), ExamWorkstation::StartResult::SecondInstance);
}

TEST_F(StartupTest, ShutdownRemovesTheAuxiliaryTables) {
    auto ws = started();
    EXPECT_TRUE(fileExists(path("run") + "/临时库.edb"));  // the scratch table exists while running
    for (const char* f : {"排序库.edb", "排序库.edt", "临时库.edt"}) test::writeFile(path("run") + "/" + f, "x");
    ws->shutdown();
    for (const char* f : {"排序库.edb", "排序库.edt", "临时库.edb", "临时库.edt"})
        EXPECT_FALSE(fileExists(path("run") + "/" + f)) << f;
}

TEST_F(StartupTest, DesktopLauncherIsWrittenOnlyWhenNoneStartsThisProgram) {
    const std::string launcher = path("desktop") + "/澄影超声工作站.desktop";
    started().reset();
    ASSERT_TRUE(fileExists(launcher));
    EXPECT_NE(test::readFile(launcher).find("Exec=\"" + path("run") + "/usws\""), std::string::npos);

    // Another launcher of another name already starts this program: nothing new is written.
    removeFile(launcher);
    test::writeFile(path("desktop") + "/我的超声.desktop", "[Desktop Entry]\nExec=" + path("run") + "/usws\n");
    started().reset();
    EXPECT_FALSE(fileExists(launcher));

    // The program moved: the old launcher no longer matches, so ours is written anew.
    StartOptions moved = options();
    moved.programPath = path("run") + "/新位置/usws";
    ExamWorkstation ws(moved);
    ASSERT_EQ(ws.start(), ExamWorkstation::StartResult::Started);
    EXPECT_TRUE(fileExists(launcher));
}

TEST_F(StartupTest, GoingBackToLoginLocksTheWorkPagesAndClearsTheHint) {
    auto ws = started();
    MainWindow* w = ws->window();
    ws->state().loggedIn = true;
    w->unlockWorkPages();
    EXPECT_EQ(w->pages()->currentIndex(), 1);
    w->hintLine()->show(QStringLiteral("提示"));
    w->pages()->setCurrentIndex(2);
    EXPECT_TRUE(w->hintLine()->text().isEmpty());
    w->pages()->setCurrentIndex(0);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(w->pages()->isTabVisible(i)) << i;
    EXPECT_TRUE(w->pages()->isTabVisible(5));
    w->pages()->setCurrentIndex(5);
    EXPECT_EQ(w->pages()->currentIndex(), 5);
}

TEST_F(StartupTest, SettingsPageShowsThePaperWhenOpened) {
    auto ws = started();
    MainWindow* w = ws->window();
    ws->state().loggedIn = true;
    w->unlockWorkPages();
    auto* paper = find<QComboBox>(*ws, "报告单纸张组合框");
    paper->setCurrentIndex(-1);
    ws->state().paperSize = PaperSize::PaperA4;
    w->pages()->setCurrentIndex(3);
    EXPECT_EQ(paper->currentIndex(), 1);
}

// The real program: a second copy started while one runs ends at once with exit code 0.
TEST_F(StartupTest, SecondProcessExitsAtOnce) {
    const QString program = QStringLiteral(USWS_BINARY_DIR "/usws");
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "usws not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(path("tmp")));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(path("docs")));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // the marker then goes to TMPDIR
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first holds the marker lock.
    const QString marker = QString::fromStdString(path("tmp") + "/cyusws-" + std::to_string(::geteuid()) + ".txt");
    for (int i = 0; i < 100 && !QFileInfo::exists(marker); ++i) QTest::qWait(50);
    QTest::qWait(300);
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(5000);
    if (first.state() != QProcess::NotRunning) first.kill();
    first.waitForFinished(5000);
    // With the first gone, a new start runs.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_FALSE(third.waitForFinished(1500));
    third.kill();
    third.waitForFinished(5000);
}

}  // namespace

// The login page's database and account rows move when accounts are switched on or off, also after
// the window was scaled (a shown start attaches the login behaviour after its first paint): they
// land where the design puts them, scaled, not at the design's unscaled pixels.
TEST(LoginRows, MoveInDesignUnitsInAScaledWindow) {
    setUiScale(1.5);
    {
        QWidget window;
        auto* page = new LoginPage(&window);
        scaleWidgetTree(window);
        const LoginControls ui = page->controls();
        for (bool accounts : {true, false}) {
            placeAccountRow(ui, accounts);
            const int dbY = accounts ? 448 : 488;
            EXPECT_EQ(ui.database->pos(), px(QPoint(664, dbY))) << accounts;
            EXPECT_EQ(ui.browseDatabase->pos(), px(QPoint(884, dbY))) << accounts;
            EXPECT_EQ(ui.account->geometry(), px(QRect(664, 488, 172, 24))) << accounts;
        }
    }
    setUiScale(1.0);  // the other tests of this process draw unscaled
}
