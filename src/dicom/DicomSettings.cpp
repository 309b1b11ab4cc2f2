/*
 * Turns the text values of the settings file into the typed fields of DicomSettings and writes
 * them back. Reading never reports an error: a bad port, an AE title that checkAeTitle rejects or
 * an unusable station name becomes the default or empty. Writing stores every field, with booleans
 * as "1" or "0", and says whether all the writes succeeded.
 */
#include "dicom/DicomSettings.h"

#include <QString>

#include "common/Text.h"
#include "dicom/DicomText.h"
#include "settings/SettingsKeys.h"

namespace usws::dicom {

namespace {
// Only digits are accepted, at most five of them, so std::stoi can neither throw nor overflow. A
// value that passes this but lies outside 1–65535, such as 70000 or 0, also gives the fallback.
int port(const std::string& text, int fallback) {
    const std::string t = removeSpaces(text);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 5) return fallback;
    const int p = std::stoi(t);
    return p >= 1 && p <= 65535 ? p : fallback;
}
// Trailing spaces are padding in an AE title, so they are dropped before the check. A title that
// is still rejected is silently replaced by the fallback.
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
    // The length is counted in QString UTF-16 units, not bytes, so 16 Chinese characters pass
    // although their UTF-8 form is 48 bytes.
    if (QString::fromStdString(s.stationName).size() > 16 || s.stationName.find('\\') != std::string::npos)
        s.stationName.clear();
    s.worklistTls = get(keys::kWorklistTls) == "1";
    s.pacsTls = get(keys::kPacsTls) == "1";
    s.tls.caFile = trimRightSpaces(get(keys::kTlsCaFile));
    s.tls.certFile = trimRightSpaces(get(keys::kTlsCertFile));
    s.tls.keyFile = trimRightSpaces(get(keys::kTlsKeyFile));
    // Checking the servers is the default: only an explicit "0" turns it off.
    s.tls.verifyPeer = get(keys::kTlsVerifyPeer) != "0";
    s.commitment = get(keys::kCommitment) == "1";
    // Unlike the other ports the fallback here is 0, so an empty or bad value means the station
    // does not listen. writeDicomSettings stores 0 as empty text, which reads back as 0.
    s.commitPort = port(get(keys::kCommitPort), 0);
    s.mppsHost = removeSpaces(get(keys::kMppsHost));
    s.mppsPort = port(get(keys::kMppsPort), 104);
    s.mppsAe = ae(get(keys::kMppsAe), kDefaultCalledAe);
    s.mppsTls = get(keys::kMppsTls) == "1";
    return s;
}

bool writeDicomSettings(const std::string& f, const DicomSettings& s) {
    bool ok = true;
    // The write comes before &&, so every key is still written after an earlier failure; ok only
    // remembers that a failure happened.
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
    set(keys::kWorklistTls, s.worklistTls ? "1" : "0");
    set(keys::kPacsTls, s.pacsTls ? "1" : "0");
    set(keys::kTlsCaFile, s.tls.caFile);
    set(keys::kTlsCertFile, s.tls.certFile);
    set(keys::kTlsKeyFile, s.tls.keyFile);
    set(keys::kTlsVerifyPeer, s.tls.verifyPeer ? "1" : "0");
    set(keys::kCommitment, s.commitment ? "1" : "0");
    set(keys::kCommitPort, s.commitPort > 0 ? std::to_string(s.commitPort) : std::string());
    set(keys::kMppsHost, s.mppsHost);
    set(keys::kMppsPort, std::to_string(s.mppsPort));
    set(keys::kMppsAe, s.mppsAe);
    set(keys::kMppsTls, s.mppsTls ? "1" : "0");
    return ok;
}

}  // namespace usws::dicom
