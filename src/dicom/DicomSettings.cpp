#include "dicom/DicomSettings.h"

#include <QString>

#include "common/Text.h"
#include "dicom/DicomText.h"
#include "settings/SettingsKeys.h"

namespace usws::dicom {

namespace {
int port(const std::string& text, int fallback) {
    const std::string t = removeSpaces(text);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 5) return fallback;
    const int p = std::stoi(t);
    return p >= 1 && p <= 65535 ? p : fallback;
}
std::string ae(const std::string& text, const char* fallback) {
    std::string t = trimRightSpaces(text);
    return checkAeTitle(t).empty() ? t : std::string(fallback);
}
}  // namespace

DicomSettings readDicomSettings(const std::string& f) {
    DicomSettings s;
    auto get = [&](const keys::SettingKey& key) { return keys::read(f, key); };
    s.stationAe = ae(get(keys::kDicomStationAe), kDefaultCallingAe);
    s.worklistHost = removeSpaces(get(keys::kWorklistHost));
    s.worklistPort = port(get(keys::kWorklistPort), 104);
    s.worklistAe = ae(get(keys::kWorklistAe), kDefaultCalledAe);
    s.pacsHost = removeSpaces(get(keys::kPacsHost));
    s.pacsPort = port(get(keys::kPacsPort), 104);
    s.pacsAe = ae(get(keys::kPacsAe), kDefaultCalledAe);
    s.sendAfterFiling = get(keys::kSendAfterFiling) == "1";
    // Station Name is a short string: at most 16 characters, no backslash.
    s.stationName = trimRightSpaces(get(keys::kDicomStationName));
    if (QString::fromStdString(s.stationName).size() > 16 || s.stationName.find('\\') != std::string::npos)
        s.stationName.clear();
    return s;
}

bool writeDicomSettings(const std::string& f, const DicomSettings& s) {
    bool ok = true;
    auto set = [&](const keys::SettingKey& key, const std::string& v) { ok = keys::write(f, key, v) && ok; };
    set(keys::kDicomStationAe, s.stationAe);
    set(keys::kWorklistHost, s.worklistHost);
    set(keys::kWorklistPort, std::to_string(s.worklistPort));
    set(keys::kWorklistAe, s.worklistAe);
    set(keys::kPacsHost, s.pacsHost);
    set(keys::kPacsPort, std::to_string(s.pacsPort));
    set(keys::kPacsAe, s.pacsAe);
    set(keys::kSendAfterFiling, s.sendAfterFiling ? "1" : "0");
    set(keys::kDicomStationName, s.stationName);
    return ok;
}

}  // namespace usws::dicom
