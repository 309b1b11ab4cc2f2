// A working day without the mouse: Tab order in reading order, Enter in the patient line, the
// organ-box popup by keyboard, the window's shortcuts, the template window's close keys.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "report/OrganBoxesModel.h"
#include "support/WorkstationFixture.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/printing/PrintController.h"

using namespace usws;

namespace {

// The control holding the focus, or the combo box / date box whose editor holds it.
QString focusName() {
    QWidget* f = QApplication::focusWidget();
    while (f && f->objectName().isEmpty()) f = f->parentWidget();
    return f ? f->objectName() : QStringLiteral("<none>");
}

void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, k, m);
}

// The names the focus passes through from `from` until it comes back (at most 200 steps).
QStringList cycle(QWidget* from, bool backwards) {
    from->setFocus(Qt::OtherFocusReason);
    const QString start = focusName();
    QStringList seen{start};
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        const QString now = focusName();
        if (now == start) return seen;
        seen << now;
    }
    seen << QStringLiteral("<no way back>");
    return seen;
}

class Keyboard : public test::WorkstationTest {
protected:
    MainWindow& startShown() {
        MainWindow& w = start();
        resetSeams();  // messages and file dialogs are recorded, not shown
        controllers().printing->printer().setPdfOutput(path("printed%n.pdf"));
        w.unlockWorkPages();
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
};

}  // namespace

// One Tab cycle on each page, in reading order; Shift+Tab walks the same stops back.
TEST_F(Keyboard, TabCyclesEachPageInReadingOrder) {
    MainWindow& w = startShown();
    struct Case {
        int page;
        const char* first;
        QStringList stops;  // from `first` until the focus comes back to it
    };
    const Case cases[] = {
        {MainWindow::DiagnosisPageIndex, "姓名编辑框", QStringList{"姓名编辑框", "性别编辑框", "年龄编辑框", "地址编辑框", "送检科室组合框", "肝脏选择框", "胆囊选择框", "胰腺选择框", "脾脏选择框", "右肾选择框", "左肾选择框", "膀胱选择框", "前列腺选择框", "胃选择框", "阑尾选择框", "甲状腺选择框", "心脏选择框", "子宫选择框", "右附件选择框", "左附件选择框", "排卵选择框", "右乳房选择框", "左乳房选择框", "早早孕选择框", "早孕选择框", "早中孕选择框", "中晚孕选择框", "图形按钮1", "超声所见编辑框", "超声提示编辑框", "备注编辑框", "检查日期框", "送检医师组合框", "检查医师组合框", "记录备案按钮", "打印诊断报告按钮", "工作列表按钮", "历史检查按钮", "新建按钮", "启动视频按钮", "截图超级列表框", "清空不删除按钮", "清空且删除按钮", "清空选择按钮", "快速描述按钮", "快速结论按钮", "快速备注按钮", "qt_tabwidget_tabbar"}},
        {MainWindow::RecordsPageIndex, "树型框1", QStringList{"树型框1", "统计窗口按钮", "姓名记录编辑框", "性别记录编辑框", "年龄记录编辑框", "地址记录编辑框", "科室记录编辑框", "描述记录编辑框", "结论记录编辑框", "备注记录编辑框", "记录日期框", "送检医师记录编辑框", "检查医师记录编辑框", "搜姓名编辑框", "开单人编辑框", "报告人编辑框", "关键字编辑框", "清空按钮", "搜索按钮", "搜索结果超级列表框", "检查图片列表框", "导出全员按钮", "导出此人按钮", "导出科组合框", "时间段日期框1", "时间段日期框2", "打印记录报告按钮", "qt_tabwidget_tabbar"}},
        {MainWindow::SettingsPageIndex, "高级选择夹1", QStringList{"qt_tabwidget_tabbar", "检查医师设置组合框", "名单增删组合框", "检查医师增删按钮", "原密码编辑框", "新密码编辑框", "新确认编辑框", "修改密码按钮", "送检科室设置组合框", "送检科室操作组合框", "送检科室操作按钮", "送检医师所在科组合框", "送检医师设置组合框", "送检医师操作组合框", "送检医师操作按钮", "报告单标题编辑框", "报告单标题按钮", "报告类型组合框", "报告单纸张组合框", "字体大小组合框", "采集卡取图单选框", "显示个人模板按钮选择框", "显示标志选择框", "窗口比例组合框", "门诊号发号方编辑框", "住院号发号方编辑框", "发号方确定按钮", "审计起始日期框", "审计截止日期框", "审计用户组合框", "审计操作组合框", "审计查询按钮", "审计导出按钮", "审计列表", "账户列表", "本机AE编辑框", "本机站名编辑框", "备案后发送复选框", "工作列表地址编辑框", "工作列表端口框", "工作列表AE编辑框", "工作列表测试按钮", "工作列表TLS复选框", "PACS地址编辑框", "PACS端口框", "PACSAE编辑框", "PACS测试按钮", "PACSTLS复选框", "MPPS地址编辑框", "MPPS端口框", "MPPSAE编辑框", "MPPS测试按钮", "MPPSTLS复选框", "CA证书编辑框", "CA证书选择按钮", "本机证书编辑框", "本机证书选择按钮", "私钥编辑框", "私钥选择按钮", "验证服务器证书复选框", "归档确认复选框", "归档确认端口框", "DICOM日志按钮", "打印机组合框", "刷新打印机按钮", "备份文件夹编辑框", "选择备份文件夹按钮", "备份份数框", "立即备份按钮", "恢复数据库按钮", "上传科室服务器复选框", "检查室名称编辑框", "科室服务器地址编辑框", "科室服务器端口框", "科室服务器数据库编辑框", "科室服务器用户编辑框", "科室服务器根证书编辑框", "科室服务器客户端证书编辑框", "科室服务器私钥编辑框", "科室服务器测试按钮"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        w.pages()->setCurrentIndex(c.page);
        QWidget* first = test::findNamed<QWidget>(&w, c.first);
        ASSERT_NE(first, nullptr);
        if (auto* tabs = qobject_cast<QTabWidget*>(first)) first = tabs->tabBar();
        const QStringList forward = cycle(first, false);
        EXPECT_EQ(forward, c.stops) << forward.join(QLatin1Char(' ')).toStdString();  // each stop once
        QStringList back = cycle(first, true);
        std::reverse(back.begin() + 1, back.end());
        EXPECT_EQ(back, forward) << back.join(QLatin1Char(' ')).toStdString();
    }
}

// Enter in a box of the patient line moves on to the next box, and types nothing.
TEST_F(Keyboard, EnterInThePatientLineMovesOn) {
    startShown();
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"姓名编辑框", "性别编辑框"},
        {"性别编辑框", "年龄编辑框"},
        {"年龄编辑框", "地址编辑框"},
        {"地址编辑框", "送检科室组合框"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        auto* box = find<QLineEdit>(c.from);
        box->setText(QStringLiteral("王"));
        box->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(focusName(), QString::fromUtf8(c.to));
        EXPECT_EQ(box->text(), QStringLiteral("王"));
    }
    find<QComboBox>("送检科室组合框")->setFocus();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(focusName(), QStringLiteral("送检科室组合框"));
}

// The Menu key and Shift+F10 on a focused organ box open its disease list with the focus in it;
// arrows move, Space ticks, Esc closes and gives the focus back to the box.
TEST_F(Keyboard, DiseasePopupByKeyboard) {
    startShown();
    const OrganGroup* organs = controllers().organs;
    ASSERT_NE(organs, nullptr);
    auto* popup = find<QFrame>("疾病选择外形框");
    auto* list = find<QListWidget>("疾病选择列表框");
    struct Case {
        const char* box;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {"肝脏选择框", Qt::Key_Menu, Qt::NoModifier},
        {"胆囊选择框", Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = find<QCheckBox>(c.box);
        box->setFocus();
        key(c.key, c.mods);
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentRow(), 0);
        key(Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), 1);
        key(Qt::Key_Space);
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
        key(Qt::Key_Escape);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box);
        // The ticked disease stays chosen: the box is ticked and marked.
        const int organ = box->property("organIndex").toInt();
        EXPECT_TRUE(organs->model().ticked(organ));
        EXPECT_TRUE(organs->model().marked(organ));
    }
    // Plain F10 is not the popup's key.
    find<QCheckBox>("肝脏选择框")->setFocus();
    key(Qt::Key_F10);
    EXPECT_FALSE(popup->isVisible());
}

// Ctrl+S, Ctrl+P, Ctrl+N press their buttons on the 诊断 page and say so in the tooltips; Ctrl+F
// opens the 记录 page in its 关键字 box. Nothing fires while a dialog is open over the window.
TEST_F(Keyboard, ShortcutsPressTheirButtonsButNotUnderADialog) {
    MainWindow& w = startShown();
    struct Case {
        QKeySequence key;
        const char* button;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), "记录备案按钮"},
        {QKeySequence(Qt::CTRL | Qt::Key_P), "打印诊断报告按钮"},
        {QKeySequence(Qt::CTRL | Qt::Key_N), "新建按钮"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        w.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
        auto* button = find<QPushButton>(c.button);
        EXPECT_TRUE(button->toolTip().contains(c.key.toString(QKeySequence::NativeText))) << button->toolTip().toStdString();
        QSignalSpy pressed(button, &QAbstractButton::pressed);
        find<QLineEdit>("姓名编辑框")->setFocus();
        QTest::keySequence(&w, c.key);
        EXPECT_EQ(pressed.count(), 1);

        // Under a modal dialog the key belongs to the dialog.
        QDialog dialog(&w);
        dialog.setModal(true);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keySequence(&dialog, c.key);
        EXPECT_EQ(pressed.count(), 1);
        dialog.close();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    EXPECT_TRUE(find<QPushButton>("采集图像按钮")->toolTip().contains(QStringLiteral("F4")));
    // Ctrl+P on the 记录 page is that page's 打印报告.
    w.pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    auto* recordPrint = find<QPushButton>("打印记录报告按钮");
    QSignalSpy recordPressed(recordPrint, &QAbstractButton::pressed);
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(recordPressed.count(), 1);

    // Ctrl+F from the 诊断 page.
    w.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    find<QLineEdit>("关键字编辑框")->setText(QStringLiteral("结石"));
    find<QLineEdit>("姓名编辑框")->setFocus();
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(w.pages()->currentIndex(), int(MainWindow::RecordsPageIndex));
    EXPECT_EQ(focusName(), QStringLiteral("关键字编辑框"));
    EXPECT_EQ(find<QLineEdit>("关键字编辑框")->selectedText(), QStringLiteral("结石"));
    EXPECT_TRUE(find<QLineEdit>("关键字编辑框")->toolTip().contains(QStringLiteral("Ctrl+F")));
}

// Before a login the work pages are locked: Ctrl+F does not open them.
TEST_F(Keyboard, CtrlFBeforeLoginOpensNothing) {
    MainWindow& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(w.pages()->currentIndex(), int(MainWindow::LoginPageIndex));
    EXPECT_FALSE(w.workPagesVisible());
}

// Esc and Ctrl+W close the 个人模板 window (it has no close control without a window manager).
TEST_F(Keyboard, EscAndCtrlWCloseTheTemplateWindow) {
    MainWindow& w = startShown();
    for (QKeySequence k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(k.toString().toStdString());
        find<QAbstractButton>("个人模板按钮")->click();
        QPointer<QWidget> tw = w.findChild<QWidget*>(QStringLiteral("个人模板"));
        ASSERT_TRUE(tw && tw->isVisible());
        tw->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tw));
        auto* box = tw->findChildren<QPlainTextEdit*>().value(0);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keySequence(box, k);
        QApplication::processEvents();
        EXPECT_TRUE(!tw || !tw->isVisible());
    }
}
