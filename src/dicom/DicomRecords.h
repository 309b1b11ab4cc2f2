#pragma once
// What an examination needs for the PACS and is not among its 25 fields: the study identifiers
// (from the worklist, or generated for a walk-in patient and then kept, so a resend replaces the
// study instead of adding one) and the send state with its outbox. Two side tables of the
// examination database, keyed by the examination row's rowid like the pictures and removed with it:
//   records_dicom        identifiers, birth date, UIDs of the objects, last successful send
//   records_dicom_outbox one row per examination waiting to be sent: attempts, next attempt, last error
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::dicom {

struct StudyIdentity {
    std::string studyUid, accessionNumber, patientId, birthDate;  // birthDate YYYYMMDD or empty
    std::string imageSeriesUid, imageUid, pdfSeriesUid, pdfUid;
    bool complete() const {
        return !studyUid.empty() && !imageSeriesUid.empty() && !imageUid.empty() && !pdfSeriesUid.empty() &&
               !pdfUid.empty();
    }
};

// What the worklist tells about an examination before it is filed.
struct WorklistIdentity {
    std::string studyUid, accessionNumber, patientId, birthDate;
    bool empty() const { return studyUid.empty() && accessionNumber.empty() && patientId.empty(); }
};

enum class SendState { NotSent, Waiting, Retrying, Sent };

struct SendStatus {
    SendState state = SendState::NotSent;
    int attempts = 0;          // failed attempts so far
    QDateTime nextAttempt;     // when in the outbox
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

    // Puts the examination in the outbox, due now (an entry already there becomes due now).
    bool enqueue(long long rowid, const QDateTime& now);
    bool markSent(long long rowid, const QDateTime& now);
    // One more failed attempt: stays in the outbox, next attempt after the back-off.
    bool markFailed(long long rowid, const QDateTime& now, const std::string& error);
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
