#pragma once
// What an examination needs for the PACS and is not among its 25 fields: the study identifiers
// (from the worklist, or generated for a walk-in patient and then kept, so a resend replaces the
// study instead of adding one) and the send state with its outbox. Two side tables of the
// examination database, keyed by the examination row's rowid like the pictures and removed with it:
//   records_dicom        identifiers, birth date, the worklist's order, UIDs of the objects, what the
//                        PACS kept, last successful send, a refusal retrying cannot mend
//   records_dicom_outbox one row per examination waiting to be sent: attempts, next attempt, last error
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::dicom {

// The worklist's order as the objects carry it.
struct Order {
    std::string personName;           // the patient's name as the worklist gave it, whole
    std::string sex;                  // M / F / O / empty: the form's sex box, else the worklist's
    bool sexKnown = false;            // false for examinations filed before the sex was kept
    std::string requestedProcedureId, scheduledStepId, procedureDescription, referringPhysician;
};

struct StudyIdentity {
    std::string studyUid, accessionNumber, patientId, birthDate;  // birthDate YYYYMMDD or empty
    std::string imageSeriesUid, imageUid, pdfSeriesUid, pdfUid;
    Order order;
    std::vector<std::string> stored;  // instance UIDs the PACS kept since the last send by hand
    bool complete() const {
        return !studyUid.empty() && !imageSeriesUid.empty() && !imageUid.empty() && !pdfSeriesUid.empty() &&
               !pdfUid.empty();
    }
};

// What the worklist tells about an examination before it is filed.
struct WorklistIdentity {
    std::string studyUid, accessionNumber, patientId, birthDate;
    Order order;
    bool empty() const { return studyUid.empty() && accessionNumber.empty() && patientId.empty(); }
};

// Refused: the PACS will not take an object of the examination; no automatic retry, the user may
// send again by hand once the PACS is changed.
enum class SendState { NotSent, Waiting, Retrying, Sent, Refused };

struct SendStatus {
    SendState state = SendState::NotSent;
    int attempts = 0;          // failed attempts so far
    QDateTime nextAttempt;     // when in the outbox
    QDateTime queuedAt;        // when it entered the outbox
    QDateTime sentAt;          // last successful send
    std::string lastError;
};

// The 记录 page's words for a state: 未发送, 待发送, 发送失败（重试中）, 已发送.
std::string sendStateText(const SendStatus& s);

// A new UID: "2.25." and a random 128-bit UUID in decimal, which needs no registered root.
std::string newUid();

// Wait before attempt n + 1 after n failed ones: 30 s, doubling, at most one hour.
int backoffSeconds(int failedAttempts);

class DicomRecords {
public:
    explicit DicomRecords(records::Table& table) : t_(table) {}

    // Creates the side tables and their triggers when missing.
    bool ensureTables();

    // rowid of the row with this 项目索引 (0 when none).
    long long rowidOf(int index);

    std::optional<StudyIdentity> identity(long long rowid);
    // The identity of an examination, completed with new UIDs (and kept) where it lacks them.
    std::optional<StudyIdentity> identityFor(long long rowid);
    // The worklist's identifiers for a freshly filed examination.
    bool setWorklistIdentity(long long rowid, const WorklistIdentity& w);
    // The sex the form said (M / F / O / empty), for an examination filed without a worklist item.
    bool setSex(long long rowid, const std::string& sex);

    // Puts the examination in the outbox, due now (an entry already there becomes due now). A send
    // by hand: everything goes again and an earlier refusal is forgotten.
    bool enqueue(long long rowid, const QDateTime& now);
    bool markSent(long long rowid, const QDateTime& now);
    // One more failed attempt: stays in the outbox, next attempt after the back-off.
    bool markFailed(long long rowid, const QDateTime& now, const std::string& error);
    // The PACS will never take part of it: out of the outbox, the reason kept.
    bool markRefused(long long rowid, const QDateTime& now, const std::string& error);
    // Instances the PACS kept (an automatic retry sends only the rest).
    bool addStored(long long rowid, const std::vector<std::string>& uids);

    struct OutboxEntry {
        long long rowid = 0;
        int index = -1;
        std::string itemName;
        SendStatus status;
    };
    // Everything waiting to be sent, next attempt first.
    std::vector<OutboxEntry> outbox();
    // Outbox entries due at `now`, oldest first.
    std::vector<long long> due(const QDateTime& now);
    int outboxSize();

    SendStatus status(long long rowid);

private:
    bool exec(const char* sql);
    records::Table& t_;
    bool ready_ = false;
};

}  // namespace usws::dicom
