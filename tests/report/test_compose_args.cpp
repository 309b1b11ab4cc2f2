// BOX[=MARKERS] arguments of uswsctl compose.
#include <gtest/gtest.h>

#include "report/ComposeArgs.h"

using namespace usws::report;

TEST(ComposeArgs, BoxesByCaptionOrIndexWithMarkersInTickOrder) {
    OrganPage p;
    std::string error;
    ASSERT_TRUE(parseBoxArgs({"肝脏=cb", "2", "32=0", "测排卵", "右下肢血管="}, p, error)) << error;
    EXPECT_TRUE(p.ticked[1]);
    EXPECT_EQ(p.selection.selection(1), "cb");
    EXPECT_TRUE(p.ticked[2]);
    EXPECT_EQ(p.selection.selection(32), "0");
    EXPECT_TRUE(p.ticked[16]);
    EXPECT_TRUE(p.ticked[30]);
    EXPECT_TRUE(p.selection.empty(30));
    EXPECT_FALSE(p.ticked[3]);
}

TEST(ComposeArgs, RefusesWhatTheCatalogueDoesNotHold) {
    struct Case {
        const char* arg;
        const char* message;
    };
    const Case cases[] = {
        {"肝", "没有名为“肝”的器官选择框。"},
        {"35", "没有名为“35”的器官选择框。"},
        {"0", "没有名为“0”的器官选择框。"},
        {"", "没有名为“”的器官选择框。"},
        {"阑尾=f", "“阑尾”的疾病列表中没有标记“f”。"},
        {"测排卵=a", "“测排卵”的疾病列表中没有标记“a”。"},
        {"肝脏=B", "“肝脏”的疾病列表中没有标记“B”。"},
        {"肝脏=bb", "“肝脏”的疾病标记“bb”有重复。"},
    };
    for (const Case& c : cases) {
        OrganPage p;
        std::string error;
        EXPECT_FALSE(parseBoxArgs({"胆囊", c.arg}, p, error)) << c.arg;
        EXPECT_EQ(error, c.message) << c.arg;
    }
    EXPECT_THROW(organPage("胆囊 肝=b"), std::invalid_argument);
}
