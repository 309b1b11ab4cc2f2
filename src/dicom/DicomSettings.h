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

    DicomServer worklist() const { return {worklistHost, worklistPort, stationAe, worklistAe, 10, stationName}; }
    DicomServer pacs() const { return {pacsHost, pacsPort, stationAe, pacsAe, 10, stationName}; }
};

// Missing or unusable values read as the defaults above.
DicomSettings readDicomSettings(const std::string& settingsFile);
bool writeDicomSettings(const std::string& settingsFile, const DicomSettings& s);

}  // namespace usws::dicom
