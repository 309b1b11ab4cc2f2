// The organ page's events on the widget-free model.
#include <gtest/gtest.h>

#include "report/OrganBoxesModel.h"

using namespace usws::report;
using namespace usws::report::organ;

TEST(OrganBoxesModel, RightClickTickDiseaseConfirm) {
    OrganBoxesModel m;
    ASSERT_TRUE(m.rightClick(Liver));
    EXPECT_TRUE(m.popupVisible());
    EXPECT_EQ(m.popupOrgan(), Liver);
    EXPECT_EQ(m.popupLeft(), 91);  // 10 + 67 + 24 - 10
    EXPECT_EQ(m.popupTop(), 294);  // 517 + 12 - 240 + 5
    EXPECT_EQ(m.listLines().size(), 25u);
    EXPECT_EQ(m.listLines()[1], "脂肪肝");
    m.lineToggled(2, true);
    EXPECT_TRUE(m.marked(Liver));
    EXPECT_EQ(m.selection().selection(Liver), "b");
    EXPECT_FALSE(m.ticked(Liver));
    m.confirm();
    EXPECT_TRUE(m.ticked(Liver));
    EXPECT_FALSE(m.popupVisible());
    EXPECT_EQ(m.popupOrgan(), Liver);  // kept after closing
    // Reopening shows the ticks from the selection.
    ASSERT_TRUE(m.rightClick(Liver));
    EXPECT_TRUE(m.listTicks()[1]);
    EXPECT_FALSE(m.listTicks()[0]);
}

TEST(OrganBoxesModel, ConfirmWithEmptySelectionOnlyCloses) {
    OrganBoxesModel m;
    m.leftClick(Gallbladder, true);
    m.rightClick(Gallbladder);
    m.lineToggled(3, true);
    m.lineToggled(3, false);
    m.confirm();
    EXPECT_TRUE(m.ticked(Gallbladder));
    EXPECT_FALSE(m.marked(Gallbladder));
    EXPECT_FALSE(m.popupVisible());
    // An unticked box with an emptied selection stays unticked.
    m.rightClick(Pancreas);
    m.lineToggled(1, true);
    m.lineToggled(1, false);
    m.confirm();
    EXPECT_FALSE(m.ticked(Pancreas));
}

TEST(OrganBoxesModel, UntickingTheOpenOrganClearsItsLinesButKeepsThePopup) {
    OrganBoxesModel m;
    m.leftClick(Gallbladder, true);
    m.rightClick(Gallbladder);
    m.lineToggled(1, true);
    m.lineToggled(6, true);
    m.leftClick(Gallbladder, false);
    EXPECT_FALSE(m.ticked(Gallbladder));
    EXPECT_FALSE(m.marked(Gallbladder));
    EXPECT_EQ(m.selection().selection(Gallbladder), "");
    for (bool t : m.listTicks()) EXPECT_FALSE(t);
    EXPECT_TRUE(m.popupVisible());
}

TEST(OrganBoxesModel, ClearAllLinesKeepsTheTick) {
    OrganBoxesModel m;
    m.rightClick(Spleen);
    m.lineToggled(1, true);
    m.confirm();
    m.rightClick(Spleen);
    m.clearAllLines();
    EXPECT_TRUE(m.ticked(Spleen));
    EXPECT_FALSE(m.marked(Spleen));
    EXPECT_EQ(m.selection().selection(Spleen), "");
    EXPECT_TRUE(m.popupVisible());
}

TEST(OrganBoxesModel, PregnancyGroupAllowsOneBox) {
    struct Case {
        int first;   // ticked with a disease through the popup
        int second;  // then left-clicked
    };
    for (const Case c : {Case{Uterus, EarlyPregnancy}, Case{Uterus, VeryEarlyPregnancy}, Case{EarlyPregnancy, Uterus},
                         Case{MidLatePregnancy, EarlyMidPregnancy}}) {
        OrganBoxesModel m;
        m.rightClick(c.first);
        m.lineToggled(1, true);
        m.confirm();
        ASSERT_TRUE(m.ticked(c.first));
        m.leftClick(c.second, true);
        EXPECT_FALSE(m.ticked(c.first)) << c.first << "/" << c.second;
        EXPECT_FALSE(m.marked(c.first));
        EXPECT_EQ(m.selection().selection(c.first), "");
        EXPECT_TRUE(m.ticked(c.second));
    }
    // Confirming a disease of 早中孕 while 子宫 is ticked with diseases.
    OrganBoxesModel m;
    m.rightClick(Uterus);
    m.lineToggled(4, true);
    m.confirm();
    m.rightClick(EarlyMidPregnancy);
    m.lineToggled(1, true);
    m.confirm();
    EXPECT_TRUE(m.ticked(EarlyMidPregnancy));
    EXPECT_FALSE(m.ticked(Uterus));
    EXPECT_EQ(m.selection().selection(Uterus), "");
}

TEST(OrganBoxesModel, GroupResetHidesThePopupOfAResetBox) {
    OrganBoxesModel m;
    m.rightClick(EarlyPregnancy);
    m.lineToggled(1, true);
    m.leftClick(Uterus, true);
    EXPECT_FALSE(m.popupVisible());
    EXPECT_EQ(m.selection().selection(EarlyPregnancy), "");

    OrganBoxesModel n;
    n.rightClick(Uterus);
    n.leftClick(EarlyMidPregnancy, true);
    EXPECT_FALSE(n.popupVisible());

    OrganBoxesModel o;
    o.rightClick(Liver);
    o.leftClick(Uterus, true);
    EXPECT_TRUE(o.popupVisible());
}

TEST(OrganBoxesModel, OvulationAndAdnexaExcludeEachOther) {
    OrganBoxesModel m;
    for (int a : {RightAdnexa, LeftAdnexa}) {
        m.rightClick(a);
        m.lineToggled(1, true);
        m.confirm();
    }
    m.rightClick(RightAdnexa);
    m.leftClick(Ovulation, true);
    EXPECT_TRUE(m.ticked(Ovulation));
    EXPECT_FALSE(m.ticked(RightAdnexa));
    EXPECT_FALSE(m.ticked(LeftAdnexa));
    EXPECT_EQ(m.selection().selection(LeftAdnexa), "");
    EXPECT_FALSE(m.popupVisible());
    m.leftClick(LeftAdnexa, true);
    EXPECT_FALSE(m.ticked(Ovulation));
    // Confirming an adnexa disease leaves a ticked 测排卵 alone.
    m.leftClick(Ovulation, true);
    m.rightClick(RightAdnexa);
    m.lineToggled(2, true);
    m.confirm();
    EXPECT_TRUE(m.ticked(Ovulation));
    EXPECT_TRUE(m.ticked(RightAdnexa));
}

TEST(OrganBoxesModel, BoxesWithoutListAndIgnoredEvents) {
    OrganBoxesModel m;
    for (int i : {Ovulation, PleuralEffusion, Ascites}) EXPECT_FALSE(m.rightClick(i));
    EXPECT_FALSE(m.popupVisible());
    m.leftClick(Ascites, true);
    EXPECT_TRUE(m.marked(Ascites));
    m.leftClick(Ascites, false);
    EXPECT_FALSE(m.marked(Ascites));
    // While the popup is open, right clicks and page buttons do nothing.
    m.rightClick(Liver);
    EXPECT_FALSE(m.rightClick(Gallbladder));
    EXPECT_EQ(m.popupOrgan(), Liver);
    m.pageButton1();
    EXPECT_EQ(m.page(), 1);
    m.confirm();
    m.pageButton1();
    EXPECT_EQ(m.page(), 2);
    m.pageButton2();
    EXPECT_EQ(m.page(), 1);
}

TEST(OrganBoxesModel, ClearChoicesEmptiesEverything) {
    OrganBoxesModel m;
    m.leftClick(Liver, true);
    m.leftClick(PleuralEffusion, true);
    m.rightClick(Stomach);
    m.lineToggled(1, true);
    m.clearChoices();
    EXPECT_FALSE(m.popupVisible());
    for (int i = 1; i <= Count; ++i) {
        EXPECT_FALSE(m.ticked(i));
        EXPECT_FALSE(m.marked(i));
        EXPECT_TRUE(m.selection().empty(i));
    }
    EXPECT_EQ(m.popupOrgan(), Stomach);
}
