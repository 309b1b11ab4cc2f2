/*
 * Records the department, referrer and examiner names entered for an examination in AppState's
 * lists and in the settings file, returning which names were new. Referrers are kept per
 * department as a "§" list under the department's key; examiners are kept as one "§" list, whose
 * text is held in st.examinerText. Writes go through the given writer when it is set, and straight
 * to the profile file otherwise.
 */
#include "settings/NameLists.h"

#include <algorithm>
#include <vector>

#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

namespace usws {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Empty names and names with line breaks or "§" are rejected. As a key, a name must also have no
// '=', which the reader would split at, and must not start with '[', which would read as a header.
bool fitsNameList(const std::string& name, bool asKey) {
    if (name.empty()) return false;
    if (name.find_first_of("\r\n") != std::string::npos || name.find("§") != std::string::npos) return false;
    if (!asKey) return true;
    return name.find('=') == std::string::npos && name.front() != '[' && name.front() != ';';
}

NameListAdditions recordNames(AppState& st, const std::string& department, const std::string& referrer,
                              const std::string& examiner, const SettingWriter& writer) {
    const std::string set = st.settingsPath();
    auto write = [&](const char* section, const std::string& key, const std::string& value) {
        if (writer)
            writer(set, section, key, value);
        else
            ini::writeValue(set, section, key, value);
    };
    NameListAdditions added;
    if (fitsNameList(department, true)) {
        const bool referrerFits = fitsNameList(referrer, false);
        // Whether a department is new is decided from st.departments, not from the file.
        if (!contains(st.departments, department)) {
            st.departments.push_back(department);
            added.department = department;
            if (referrerFits) {
                added.referrer = referrer;
                added.referrerDepartment = department;
            }
            // The key is written even when the referrer is unfit, so a new department always
            // appears, with an empty value in that case.
            write(keys::kReferrersSection, department, referrerFits ? referrer + "§" : std::string());
        } else if (referrerFits) {
            const std::string old = ini::readValue(set, keys::kReferrersSection, department, "");
            if (!contains(splitList(old), referrer)) {
                added.referrer = referrer;
                added.referrerDepartment = department;
                write(keys::kReferrersSection, department, old + referrer + "§");
            }
        }
    }
    if (fitsNameList(examiner, false) && !contains(st.examiners, examiner)) {
        // The whole accumulated examiner text is rewritten each time, not just the new name.
        st.examinerText += examiner + "§";
        write(keys::kExaminers.section, keys::kExaminers.key, st.examinerText);
        st.examiners.push_back(examiner);
        added.examiner = examiner;
    }
    return added;
}

}  // namespace usws
