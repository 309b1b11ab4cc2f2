#pragma once
// Sending a filed examination to the PACS: its report picture as a Secondary Capture image (the
// picture is composed from the stills), its printed report as an Encapsulated PDF and the stills
// filed with it as a Secondary Capture series (DicomStills), one study, Specific Character Set
// ISO_IR 192. The UIDs are the examination's own (DicomRecords), so a resend replaces the same
// instances; an amended report gets new ones for its picture and PDF (DicomAmend).
//
// Three steps so that the database stays on its own thread and the network goes elsewhere:
//   prepareSend  (database thread) reads the row and its identity, creating UIDs when needed;
//   transmit     (any thread) renders the PDF, builds the objects and stores them;
//   recordOutcome (database thread) marks the examination sent, or keeps it in the outbox.
#include <QDateTime>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomStills.h"
#include "output/ReportContent.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"

namespace usws::dicom {

struct SendJob {
    long long rowid = 0;
    int index = -1;
    records::ExamRecord record;
    StudyIdentity identity;
    std::optional<records::Patient> patient;  // the register's patient of the examination
    std::string institution, stationName;     // filled by transmit from the settings
    std::vector<StillToSend> stills;           // filed with it: a series of their own in the study
    int instanceNumber = 1;                    // of the picture and the PDF: the report's version
    std::string amendmentMark;                 // the printed report's mark of an amended version
    std::string failure;                       // why it cannot be sent now (transmit fails with it)
};

// The job for examination `index`; nullopt with a Chinese reason when there is no such examination.
std::optional<SendJob> prepareSend(records::ExamDatabase& db, int index, std::string& error);
std::optional<SendJob> prepareSendRowid(records::ExamDatabase& db, long long rowid, std::string& error);

// The patient ID sent for an examination: the register's, else (a file without the register) the
// worklist's, else the 住院号/门诊号 typed on the form, else one made from the study (stable with it).
std::string patientIdOf(const SendJob& job);
// Issuer of Patient ID: the register's numbering series (empty without the register).
std::string issuerOf(const SendJob& job);
// The person name sent: the worklist's as it came (its groups and ^ kept, never cut to the form's
// field), else the register's when it came from a worklist, else the name on the row.
std::string personNameOf(const SendJob& job);
// Patient's Sex sent: M, F, O or empty, as the physician or the worklist said.
std::string sexOf(const SendJob& job);

// The objects of a job: the picture (when the examination has one), the report PDF (bytes) and the stills.
std::vector<DicomObject> buildObjects(const SendJob& job, const QImage& picture, const std::string& pdfBytes);

// Writes an object as a DICOM file (its file meta header naming this program), e.g. to hand it on by
// other means or to check it with a validator.
bool saveObjectFile(const DicomObject& object, const std::string& path);

// Renders the report PDF (the 记录 page's report with the given title and paper) and stores the
// objects on the server. Safe on a worker thread.
NetResult transmit(const SendJob& job, const DicomServer& server, const AppState& state);

// Marks the outcome in the examination's send state, and the association in the DICOM log when
// `server` is given; commitment reports that came back on the send's own association are applied.
void recordOutcome(records::ExamDatabase& db, long long rowid, const NetResult& r, const QDateTime& now,
                   const DicomServer* server = nullptr);

// All three steps on the calling thread (the command line and the outbox at start-up).
NetResult sendExamination(records::ExamDatabase& db, int index, const DicomServer& server, const AppState& state,
                          const QDateTime& now);

// Sends every outbox entry due at `now`; returns how many were delivered. Stops early when the
// server cannot be reached (the others wait for their next turn).
int deliverDue(records::ExamDatabase& db, const DicomServer& server, const AppState& state, const QDateTime& now,
               std::string* lastError = nullptr);

}  // namespace usws::dicom
