#pragma once
// The network side: verification (C-ECHO), the modality worklist (C-FIND) and storage (C-STORE) as
// a service class user, one association per call. Every call blocks its thread (never the GUI
// thread) and gives up within the server's timeout when the other side does not answer.
#include <QDate>

#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomTls.h"

class DcmDataset;

namespace usws::dicom {

inline constexpr const char* kDefaultCallingAe = "USWS";
inline constexpr const char* kDefaultCalledAe = "ANY-SCP";

struct DicomServer {
    std::string host;
    int port = 104;
    std::string callingAe = kDefaultCallingAe;  // this station
    std::string calledAe = kDefaultCalledAe;    // the server
    int timeoutSeconds = 10;                    // the whole exchange, from connecting to releasing
    std::string stationName;                    // this station's name in the objects it sends
    TlsConfig tls;                              // DICOM over TLS when tls.enabled
    bool commitment = false;                    // after a send, ask the PACS to commit the objects
    // After the commitment request the association stays open this long (within the timeout) for a
    // PACS that sends its report on it rather than on an association of its own.
    int commitReportWaitSeconds = 2;
};

// An object the PACS is asked to commit.
struct CommitObject {
    std::string sopClassUid, sopInstanceUid;
};

// What a storage commitment report says about one transaction.
struct CommitReport {
    std::string transactionUid;
    std::vector<CommitObject> committed;
    struct Failed {
        CommitObject object;
        unsigned reason = 0;  // Failure Reason: 0x0110 processing failure, 0x0112 no such object …
    };
    std::vector<Failed> failed;
};

// The outcome of one call. message is Chinese and says what went wrong (empty on success).
struct NetResult {
    bool ok = false;
    bool unreachable = false;  // no connection within the timeout, or the server went silent
    bool refused = false;      // the server answered and said no
    // The server will never take some of the objects (their kind is not among what it accepts):
    // retrying later cannot help, only the PACS's administrator can.
    bool permanent = false;
    std::vector<std::string> stored;  // SOP instance UIDs the server kept, in the order sent
    std::string message;
    // After a send: the storage commitment asked for (its transaction and objects), or why asking failed.
    std::string commitTransaction;
    std::vector<CommitObject> commitObjects;
    std::string commitError;
    // Commitment reports the PACS sent on the association of the request itself.
    std::vector<CommitReport> commitReports;
};

// One scheduled procedure step, texts in UTF-8 (names already decoded from their character set).
struct WorklistEntry {
    std::string patientName;  // as the form shows it: 张三
    std::string rawName;      // the person name with its separators, decoded
    std::string sex;          // 男 / 女 / empty
    std::string sexCode;      // M / F / O / empty, as the worklist said
    std::string birthDate;    // YYYYMMDD, a valid date or empty
    std::string patientId;
    std::string issuerOfPatientId;
    std::string admissionId;  // 住院号 when the patient is an inpatient
    std::string accessionNumber;
    std::string studyInstanceUid;
    std::string department;   // requesting service
    std::string referringPhysician;     // for the form: 李医生
    std::string referringPhysicianPn;   // the person name as it came: 李^医生
    std::string requestedProcedureId;
    std::string scheduledStepId;
    std::string scheduledDate;  // YYYYMMDD
    std::string scheduledTime;  // HHMM[SS]
    std::string procedure;      // requested procedure description
    std::string modality;
};

NetResult echo(const DicomServer& server);

// The scheduled ultrasound procedure steps of `date` for this station (the calling AE title).
NetResult findWorklist(const DicomServer& server, const QDate& date, std::vector<WorklistEntry>& out,
                       const std::string& modality = "US");

// Objects to store, each a complete dataset with its SOP class and instance UIDs.
struct DicomObject {
    std::string sopClassUid;
    std::string sopInstanceUid;
    std::shared_ptr<DcmDataset> dataset;
};
// Stores every object on one association. An object whose kind the server does not accept is
// skipped (the others still go) and makes the result permanent; any other failure stops the send.
NetResult store(const DicomServer& server, const std::vector<DicomObject>& objects);

// The Chinese text of a store status other than success (0xA7xx out of resources …).
std::string storeStatusText(unsigned status);
// What an object of this SOP class is, in the words the user knows: 报告图像, 报告单 PDF.
std::string objectKindText(const std::string& sopClassUid);

// The DICOM sex code for the texts of the form's sex box: 男 M, 女 F, blank empty, anything else O.
std::string sexCode(const std::string& formText);

// This program's identity on the association and in the objects' file meta information.
inline constexpr const char* kImplementationClassUid = "2.25.166310874215287735373349216829404151027";
inline constexpr const char* kImplementationVersion = "USWS_1";

}  // namespace usws::dicom
