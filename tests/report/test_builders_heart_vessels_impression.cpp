// 快速结论 with the heart, neck-vessel, eye, thyroid, breast, body-surface and lower-limb boxes,
// run through the generator so that numbering, pairing and the normal list meet these builders.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "report/BoxFixtures.h"
#include "report/Generators.h"

namespace usws::report {
namespace {

struct Case {
    const char* what;
    std::vector<Box> boxes;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class HeartVesselImpressionCases : public ::testing::TestWithParam<Case> {};

TEST_P(HeartVesselImpressionCases, Text) {
    const Case& c = GetParam();
    EXPECT_EQ(conclude(c.boxes), c.expected) << c.what;
}

using namespace organ;

INSTANTIATE_TEST_SUITE_P(
    HeartAndNeck, HeartVesselImpressionCases,
    ::testing::Values(
        Case{"heart template", {{Heart, "a"}}, "1、心。\r\n"},
        Case{"heart normal", {{Heart, ""}}, "心脏未见明显异常声像。"},
        Case{"neck normal", {{NeckVessels, ""}}, "双侧颈动脉未见明显异常声像。"},
        Case{"right common carotid plaque: the left side is named normal",
             {{NeckVessels, "c"}},
             "1、右颈总动脉附壁斑块。\r\n2、左侧颈动脉未见明显异常声像。"},
        Case{"left-only disease: the right side is named normal",
             {{NeckVessels, "k"}},
             "1、左颈内动脉附壁斑块。\r\n2、右侧颈动脉未见明显异常声像。"},
        Case{"both IMT and left tortuous vertebral: no normal side",
             {{NeckVessels, "ahn"}},
             "1、双侧颈动脉内中膜增厚，左椎动脉走行扭曲。\r\n"},
        Case{"both thin vertebral arteries alone", {{NeckVessels, "mf"}}, "1、双椎动脉发育细小。\r\n"},
        Case{"both thin vertebral arteries after another phrase",
             {{NeckVessels, "fma"}},
             "1、右颈动脉内中膜增厚，双侧椎动脉发育细小。\r\n"},
        Case{"both steals: only the right one", {{NeckVessels, "rq"}}, "1、右锁骨下动脉盗血。\r\n"},
        Case{"left steal", {{NeckVessels, "r"}}, "1、左锁骨下动脉盗血。\r\n2、右侧颈动脉未见明显异常声像。"},
        Case{"rows in table order, not tick order",
             {{NeckVessels, "pongjdkelcbi"}},
             "1、双侧颈动脉内膜粗糙，双侧颈总动脉附壁斑块，双侧颈内动脉附壁斑块，双侧颈外动脉附壁斑块，"
             "双侧椎动脉走行扭曲，双侧椎动脉附壁斑块。\r\n"},
        Case{"right-only rows before left-only rows of the next pair",
             {{NeckVessels, "ije"}},
             "1、左颈动脉内膜粗糙，左颈总动脉附壁斑块，右颈外动脉附壁斑块。\r\n"},
        Case{"heart, neck with a normal side, normal eyes and thyroid, in generator order",
             {{Thyroid, ""}, {LeftEye, ""}, {RightEye, ""}, {NeckVessels, "c"}, {Heart, "a"}},
             "1、心。\r\n2、右颈总动脉附壁斑块。\r\n3、左侧颈动脉双眼甲状腺未见明显异常声像。"}));

INSTANTIATE_TEST_SUITE_P(
    EyesThyroidBreasts, HeartVesselImpressionCases,
    ::testing::Values(
        Case{"both eyes, same cataract", {{RightEye, "a"}, {LeftEye, "a"}}, "1、双眼白内障。\r\n"},
        Case{"right cataract, left haemorrhage", {{RightEye, "a"}, {LeftEye, "d"}},
             "1、右眼白内障。左眼玻璃体出血。\r\n"},
        Case{"same diseases ticked in another order are not merged", {{RightEye, "ad"}, {LeftEye, "da"}},
             "1、右眼白内障伴玻璃体出血。左眼白内障伴玻璃体出血。\r\n"},
        Case{"right diseased, left normal", {{RightEye, "gm"}, {LeftEye, ""}},
             "1、右眼完全性玻璃体后脱离伴脉络膜黑色素瘤。\r\n2、左眼未见明显异常声像。"},
        Case{"left eye alone", {{LeftEye, "f"}}, "1、左眼部分性玻璃体后脱离。\r\n"},
        Case{"thyroid chain with 伴 in list order", {{Thyroid, "hb"}}, "1、结节性甲状腺肿伴甲状腺癌。\r\n"},
        Case{"thyroid normal beside a diseased heart", {{Heart, "a"}, {Thyroid, ""}},
             "1、心。\r\n2、甲状腺未见明显异常声像。"},
        Case{"breast: 积乳囊肿 before 囊肿 whatever the tick order", {{RightBreast, "hi"}},
             "1、右乳腺积乳囊肿伴乳腺囊肿。\r\n"},
        Case{"both breasts with the same selection", {{RightBreast, "a"}, {LeftBreast, "a"}},
             "1、双乳腺小叶增生。\r\n"},
        Case{"both breasts, different", {{RightBreast, "a"}, {LeftBreast, "j"}},
             "1、右乳腺小叶增生。左乳腺实性占位（考虑乳腺纤维腺瘤可能）。\r\n"},
        Case{"left breast diseased, right normal", {{RightBreast, ""}, {LeftBreast, "d"}},
             "1、左乳腺低回声结节（考虑增生性结节可能）。\r\n2、右侧乳房未见明显异常声像。"},
        Case{"breast cancer with lobular hyperplasia", {{LeftBreast, "la"}},
             "1、左乳腺小叶增生伴乳腺实性占位（考虑乳腺癌可能）。\r\n"}));

INSTANTIATE_TEST_SUITE_P(
    BodySurfaceAndLimbs, HeartVesselImpressionCases,
    ::testing::Values(
        Case{"direct inguinal hernia", {{BodySurface, "z"}}, "1、腹股沟区囊实混合性肿物（考虑腹股沟直疝）。\r\n"},
        Case{"the 27th disease, marker 0, joins with a comma", {{BodySurface, "0a"}},
             "1、皮下椭圆形结节（考虑淋巴结反应性增生），腹股沟区囊实混合性肿物（考虑股疝）。\r\n"},
        Case{"body surface normal after the normal list", {{Thyroid, ""}, {BodySurface, ""}},
             "甲状腺未见明显异常声像。体表肿胀处扫查未见明显异常声像。"},
        Case{"left limb: thrombophlebitis before the valve disease", {{LeftLowerLimb, "hl"}},
             "1、左下肢血栓性静脉炎，左下肢深静脉瓣功能不全。\r\n"},
        Case{"right limb: every phrase carries the side", {{RightLowerLimb, "ka"}},
             "1、右下肢动脉硬化闭塞症，右下肢深静脉血栓形成。\r\n"},
        Case{"both limbs with equal selections are never merged", {{RightLowerLimb, "a"}, {LeftLowerLimb, "a"}},
             "1、右下肢动脉硬化闭塞症。左下肢动脉硬化闭塞症。\r\n"},
        Case{"right limb diseased, left normal", {{RightLowerLimb, "j"}, {LeftLowerLimb, ""}},
             "1、右下肢浅静脉瓣功能不全。\r\n2、左下肢血管扫查未见明显异常声像。"},
        Case{"both limbs normal", {{RightLowerLimb, ""}, {LeftLowerLimb, ""}}, "双下肢血管扫查未见明显异常声像。"},
        Case{"all venous diseases in their order", {{RightLowerLimb, "jihlk"}},
             "1、右下肢深静脉血栓形成，右下肢血栓性静脉炎，右下肢深静脉瓣功能不全，右下肢穿静脉瓣功能不全，"
             "右下肢浅静脉瓣功能不全。\r\n"}));

TEST(HeartVesselImpression, AppendsToCurrentTextAndNumbersFromOneAgain) {
    const std::string once = conclude({{Heart, "a"}, {BodySurface, "y"}});
    EXPECT_EQ(once, "1、心。\r\n2、腹股沟区囊实混合性肿物（考虑腹股沟斜疝）。\r\n");
    EXPECT_EQ(conclude({{Heart, "a"}, {BodySurface, "y"}}, once), once + once);
}

// Every organ's diseases: the tick order never changes the phrase, and no two diseases of one
// organ share a phrase (a row keyed to the wrong marker shows up as a duplicate or a gap).
struct OrganLists {
    int organ;
    const char* markers;
    const char* side;  // the side word of a single right/left box, "" for single boxes
};

constexpr OrganLists kOrgans[] = {
    {Heart, "a", ""},          {NeckVessels, "abcdefghijklmnopqr", ""}, {RightEye, "abcdefghijklm", "右"},
    {LeftEye, "abcdefghijklm", "左"}, {Thyroid, "abcdefgh", ""},     {RightBreast, "abcdefghijklm", ""},
    {LeftBreast, "abcdefghijklm", ""}, {BodySurface, "abcdefghijklmnopqrstuvwxyz0", ""},
    {RightLowerLimb, "abcdefghijkl", "右"}, {LeftLowerLimb, "abcdefghijkl", "左"},
};

TEST(HeartVesselImpression, EveryDiseaseHasItsOwnPhraseAndTickOrderDoesNotMatter) {
    for (const OrganLists& o : kOrgans) {
        const std::string all = o.markers;
        const std::string reversed(all.rbegin(), all.rend());
        EXPECT_EQ(conclude({{o.organ, all}}), conclude({{o.organ, reversed}})) << o.organ;

        std::set<std::string> seen;
        for (char m : all) {
            const std::string text = conclude({{o.organ, std::string(1, m)}});
            EXPECT_TRUE(text.starts_with("1、")) << o.organ << m << text;
            EXPECT_EQ(text.find("{s}"), std::string::npos) << text;
            if (*o.side) {
                EXPECT_NE(text.find(std::string("1、") + o.side), std::string::npos) << text;
            }
            // The neck's normal-side name may follow; take the item alone.
            const std::string item = text.substr(0, text.find("\r\n"));
            EXPECT_TRUE(item.ends_with("。")) << item;
            EXPECT_TRUE(seen.insert(item).second) << o.organ << " marker " << m << " repeats " << item;
        }
    }
}

}  // namespace
}  // namespace usws::report
