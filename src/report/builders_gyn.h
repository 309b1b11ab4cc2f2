#pragma once
// Builders of the gynaecology and pregnancy boxes, shared between the group's files:
// builders_gynaecology.cpp (子宫, 附件, registration) and builders_gyn_pregnancy.cpp (早早孕, 早孕,
// 早中孕, 中晚孕). Each takes the organ's selection (never empty) and, for findings, the report type.
#include <string_view>

#include "report/Builders.h"

namespace usws::report::gyn {

ImpressionResult uterusImpression(const ImpressionInput& in);
FindingsResult uterusFindings(const FindingsInput& in);

// Right and left adnexa share one list and one builder; the side goes into the generator's mark.
ImpressionResult adnexaImpression(const ImpressionInput& in);
FindingsResult adnexaFindings(const FindingsInput& in);

ImpressionResult veryEarlyPregnancyImpression(const ImpressionInput& in);
FindingsResult veryEarlyPregnancyFindings(const FindingsInput& in);

ImpressionResult earlyPregnancyImpression(const ImpressionInput& in);
FindingsResult earlyPregnancyFindings(const FindingsInput& in);

ImpressionResult earlyMidPregnancyImpression(const ImpressionInput& in);
FindingsResult earlyMidPregnancyFindings(const FindingsInput& in);

ImpressionResult midLatePregnancyImpression(const ImpressionInput& in);
FindingsResult midLatePregnancyFindings(const FindingsInput& in);

// Uterine wall and cervix sentences that the pregnancy boxes repeat from the uterus.
inline constexpr std::string_view kDoubleUterus =
    "子宫横切面见两个宫腔，可见两个宫颈及两条阴道气体回声，";
inline constexpr std::string_view kBicornuateUterus =
    "子宫横面见宫底有一凹陷，子宫中段至宫底可见两个宫腔，只见单个宫颈，";
inline constexpr std::string_view kSeptateUterus =
    "子宫横切面见宫底平滑，横径增宽，其内可见两个宫腔内膜回声，中央有一条状等回声的隔，";
inline constexpr std::string_view kBulgingSurface = "子宫表面局部隆起，";
inline constexpr std::string_view kSubserousFibroid =
    "子宫壁浆膜下见一类圆形欠均质低回声区，大小mmXmmXmm，边缘欠清晰，内呈旋涡样";
inline constexpr std::string_view kIntramuralFibroid =
    "子宫前/后壁肌层内见一类圆形欠均质低回声区，大小mmXmmXmm，边缘欠清晰，内呈旋涡样";
inline constexpr std::string_view kFibroidFlow = "，CDFI病灶内部及边缘未见血流信号/病灶边缘可见血流信号，";
inline constexpr std::string_view kPouchFluid = "子宫直肠窝可见片状无回声区，范围mmXmm。";

}  // namespace usws::report::gyn
