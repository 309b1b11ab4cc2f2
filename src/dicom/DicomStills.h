#pragma once
// The stills filed with an examination go to the PACS with its report picture and PDF: one Secondary
// Capture series in the examination's study, one instance per still in the order of the grabs, the
// pixels as filed (their overlay of marks stays on the station). Their UIDs are made on the first send
// and kept in a side table (records_dicom_stills, keyed by the still, removed with the examination
// row), so a resend replaces the same instances and the outbox counts each one as kept or not.
#include <string>
#include <vector>

#include "dicom/DicomNet.h"
#include "records/ExamDatabase.h"

namespace usws::dicom {

struct SendJob;

inline constexpr const char* kStillsUidTable = "records_dicom_stills";
// The picture is series 1, the PDF series 2.
inline constexpr int kStillsSeriesNumber = 3;

struct StillToSend {
    long long id = 0;     // the still's storage key
    int seq = 0;          // 1, 2, … in the order of the grabs: the instance number
    std::string taken;    // time of the grab, "YYYY-MM-DD HH:MM:SS"
    std::string format;   // "jpg" or "png"
    std::string data;     // the encoded still as filed
    std::string seriesUid, sopUid;
};

// The stills of examination row `rowid` with their UIDs, made and kept where missing (database
// thread). `ok` (when given) is false when the stills or their UIDs could not be read or written.
std::vector<StillToSend> stillsToSend(records::ExamDatabase& db, long long rowid, bool* ok = nullptr);

// The UIDs the examination's stills were given so far (seq, series and SOP Instance UID; no data),
// in their order, without making any.
std::vector<StillToSend> stillUids(records::Table& t, long long rowid);

// The objects of the job's stills, in their order. A still whose bytes do not decode is left out
// (db check reports it); it could never be sent.
std::vector<DicomObject> stillObjects(const SendJob& job);

}  // namespace usws::dicom
