#pragma once
// The station's DICOM settings, kept in set.dll section [dicom].
#include <string>

#include "dicom/DicomNet.h"

namespace usws::dicom {

struct DicomSettings {
    std::string stationAe = kDefaultCallingAe;
    std::string worklistHost;
    int worklistPort = 104;
    std::string worklistAe = kDefaultCalledAe;
    std::string pacsHost;
    int pacsPort = 104;
    std::string pacsAe = kDefaultCalledAe;
    bool sendAfterFiling = false;
    std::string stationName;  // Station Name in the objects sent (empty: not sent)
    // TLS: a switch per server, one set of files for the station.
    bool worklistTls = false;
    bool pacsTls = false;
    TlsConfig tls;  // tls.enabled unused here: the switches above say which server uses it
    // Storage commitment: asked after each send; the reports arrive on commitPort of this station
    // (over TLS when the PACS is reached over TLS).
    bool commitment = false;
    int commitPort = 0;  // 0: not listening
    // The RIS's MPPS server, told when a worklist examination starts and ends (empty host: not told).
    std::string mppsHost;
    int mppsPort = 104;
    std::string mppsAe = kDefaultCalledAe;
    bool mppsTls = false;

    DicomServer worklist() const { return withTls({worklistHost, worklistPort, stationAe, worklistAe, 10, stationName, {}}, worklistTls); }
    DicomServer pacs() const {
        DicomServer s = withTls({pacsHost, pacsPort, stationAe, pacsAe, 10, stationName, {}}, pacsTls);
        s.commitment = commitment;
        return s;
    }

    DicomServer mpps() const { return withTls({mppsHost, mppsPort, stationAe, mppsAe, 10, stationName, {}}, mppsTls); }

private:
    DicomServer withTls(DicomServer s, bool on) const {
        s.tls = tls;
        s.tls.enabled = on;
        return s;
    }
};

// Missing or unusable values read as the defaults above.
DicomSettings readDicomSettings(const std::string& settingsFile);
bool writeDicomSettings(const std::string& settingsFile, const DicomSettings& s);

}  // namespace usws::dicom
