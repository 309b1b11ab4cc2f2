// The hover hints of the main window and the hover rule of the personal-template button.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>

#include "support/TestSupport.h"
#include "app/ExamWorkstation.h"
#include "ui/Hints.h"
#include "support/WorkstationFixture.h"
#include "ui/MainWindow.h"

namespace usws::test {
namespace {

using hints::HoverHints;

class HintsTest : public WorkstationTest {
protected:
    void SetUp() override {
        WorkstationTest::SetUp();
        start();
        resetSeams();
        window().unlockWorkPages();  // page 1 current
        window().show();
    }
    QString hint() { return window().hintLine()->text(); }
    void setHint(const QString& text) { window().hintLine()->show(text); }
    // A mouse move without buttons, delivered as Qt delivers it to the widget under the mouse.
    static void moveOver(QWidget* w, QPoint pos = QPoint(-1, -1)) {
        if (pos.x() < 0) pos = w->rect().center();
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    QWidget* control(const char* name) { return test::findNamed<QWidget>(window(), name); }
};

// Controls the main window builds itself; the others come with their own subsystems.
const char* const kAlwaysThere[] = {
    "超声所见编辑框", "超声提示编辑框", "备注编辑框", "超声提示透明标签", "备注透明标签", "超声所见透明标签",
    "年龄标签", "年龄编辑框", "岁标签", "性别标签", "性别编辑框", "地址标签", "地址编辑框", "科室标签",
    "送检科室组合框", "记录备案按钮", "打印诊断报告按钮", "新建按钮", "快捷分组框", "诊断分组框",
    "高级选择夹1", "显示标志选择框", "打印记录报告按钮", "个人模板按钮"};

TEST_F(HintsTest, TableNamesEachControlOnceAndTheWindowHasThem) {
    QSet<QString> seen;
    for (const auto& h : hints::hoverHints())
        for (const char* c : h.controls) {
            EXPECT_FALSE(seen.contains(QString::fromUtf8(c))) << c;
            seen.insert(QString::fromUtf8(c));
        }
    EXPECT_EQ(hints::hoverHints().front().controls.size(), 31u) << "every organ box but three";
    for (const char* name : kAlwaysThere) EXPECT_NE(control(name), nullptr) << name;
}

TEST_F(HintsTest, EveryFixedHintAppearsOverItsControls) {
    state().templateButtonMode = "显示";  // the caption's own hint everywhere on it
    int checked = 0;
    for (const auto& h : hints::hoverHints()) {
        if (h.kind != hints::HintKind::Fixed) continue;
        for (const char* name : h.controls) {
            QWidget* w = control(name);
            if (!w) continue;  // built by a subsystem not in this window yet
            SCOPED_TRACE(name);
            setHint(QStringLiteral("之前的提示"));
            // Controls on a page not shown (organ boxes of the other organ page) cannot be under
            // the mouse; their table entry is checked directly.
            if (w->isVisibleTo(&window()))
                moveOver(w, QPoint(2, 2));
            else
                window().findChild<HoverHints*>()->mouseMovedOver(w, QPoint(2, 2));
            EXPECT_EQ(hint(), QString::fromUtf8(h.text));
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);
}

TEST_F(HintsTest, BuiltHints) {
    auto* address = qobject_cast<QLabel*>(control("地址标签"));
    ASSERT_NE(address, nullptr);
    address->setText(QStringLiteral("门诊号"));
    moveOver(control("地址编辑框"));
    EXPECT_EQ(hint(), QStringLiteral("右击<门诊号>标签，可选择“地址/住院号/门诊号/床号/部位”等标题。"));
    address->setText(QStringLiteral("地址"));
    moveOver(address);
    EXPECT_EQ(hint(), QStringLiteral("右击<地址>标签，可选择“地址/住院号/门诊号/床号/部位”等标题。"));

    for (auto [paper, prefix] : {std::pair{PaperSize::PaperA4, "当前按A4纸规格打印，"},
                                 std::pair{PaperSize::Paper16K, "当前按16开纸规格打印，"}}) {
        state().paperSize = paper;
        bool found = false;
        const QString text = window().findChild<HoverHints*>()->hintFor(QStringLiteral("打印记录报告按钮"), &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(text, QString::fromUtf8(prefix) + QStringLiteral("右击<打印报告>按钮可以设置打印纸张大小。"));
    }
}

TEST_F(HintsTest, EmptyHintsClearAndUnlistedControlsLeaveTheLine) {
    for (const char* name : {"快捷分组框", "诊断分组框"}) {
        setHint(QStringLiteral("之前的提示"));
        moveOver(control(name), QPoint(1, 1));
        EXPECT_EQ(hint(), QString()) << name;
    }
    // The page control clears only while page 1 is current.
    auto* tabs = window().pages();
    setHint(QStringLiteral("之前的提示"));
    moveOver(tabs, QPoint(tabs->width() - 2, 8));
    EXPECT_EQ(hint(), QString());
    tabs->setCurrentIndex(MainWindow::SettingsPageIndex);
    setHint(QStringLiteral("之前的提示"));
    moveOver(tabs, QPoint(tabs->width() - 2, 8));
    EXPECT_EQ(hint(), QStringLiteral("之前的提示"));

    // A control without a hint leaves the line as it is.
    setHint(QStringLiteral("之前的提示"));
    moveOver(control("姓名编辑框"));
    EXPECT_EQ(hint(), QStringLiteral("之前的提示"));
}

TEST_F(HintsTest, PartsOfAControlCountAsTheControl) {
    auto* findings = qobject_cast<QPlainTextEdit*>(control("超声所见编辑框"));
    ASSERT_NE(findings, nullptr);
    moveOver(findings->viewport());
    EXPECT_EQ(hint(), QStringLiteral("右击<超声所见输入框>可设置输入字体大小，或选择清空其内容。"));
    auto* dept = qobject_cast<QComboBox*>(control("送检科室组合框"));
    ASSERT_NE(dept, nullptr);
    ASSERT_NE(dept->lineEdit(), nullptr);
    moveOver(dept->lineEdit());
    EXPECT_EQ(hint(), QStringLiteral("每个送检科室只需输入一次，之后可在下拉列表中选择。"));
}

TEST_F(HintsTest, ControlsBuiltLaterGetTheirHintOnTheNextAttach) {
    auto* late = new QCheckBox(QStringLiteral("肝脏"), control("快捷分组框"));
    late->setObjectName(QStringLiteral("肝脏选择框"));
    late->setGeometry(10, 20, 60, 20);
    late->show();
    window().findChild<HoverHints*>()->attach();
    moveOver(late);
    EXPECT_EQ(hint(), QStringLiteral("器官正常左击勾选；器官异常右击弹出疾病列表框，勾选疾病项后点击确定并退出。"));
    // Moving on to the group's own area clears it again.
    moveOver(control("快捷分组框"), QPoint(1, 1));
    EXPECT_EQ(hint(), QString());
}

TEST_F(HintsTest, TemplateButtonFollowsTheMouseUnderTheDefaultSetting) {
    auto* caption = control("超声所见透明标签");
    auto* button = control("个人模板按钮");
    const QString captionHint = QStringLiteral("双击<超声所见>标签可清空超声所见输入框中的内容。");
    const QString buttonHint = QStringLiteral("单击个人模板按钮可弹出个人模板窗口。");

    state().templateButtonMode = "默认";
    button->hide();
    moveOver(caption, QPoint(450, 5));
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(hint(), buttonHint);
    moveOver(caption, QPoint(hints::kTemplateButtonZone, 5));
    EXPECT_FALSE(button->isHidden());
    moveOver(caption, QPoint(100, 5));
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(hint(), captionHint);
    moveOver(caption, QPoint(hints::kTemplateButtonZone - 1, 5));
    EXPECT_TRUE(button->isHidden());

    for (QWidget* away : {static_cast<QWidget*>(&window()), control("高级选择夹1"), control("诊断分组框")}) {
        moveOver(caption, QPoint(450, 5));
        ASSERT_FALSE(button->isHidden());
        moveOver(away, QPoint(1, 1));
        EXPECT_TRUE(button->isHidden()) << away->objectName().toStdString();
    }

    // "显示": the caption keeps its own hint and the button stays (from x 450 on, the button itself
    // lies over the caption).
    state().templateButtonMode = "显示";
    button->show();
    for (int x : {hints::kTemplateButtonZone + 2, 100}) {
        moveOver(caption, QPoint(x, 5));
        EXPECT_EQ(hint(), captionHint);
        EXPECT_FALSE(button->isHidden());
    }
    moveOver(control("诊断分组框"), QPoint(1, 1));
    EXPECT_FALSE(button->isHidden());
}

}  // namespace
}  // namespace usws::test
