#pragma once
// The name lists of set.dll that filing extends: departments (keys of [sjks], each holding its
// referring doctors as a "§" list) and examining doctors ([jcys] jcysxm, a "§" list, mirrored in
// AppState::examinerText / examiners). A filed examination's new names join the lists, so the next
// form offers them.
#include <functional>
#include <string>

#include "settings/AppState.h"

namespace usws {

// Whether a name can join a list without changing set.dll's structure: no line break, no "§"
// (which would split the list); as a key (asKey: departments) also no "=", no leading "[" or ";".
// A name that does not fit is filed with the examination but not listed.
bool fitsNameList(const std::string& name, bool asKey);

// What recordNames added; each text is empty when nothing was added for it.
struct NameListAdditions {
    std::string department;  // a new department (key of [sjks], AppState::departments)
    std::string referrer;    // a referring doctor newly listed under `referrerDepartment`
    std::string referrerDepartment;
    std::string examiner;    // a new examining doctor (jcysxm, AppState::examiners)
};

// Writes one value of set.dll; false when it could not be written.
using SettingWriter = std::function<bool(const std::string& file, const std::string& section,
                                         const std::string& key, const std::string& value)>;

// Adds the filed examination's department (with its referring doctor) and examining doctor to
// set.dll and AppState when they are new and fit. A referrer joins its department's list: with a
// new department as its first doctor, under a known one when not already there. Values are written
// through `write` (the window passes one that tells the user when a write fails; AppState keeps the
// names either way, as the controls do).
NameListAdditions recordNames(AppState& state, const std::string& department, const std::string& referrer,
                              const std::string& examiner, const SettingWriter& write = {});

}  // namespace usws
