#pragma once
// The codes an examination keeps for its patient line, and their texts: 性别, 年龄单位 and 地址标识.
// The database, set.dll (dz/dzh), the exported sheet and the peers keep the codes; every place that
// shows a code or reads one back from a text goes through these tables.
#include <array>
#include <string_view>

namespace usws::codes {

// 性别: 1 男, 2 女; anything else is not known.
inline constexpr int kMale = 1;
inline constexpr int kFemale = 2;

// "男", "女", or nullptr for a code that is neither (each place says "not known" its own way).
constexpr const char* sexText(int sex) { return sex == kMale ? "男" : sex == kFemale ? "女" : nullptr; }
// 1 for "男", 2 for "女", 0 for any other text.
constexpr int sexCode(std::string_view text) { return text == "男" ? kMale : text == "女" ? kFemale : 0; }

// 年龄单位, by code: 0 岁, 1 月, 2 天.
inline constexpr std::array<const char*, 3> kAgeUnits = {"岁", "月", "天"};

// The unit's text, nullptr for a code out of range.
constexpr const char* ageUnitText(int unit) {
    return unit >= 0 && unit < int(kAgeUnits.size()) ? kAgeUnits[std::size_t(unit)] : nullptr;
}
// The code of a unit's text, -1 for any other text.
constexpr int ageUnitCode(std::string_view text) {
    for (std::size_t i = 0; i < kAgeUnits.size(); ++i)
        if (text == kAgeUnits[i]) return int(i);
    return -1;
}

// 地址标识, by code: the caption before the address field.
inline constexpr std::array<const char*, 5> kAddressKinds = {"地址", "住院号", "门诊号", "床号", "部位"};

// The caption of a kind, nullptr for a code out of range.
constexpr const char* addressKindText(int kind) {
    return kind >= 0 && kind < int(kAddressKinds.size()) ? kAddressKinds[std::size_t(kind)] : nullptr;
}
// The kind of a caption, -1 for any other text.
constexpr int addressKindCode(std::string_view caption) {
    for (std::size_t i = 0; i < kAddressKinds.size(); ++i)
        if (caption == kAddressKinds[i]) return int(i);
    return -1;
}
// The kind set.dll keeps as its digit ("0" … "4"); -1 for any other text, a sign or a space included.
constexpr int addressKindOfSetting(std::string_view text) {
    return text.size() == 1 && text[0] >= '0' && text[0] < char('0' + kAddressKinds.size()) ? text[0] - '0' : -1;
}

}  // namespace usws::codes
