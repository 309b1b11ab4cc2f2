#pragma once
#include <string>

namespace usws::report {

// The remark that "快速备注" writes: the fetal remark when "中晚孕" or "早中孕" is ticked (whatever
// their diseases), the general remark otherwise. It replaces the remark box's text.
std::string quickRemark(bool midLatePregnancyTicked, bool earlyMidPregnancyTicked);

extern const char* const kFetalRemark;
extern const char* const kGeneralRemark;

}  // namespace usws::report
