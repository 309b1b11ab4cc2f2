#include "dicom/DicomSettings.h"

#include <QString>

#include "common/Text.h"
#include "dicom/DicomText.h"
#include "settings/IniFile.h"

namespace usws::dicom {

namespace {
constexpr const char* kSection = "dicom";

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
    auto get = [&](const char* key) { return ini::readValue(f, kSection, key, ""); };
    s.stationAe = ae(get("aet"), kDefaultCallingAe);
    s.worklistHost = removeSpaces(get("wlhost"));
    s.worklistPort = port(get("wlport"), 104);
    s.worklistAe = ae(get("wlaet"), kDefaultCalledAe);
    s.pacsHost = removeSpaces(get("pacshost"));
    s.pacsPort = port(get("pacsport"), 104);
    s.pacsAe = ae(get("pacsaet"), kDefaultCalledAe);
    s.sendAfterFiling = get("send") == "1";
    // Station Name is a short string: at most 16 characters, no backslash.
    s.stationName = trimRightSpaces(get("station"));
    if (QString::fromStdString(s.stationName).size() > 16 || s.stationName.find('\\') != std::string::npos)
        s.stationName.clear();
    return s;
}

bool writeDicomSettings(const std::string& f, const DicomSettings& s) {
    bool ok = true;
    auto set = [&](const char* key, const std::string& v) { ok = ini::writeValue(f, kSection, key, v) && ok; };
    set("aet", s.stationAe);
    set("wlhost", s.worklistHost);
    set("wlport", std::to_string(s.worklistPort));
    set("wlaet", s.worklistAe);
    set("pacshost", s.pacsHost);
    set("pacsport", std::to_string(s.pacsPort));
    set("pacsaet", s.pacsAe);
    set("send", s.sendAfterFiling ? "1" : "0");
    set("station", s.stationName);
    return ok;
}

}  // namespace usws::dicom
