// The organ group of the diagnosis page driven through its widgets.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "settings/AppState.h"
#include "support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/diagnosis/OrganGroup.h"

using namespace usws;

namespace {

class OrganGroupTest : public ::testing::Test {
protected:
    // Each test gets a new MainWindow built over the fixture's own AppState, so ticks and popup
    // state never carry over from another test; the group returned by attachOrganGroup is kept so
    // tests can read its model directly.
    void SetUp() override {
        window = std::make_unique<MainWindow>(state);
        group = attachOrganGroup(*window);
    }
    template <class T>
    T* find(const char* name) {
        // Widgets are looked up by object name under the window; a missing name is recorded as a
        // failure carrying that name rather than aborting the test.
        T* w = test::findNamed<T>(window, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QCheckBox* box(const char* name) { return find<QCheckBox>(name); }
    // A box counts as blue only when its WindowText colour is exactly (0, 0, 255); the tests use
    // this colour to see whether an organ holds selected lines, separately from whether the box is
    // checked.
    bool blue(QCheckBox* b) { return b->palette().color(QPalette::WindowText) == QColor(0, 0, 255); }
    // Only a press is sent, with no release, so the popup must react to the press of the right
    // button.
    void rightClick(const char* name) { QTest::mousePress(box(name), Qt::RightButton); }
    void leftClick(const char* name) { QTest::mouseClick(box(name), Qt::LeftButton); }
    QListWidget* list() { return find<QListWidget>("疾病选择列表框"); }
    QFrame* popup() { return find<QFrame>("疾病选择外形框"); }
    // Lines are numbered from 1 as the user counts them, so tickLine(2) sets list item 1.
    void tickLine(int k, bool on = true) { list()->item(k - 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    void press(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    // Declared before window so that, with members destroyed in reverse order, the window is torn
    // down while the state it was built from still exists.
    AppState state;
    std::unique_ptr<MainWindow> window;
    OrganGroup* group = nullptr;
};

}  // namespace

// Every caption is drawn whole at the captions' size (page 1's), inside its page, without running
// into another box; the popup of a moved box opens at that box.
TEST_F(OrganGroupTest, EveryCaptionWholeAtTheCaptionSize) {
    auto* tabs = find<QTabWidget>("器官高级选择夹");
    const int size = QFontInfo(box("肝脏选择框")->font()).pixelSize();
    QList<QCheckBox*> boxes = tabs->findChildren<QCheckBox*>();
    // 34 boxes are expected across both pages of the tab widget together.
    ASSERT_EQ(boxes.size(), 34);
    for (QCheckBox* b : boxes) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(QFontInfo(b->font()).pixelSize(), size);
        EXPECT_GE(b->width(), b->sizeHint().width());
        // The rectangle is the tab widget's own size, 388 by 136, so a box must lie wholly inside
        // its page.
        EXPECT_TRUE(QRect(0, 0, 388, 136).contains(b->geometry()));
        // Boxes are compared only with siblings on the same page, since boxes on different pages
        // may share coordinates.
        for (QCheckBox* other : boxes)
            if (other != b && other->parentWidget() == b->parentWidget()) {
                EXPECT_FALSE(b->geometry().intersects(other->geometry())) << other->text().toStdString();
            }
    }
    // The popup of a moved box opens where the form would open it for a box at that place.
    find<QToolButton>("图形按钮1")->click();
    rightClick("左下肢选择框");
    ASSERT_FALSE(popup()->isHidden());
    const QRect quick = find<QGroupBox>("快捷分组框")->geometry();
    // The popup opens above the box: x is the group's x plus the tab offset 67 plus the box's x
    // 171, less 10; y is the group's y plus the box's y 46, less the popup height 240, plus 5, so
    // its bottom edge overlaps the box by 5 pixels.
    EXPECT_EQ(popup()->pos(), QPoint(quick.x() + 67 + 171 - 10, quick.y() + 46 - 240 + 5));
}

TEST_F(OrganGroupTest, ControlsSitWhereTheFormPutsThem) {
    auto* quick = find<QGroupBox>("快捷分组框");
    auto* tabs = find<QTabWidget>("器官高级选择夹");
    ASSERT_TRUE(quick && tabs);
    EXPECT_EQ(tabs->parentWidget(), quick);
    EXPECT_EQ(tabs->geometry(), QRect(67, 7, 388, 136));
    EXPECT_EQ(box("肝脏选择框")->geometry(), QRect(24, 12, 48, 24));
    EXPECT_EQ(box("肝脏选择框")->text(), QStringLiteral("肝脏"));
    // Page 1 keeps the form's places; a long caption may widen its box up to the next box.
    EXPECT_EQ(box("前列腺选择框")->pos(), QPoint(87, 46));
    // 150 is where the next box in that row begins, so a widened caption may reach at most x 149.
    EXPECT_LE(box("前列腺选择框")->geometry().right(), 150 - 1);
    // Page 2's long captions are spread over its second and third rows.
    EXPECT_EQ(box("右下肢选择框")->pos(), QPoint(87, 46));
    EXPECT_EQ(box("左下肢选择框")->pos(), QPoint(171, 46));
    EXPECT_EQ(box("体表选择框")->pos(), QPoint(24, 80));
    EXPECT_EQ(box("腹水选择框")->pos(), QPoint(150, 80));
    EXPECT_EQ(box("排卵选择框")->text(), QStringLiteral("测排卵"));
    EXPECT_EQ(box("肝脏选择框")->parentWidget(), tabs->widget(0));
    EXPECT_EQ(box("肠选择框")->parentWidget(), tabs->widget(1));
    EXPECT_EQ(find<QToolButton>("图形按钮1")->geometry(), QRect(362, 118, 18, 18));
    EXPECT_EQ(find<QToolButton>("图形按钮2")->parentWidget(), tabs->widget(1));
    EXPECT_EQ(find<QPushButton>("清空选择按钮")->geometry(), QRect(14, 18, 60, 26));
    EXPECT_EQ(find<QPushButton>("快速结论按钮")->geometry(), QRect(14, 85, 60, 26));
    EXPECT_EQ(find<QPushButton>("快速描述按钮")->parentWidget(), quick);
    EXPECT_EQ(popup()->parentWidget(), quick->parentWidget());
    EXPECT_EQ(popup()->size(), QSize(216, 240));
    EXPECT_TRUE(popup()->isHidden());
    EXPECT_EQ(list()->geometry(), QRect(1, 1, 214, 206));
    EXPECT_EQ(find<QPushButton>("清空所有项按钮")->geometry(), QRect(6, 211, 80, 24));
    EXPECT_EQ(find<QPushButton>("确认并退出按钮")->geometry(), QRect(130, 211, 80, 24));
}

TEST_F(OrganGroupTest, RightClickTickConfirm) {
    rightClick("肝脏选择框");
    ASSERT_FALSE(popup()->isHidden());
    const QRect quick = find<QGroupBox>("快捷分组框")->geometry();
    // Same placement rule with the box at (24, 12): x is quick.x + 81 and y is quick.y − 223.
    EXPECT_EQ(popup()->pos(), QPoint(quick.x() + 67 + 24 - 10, quick.y() + 12 - 240 + 5));
    ASSERT_EQ(list()->count(), 25);
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("脂肪肝"));
    tickLine(2);
    EXPECT_TRUE(blue(box("肝脏选择框")));
    // Ticking a line marks the box blue at once, but the box is checked only when the popup is
    // confirmed.
    EXPECT_FALSE(box("肝脏选择框")->isChecked());
    // Ticking the second line of the first organ's list stores "b" as that organ's selection.
    EXPECT_EQ(group->model().selection().selection(1), "b");
    press("确认并退出按钮");
    EXPECT_TRUE(box("肝脏选择框")->isChecked());
    EXPECT_TRUE(popup()->isHidden());
    // Reopened, the list shows the ticks of the selection.
    rightClick("肝脏选择框");
    EXPECT_EQ(list()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list()->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(OrganGroupTest, LeftClickOnTheOpenOrganUnticksAndClearsItsLines) {
    leftClick("胆囊选择框");
    ASSERT_TRUE(box("胆囊选择框")->isChecked());
    rightClick("胆囊选择框");
    tickLine(6);
    EXPECT_TRUE(blue(box("胆囊选择框")));
    leftClick("胆囊选择框");
    EXPECT_FALSE(box("胆囊选择框")->isChecked());
    EXPECT_FALSE(blue(box("胆囊选择框")));
    EXPECT_EQ(list()->item(5)->checkState(), Qt::Unchecked);
    // Unticking the open organ clears its lines but leaves the popup showing.
    EXPECT_FALSE(popup()->isHidden());
    EXPECT_EQ(group->model().selection().selection(2), "");
}

TEST_F(OrganGroupTest, OpenPopupIgnoresRightClicksAndPageButtons) {
    rightClick("肝脏选择框");
    rightClick("胆囊选择框");
    // The list still holds the first organ's 25 lines, so the second right-click did not switch
    // organs.
    EXPECT_EQ(list()->count(), 25);
    press("图形按钮1");
    // While the popup is open the page button is ignored; after confirming, the page buttons
    // switch between index 0 and 1.
    EXPECT_EQ(find<QTabWidget>("器官高级选择夹")->currentIndex(), 0);
    press("确认并退出按钮");
    press("图形按钮1");
    EXPECT_EQ(find<QTabWidget>("器官高级选择夹")->currentIndex(), 1);
    press("图形按钮2");
    EXPECT_EQ(find<QTabWidget>("器官高级选择夹")->currentIndex(), 0);
    // Boxes without a list open nothing.
    for (const char* name : {"排卵选择框", "胸水选择框", "腹水选择框"}) {
        rightClick(name);
        EXPECT_TRUE(popup()->isHidden()) << name;
    }
}

TEST_F(OrganGroupTest, ClearAllLinesAndClearChoices) {
    rightClick("脾脏选择框");
    tickLine(1);
    press("确认并退出按钮");
    rightClick("脾脏选择框");
    press("清空所有项按钮");
    // Clearing all lines keeps the organ checked and only drops its blue mark, and the popup stays
    // open.
    EXPECT_TRUE(box("脾脏选择框")->isChecked());
    EXPECT_FALSE(blue(box("脾脏选择框")));
    EXPECT_FALSE(popup()->isHidden());
    leftClick("胸水选择框");
    // Left-clicking a box without a list makes it blue straight away.
    EXPECT_TRUE(blue(box("胸水选择框")));
    // Clearing choices both hides the popup and unticks and un-blues every box.
    press("清空选择按钮");
    EXPECT_TRUE(popup()->isHidden());
    for (const char* name : {"脾脏选择框", "胸水选择框"}) {
        EXPECT_FALSE(box(name)->isChecked());
        EXPECT_FALSE(blue(box(name)));
    }
}

TEST_F(OrganGroupTest, PregnancyGroupAndOvulation) {
    rightClick("子宫选择框");
    tickLine(4);
    press("确认并退出按钮");
    ASSERT_TRUE(box("子宫选择框")->isChecked());
    leftClick("早孕选择框");
    // Ticking 早孕选择框 unticks 子宫选择框 and clears its confirmed lines.
    EXPECT_FALSE(box("子宫选择框")->isChecked());
    EXPECT_FALSE(blue(box("子宫选择框")));
    EXPECT_TRUE(box("早孕选择框")->isChecked());
    leftClick("右附件选择框");
    leftClick("排卵选择框");
    // 排卵选择框 and the adnexa boxes exclude each other: each new tick removes the other.
    EXPECT_FALSE(box("右附件选择框")->isChecked());
    leftClick("左附件选择框");
    EXPECT_FALSE(box("排卵选择框")->isChecked());
}

TEST_F(OrganGroupTest, QuickButtonsAppendToTheReportBoxes) {
    auto* impression = find<QPlainTextEdit>("超声提示编辑框");
    auto* findings = find<QPlainTextEdit>("超声所见编辑框");
    rightClick("肝脏选择框");
    tickLine(2);
    press("确认并退出按钮");
    leftClick("胆囊选择框");
    impression->setPlainText(QStringLiteral("原有"));
    press("快速结论按钮");
    // The conclusion is appended straight after the existing text with no separator, its items
    // numbered from 1 and joined by a newline.
    EXPECT_EQ(impression->toPlainText(), QStringLiteral("原有1、脂肪肝。\n2、胆未见明显异常声像。"));
    press("快速结论按钮");
    // A second press appends the whole numbered block again, with numbering restarted at 1.
    EXPECT_EQ(impression->toPlainText(),
              QStringLiteral("原有1、脂肪肝。\n2、胆未见明显异常声像。1、脂肪肝。\n2、胆未见明显异常声像。"));

    press("清空选择按钮");
    leftClick("肝脏选择框");
    state.colourReport = false;
    press("快速描述按钮");
    const QString liver = QStringLiteral(
        "肝脏形态大小正常，左叶前后径mm，右叶最大斜径mm，被膜光滑连续，实质回声均匀，肝内管状结构无扩张，门脉主干内径mm，肝外胆管内径mm。");
    EXPECT_EQ(findings->toPlainText(), liver);
    // Because the flag is read on every press, setting it now adds the CDFI sentence after the
    // liver text on the next press.
    state.colourReport = true;  // read afresh on every press
    press("快速描述按钮");
    EXPECT_EQ(findings->toPlainText(), liver + liver + QStringLiteral("CDFI：上述脏器未探及异常血流信号。"));
    // Nothing ticked: the boxes stay as they are.
    press("清空选择按钮");
    const QString before = findings->toPlainText();
    press("快速描述按钮");
    press("快速结论按钮");
    // With nothing ticked, neither quick button adds text.
    EXPECT_EQ(findings->toPlainText(), before);
}

TEST_F(OrganGroupTest, NewExaminationClearsTheBoxes) {
    leftClick("肝脏选择框");
    rightClick("胃选择框");
    // Called while the popup of 胃选择框 is open, it still clears the ticks and hides the popup.
    group->newExamination();
    EXPECT_FALSE(box("肝脏选择框")->isChecked());
    EXPECT_TRUE(popup()->isHidden());
}
