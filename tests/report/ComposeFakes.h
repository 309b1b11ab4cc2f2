#pragma once
// A builder registry for generator tests: the real builders of this group, and for the organs
// of the other groups stand-ins whose text shows exactly what the generator passed in
// (side word, selection), so the generator's own rules are tested apart from any wording.
#include "report/Builders.h"
#include "report/ComposeArgs.h"

namespace usws::report::test {

inline std::string tag(std::string_view side, std::string_view name, std::string_view sel) {
    return std::string(side) + std::string(name) + "[" + std::string(sel) + "]";
}

inline BuilderRegistry fakeRegistry() {
    using namespace organ;
    BuilderRegistry r = BuilderRegistry::instance();
    auto imp = [&](int i, std::string_view name) {
        r.setImpression(i, [name](const ImpressionInput& in) {
            ImpressionResult res;
            res.text = tag(in.side, name, in.selection) + "。";
            return res;
        });
    };
    imp(Heart, "心");
    imp(Thyroid, "甲");
    imp(RightEye, "眼");
    imp(LeftEye, "眼");
    imp(RightBreast, "乳");
    imp(LeftBreast, "乳");
    imp(BodySurface, "体");
    imp(RightLowerLimb, "肢");
    imp(LeftLowerLimb, "肢");
    imp(EarlyMidPregnancy, "中");
    imp(MidLatePregnancy, "晚");
    r.setImpression(NeckVessels, [](const ImpressionInput& in) {
        ImpressionResult res;
        res.text = tag({}, "颈", in.selection) + "。";
        res.normalSide = in.selection == "c" ? "左侧颈动脉" : "";
        return res;
    });
    r.setImpression(Uterus, [](const ImpressionInput& in) {
        ImpressionResult res;
        if (marked(in.selection, 'v')) res.pelvicFluid = true;
        res.text = tag({}, "宫", in.selection) + "。";
        if (marked(in.selection, 'w')) {
            res.text = "膀胱不充盈，子宫附件图象模糊难辨。";
            res.pelvicFluid = false;
        }
        return res;
    });
    for (auto [i, fluid, name] : {std::tuple{VeryEarlyPregnancy, 'k', "早早"}, std::tuple{EarlyPregnancy, 'i', "早"}}) {
        r.setImpression(i, [fluid, name](const ImpressionInput& in) {
            ImpressionResult res;
            if (marked(in.selection, fluid)) res.pelvicFluid = true;
            res.text = tag({}, name, in.selection) + "。";
            return res;
        });
    }
    for (int i : {RightAdnexa, LeftAdnexa}) {
        r.setImpression(i, [](const ImpressionInput& in) {
            ImpressionResult res;
            res.text = tag({}, "附", in.selection) + "。";
            res.bilateral = anyMarked(in.selection, "cd");
            return res;
        });
        r.setFindings(i, [](const FindingsInput& in) {
            FindingsResult res;
            res.text = tag({}, "附件", in.selection) + "。";
            res.bilateral = anyMarked(in.selection, "cd");
            return res;
        });
    }
    auto fnd = [&](int i, std::string_view name, bool cdfi) {
        r.setFindings(i, [name, cdfi](const FindingsInput& in) {
            return FindingsResult{tag(in.side, name, in.selection) + "。", cdfi, false};
        });
    };
    fnd(Heart, "心", true);
    fnd(NeckVessels, "颈", true);
    fnd(RightEye, "眼", true);
    fnd(LeftEye, "眼", true);
    fnd(Thyroid, "甲", false);
    fnd(RightBreast, "乳", false);
    fnd(LeftBreast, "乳", false);
    fnd(BodySurface, "体", true);
    fnd(Uterus, "宫", false);
    fnd(VeryEarlyPregnancy, "早早", false);
    fnd(EarlyPregnancy, "早", false);
    fnd(EarlyMidPregnancy, "中", true);
    fnd(MidLatePregnancy, "晚", true);
    for (int i : {RightLowerLimb, LeftLowerLimb})
        r.setFindings(i, [](const FindingsInput& in) {
            return FindingsResult{"    " + tag(in.side, "肢", in.selection) + "\r\n", true, false};
        });
    return r;
}

inline const BuilderRegistry& fakes() {
    static const BuilderRegistry r = fakeRegistry();
    return r;
}

inline std::string conclusion(std::string_view boxes, std::string_view current = {}) {
    OrganPage p = organPage(boxes);
    return composeConclusion(p.ticked, p.selection, current, fakes());
}

inline std::string description(std::string_view boxes, bool colour = true, std::string_view current = {}) {
    OrganPage p = organPage(boxes);
    return composeDescription(p.ticked, p.selection, colour, current, fakes());
}

}  // namespace usws::report::test
