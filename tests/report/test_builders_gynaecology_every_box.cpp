// Every organ box with every disease of its list, one at a time and all together, through both
// generators in both report types: every box has its builders, nothing crashes, and no text is
// empty where a phrase is expected. The gynaecology and pregnancy builders are held to more:
// a phrase ending in "。" and no doubled punctuation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/Generators.h"

namespace usws::report {
namespace {

using namespace organ;

std::string markersOf(std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t n = from; n <= to; ++n) s += marker(int(n));
    return s;
}

bool isGyn(int i) {
    return i == Uterus || i == RightAdnexa || i == LeftAdnexa || i == VeryEarlyPregnancy || i == EarlyPregnancy ||
           i == EarlyMidPregnancy || i == MidLatePregnancy;
}

void expectCleanPunctuation(const std::string& text, const std::string& where) {
    for (const char* bad : {"，，", "。。", "，。", "。，"})
        EXPECT_EQ(text.find(bad), std::string::npos) << where << " has " << bad << ": " << text;
}

// The selections worth trying for a box: each disease alone, the whole list, the whole list in
// reverse tick order.
std::vector<std::string> selectionsFor(const OrganEntry& e) {
    std::vector<std::string> out;
    const std::size_t n = e.diseases.size();
    for (std::size_t k = 1; k <= n; ++k) out.push_back(std::string(marker(int(k))));
    const std::string all = markersOf(1, n);
    out.push_back(all);
    out.emplace_back(all.rbegin(), all.rend());
    return out;
}

TEST(EveryBox, EachBoxHasBothBuildersWhenItHasADiseaseList) {
    const BuilderRegistry& reg = BuilderRegistry::instance();
    for (const OrganEntry& e : organEntries()) {
        if (e.diseases.empty()) continue;
        EXPECT_NE(reg.impression(e.index), nullptr) << e.caption;
        EXPECT_NE(reg.findings(e.index), nullptr) << e.caption;
    }
}

TEST(EveryBox, EveryDiseaseAloneAndAllTogetherWritesText) {
    for (const OrganEntry& e : organEntries()) {
        if (e.diseases.empty()) continue;
        for (const std::string& s : selectionsFor(e)) {
            TickedBoxes ticked{};
            ticked[e.index] = true;
            OrganSelection sel;
            ASSERT_TRUE(sel.setSelection(e.index, s)) << e.caption << " " << s;
            const std::string where = std::string(e.caption) + "=" + s;
            EXPECT_FALSE(composeConclusion(ticked, sel, {}).empty()) << where;
            for (bool colour : {true, false})
                EXPECT_FALSE(composeDescription(ticked, sel, colour, {}).empty()) << where << (colour ? " 彩超" : " B超");
        }
    }
}

// The builders of this group, called directly, for every selection above.
TEST(EveryBox, GynaecologyBuildersWriteWholeSentences) {
    const BuilderRegistry& reg = BuilderRegistry::instance();
    for (const OrganEntry& e : organEntries()) {
        if (!isGyn(e.index)) continue;
        const ImpressionBuilder* ib = reg.impression(e.index);
        const FindingsBuilder* fb = reg.findings(e.index);
        ASSERT_TRUE(ib && fb) << e.caption;
        for (const std::string& s : selectionsFor(e)) {
            const std::string where = std::string(e.caption) + "=" + s;
            // The uterus's pouch fluid alone has no phrase of its own; the generator writes the item.
            if (!(e.index == Uterus && s == "v")) {
                const ImpressionResult ir = (*ib)({s, {}});
                ASSERT_FALSE(ir.text.empty()) << where;
                EXPECT_TRUE(ir.text.ends_with("。")) << where << ": " << ir.text;
                // The adnexa's ectopic phrases end "检查。）" before the chain's stop.
                if (e.index != RightAdnexa && e.index != LeftAdnexa) expectCleanPunctuation(ir.text, where);
            }
            for (bool colour : {true, false}) {
                const FindingsResult fr = (*fb)({s, {}, colour});
                ASSERT_FALSE(fr.text.empty()) << where;
                EXPECT_TRUE(fr.text.ends_with("。")) << where << ": " << fr.text;
                expectCleanPunctuation(fr.text, where + (colour ? " 彩超" : " B超"));
                if (!colour) { EXPECT_EQ(fr.text.find("CDFI："), std::string::npos) << where; }
            }
        }
    }
}

TEST(EveryBox, EveryBoxTickedWithItsWholeListAtOnce) {
    TickedBoxes ticked{};
    OrganSelection sel;
    for (const OrganEntry& e : organEntries()) {
        ticked[e.index] = true;
        if (!e.diseases.empty()) { ASSERT_TRUE(sel.setSelection(e.index, markersOf(1, e.diseases.size()))); }
    }
    // The uterus's unclear view silences the adnexa; without it they are written.
    for (bool unclear : {true, false}) {
        if (!unclear) { ASSERT_TRUE(sel.setSelection(Uterus, markersOf(1, 22))); }
        const std::string impression = composeConclusion(ticked, sel, {});
        EXPECT_FALSE(impression.empty());
        EXPECT_EQ(impression.find("、双附件") != std::string::npos, !unclear) << impression;
        for (bool colour : {true, false}) {
            const std::string findings = composeDescription(ticked, sel, colour, {});
            EXPECT_TRUE(findings.starts_with("胎儿：\r\n宫内可见1个胎儿")) << findings.substr(0, 60);
            EXPECT_NE(findings.find("\r\n\r\n母体：\r\n"), std::string::npos);
            EXPECT_EQ(findings.find("双侧卵巢增大") != std::string::npos, !unclear);
        }
    }
}

}  // namespace
}  // namespace usws::report
