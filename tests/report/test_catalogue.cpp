// Organ catalogue, disease markers and the OrganSelection invariants.
#include <gtest/gtest.h>

#include <set>

#include "common/Text.h"
#include "report/OrganCatalogue.h"

using namespace usws::report;

TEST(OrganCatalogue, BoxesHaveTheirIndexCaptionPlaceAndListLength) {
    struct Row {
        int index;
        const char* control;
        const char* caption;
        int page, left, top, width, diseases;
    };
    const Row rows[] = {
        {1, "肝脏选择框", "肝脏", 1, 24, 12, 48, 25},       {2, "胆囊选择框", "胆囊", 1, 87, 12, 48, 14},
        {3, "胰腺选择框", "胰腺", 1, 150, 12, 48, 10},      {4, "脾脏选择框", "脾脏", 1, 213, 12, 48, 13},
        {5, "右肾选择框", "右肾", 1, 276, 12, 48, 23},      {6, "左肾选择框", "左肾", 1, 339, 12, 48, 23},
        {7, "胃选择框", "胃", 1, 150, 46, 48, 14},          {8, "阑尾选择框", "阑尾", 1, 213, 46, 48, 5},
        {9, "膀胱选择框", "膀胱", 1, 24, 46, 48, 10},       {10, "前列腺选择框", "前列腺", 1, 87, 46, 48, 9},
        {11, "甲状腺选择框", "甲状腺", 1, 276, 46, 48, 8},  {12, "心脏选择框", "心脏", 1, 339, 46, 48, 1},
        {13, "子宫选择框", "子宫", 1, 24, 79, 48, 23},      {14, "右附件选择框", "右附件", 1, 87, 79, 48, 15},
        {15, "左附件选择框", "左附件", 1, 150, 79, 48, 15}, {16, "排卵选择框", "测排卵", 1, 213, 79, 48, 0},
        {17, "右乳房选择框", "右乳房", 1, 276, 79, 48, 13}, {18, "左乳房选择框", "左乳房", 1, 339, 79, 48, 13},
        {19, "早早孕选择框", "早早孕", 1, 24, 112, 48, 11}, {20, "早孕选择框", "早孕", 1, 87, 112, 48, 16},
        {21, "早中孕选择框", "早中孕", 1, 150, 112, 48, 11}, {22, "中晚孕选择框", "中晚孕", 1, 213, 112, 48, 23},
        {23, "肠选择框", "肠", 2, 24, 12, 48, 6},           {24, "精囊选择框", "精囊", 2, 87, 12, 48, 14},
        {25, "右睾丸选择框", "右睾丸", 2, 150, 12, 48, 5},  {26, "左睾丸选择框", "左睾丸", 2, 213, 12, 48, 5},
        {27, "右眼选择框", "右眼", 2, 277, 12, 48, 13},     {28, "左眼选择框", "左眼", 2, 340, 12, 48, 13},
        {29, "颈血管选择框", "颈部血管", 2, 24, 46, 48, 18}, {30, "右下肢选择框", "右下肢血管", 2, 87, 46, 64, 12},
        {31, "左下肢选择框", "左下肢血管", 2, 150, 46, 57, 12}, {32, "体表选择框", "体表肿物", 2, 213, 46, 48, 27},
        {33, "胸水选择框", "胸腔积液", 2, 276, 46, 48, 0},  {34, "腹水选择框", "腹腔积液", 2, 339, 46, 48, 0},
    };
    ASSERT_EQ(organEntries().size(), 34u);
    for (const Row& r : rows) {
        const OrganEntry* e = organEntry(r.index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->index, r.index);
        EXPECT_EQ(e->control, r.control);
        EXPECT_EQ(e->caption, r.caption);
        EXPECT_EQ(e->page, r.page);
        EXPECT_EQ(e->left, r.left);
        EXPECT_EQ(e->top, r.top);
        EXPECT_EQ(e->width, r.width);
        EXPECT_EQ(e->height, 24);
        EXPECT_EQ(int(e->diseases.size()), r.diseases) << r.caption;
        EXPECT_EQ(organByCaption(r.caption), e);
        EXPECT_EQ(organByControl(r.control), e);
    }
    EXPECT_EQ(organEntry(0), nullptr);
    EXPECT_EQ(organEntry(35), nullptr);
    EXPECT_EQ(organByCaption("肝"), nullptr);
}

TEST(OrganCatalogue, ListsKeepTheirExactTexts) {
    // Spot checks of the texts that are easy to get wrong: ASCII letters and slash, the full-width
    // dash, the side swapped lists and the one entry that keeps no side.
    EXPECT_EQ(organEntry(29)->diseases[0], "右颈动脉IMT增厚");
    EXPECT_EQ(organEntry(29)->diseases[8], "左颈A内膜粗糙");
    EXPECT_EQ(organEntry(32)->diseases[8], "滑膜/腱鞘囊肿");
    EXPECT_EQ(organEntry(22)->diseases[13], "Dandy－Walker综合征");
    EXPECT_EQ(organEntry(6)->diseases[0], "左输尿管结石");
    EXPECT_EQ(organEntry(6)->diseases[20], "急性肾衰竭");
    EXPECT_EQ(organEntry(6)->diseases[22], "左肾未探及");
    EXPECT_EQ(organEntry(18)->diseases[12], "左乳腺淋巴瘤");
    EXPECT_EQ(organEntry(32)->diseases[26], "股疝");
    EXPECT_EQ(organEntry(1)->diseases[24], "壶腹部癌");
    // Left lists are the right lists with the side swapped, entry by entry.
    for (auto [r, l] : {std::pair{5, 6}, std::pair{17, 18}}) {
        const auto& R = organEntry(r)->diseases;
        const auto& L = organEntry(l)->diseases;
        ASSERT_EQ(R.size(), L.size());
        for (std::size_t k = 0; k < R.size(); ++k)
            EXPECT_EQ(usws::replaceAll(std::string(R[k]), "右", "左"), L[k]);
    }
}

TEST(DiseaseMarkers, SixtyThreeDistinctOneCharacterMarkers) {
    std::set<std::string_view> seen;
    for (int n = 1; n <= MarkerCount; ++n) {
        const auto m = marker(n);
        EXPECT_EQ(usws::utf8Chars(m).size(), 1u) << n;
        EXPECT_TRUE(seen.insert(m).second) << n;
        EXPECT_EQ(markerPosition(m), n);
    }
    EXPECT_EQ(marker(1), "a");
    EXPECT_EQ(marker(26), "z");
    EXPECT_EQ(marker(27), "0");
    EXPECT_EQ(marker(36), "9");
    EXPECT_EQ(marker(37), "~");
    EXPECT_EQ(marker(53), "\\");
    EXPECT_EQ(marker(54), "α");
    EXPECT_EQ(marker(63), "μ");
    EXPECT_EQ(marker(0), "");
    EXPECT_EQ(marker(64), "");
}

TEST(OrganSelection, KeepsTickOrderAndEachMarkerOnce) {
    OrganSelection s;
    s.addDisease(1, 2);
    s.addDisease(1, 1);
    s.addDisease(1, 3);
    EXPECT_EQ(s.selection(1), "bac");
    s.addDisease(1, 1);  // already there
    EXPECT_EQ(s.selection(1), "bac");
    s.removeDisease(1, 1);
    EXPECT_EQ(s.selection(1), "bc");
    s.addDisease(1, 1);
    EXPECT_EQ(s.selection(1), "bca");
    EXPECT_TRUE(s.hasDisease(1, 3));
    EXPECT_FALSE(s.hasDisease(1, 4));
    // Same diseases in another order are another selection.
    s.addDisease(6, 3);
    s.addDisease(6, 1);
    s.addDisease(5, 1);
    s.addDisease(5, 3);
    EXPECT_NE(s.selection(5), s.selection(6));
    s.clearSelection(1);
    EXPECT_EQ(s.selection(1), "");
    EXPECT_EQ(s.selection(5), "ac");
    s.clearAllSelections();
    for (int i = 1; i <= 35; ++i) EXPECT_TRUE(s.empty(i));
}

TEST(OrganSelection, RefusesMarkersOutsideTheOrgansList) {
    OrganSelection s;
    s.addDisease(32, 27);
    EXPECT_EQ(s.selection(32), "0");  // 股疝
    for (int i : {16, 33, 34, 35})
        for (int n = 1; n <= 63; ++n) s.addDisease(i, n);
    for (int i : {16, 33, 34, 35}) EXPECT_EQ(s.selection(i), "") << i;
    s.addDisease(8, 6);  // 阑尾 has five diseases
    EXPECT_EQ(s.selection(8), "");
    s.addDisease(0, 1);
    s.addDisease(36, 1);
    EXPECT_EQ(s.selection(0), "");
    EXPECT_EQ(s.selection(36), "");
    EXPECT_TRUE(s.setSelection(1, "yba"));
    EXPECT_EQ(s.selection(1), "yba");
    EXPECT_FALSE(s.setSelection(1, "bb"));
    EXPECT_FALSE(s.setSelection(1, "z"));
    EXPECT_FALSE(s.setSelection(16, "a"));
    EXPECT_EQ(s.selection(1), "yba");
}

TEST(OrganSelection, CaseSensitiveAndCaseIgnoringTests) {
    OrganSelection s;
    ASSERT_TRUE(s.setSelection(1, "b"));
    EXPECT_TRUE(s.hasDisease(1, 2));
    EXPECT_TRUE(s.hasDiseaseIgnoringCase(1, 2));
    EXPECT_FALSE(s.hasDiseaseIgnoringCase(1, 1));
}
