#pragma once
// Storage commitment: after a send the PACS is asked (N-ACTION) to take responsibility for the objects
// it kept, and answers with a report (N-EVENT-REPORT): at once on the same association, or later on
// an association it opens to this station's listening port. Until the report arrives the examination is "已发送，待确认"; it is
// "已归档" once every object is committed, and the objects the PACS could not commit keep its reason.
//
// One side table of the examination database, keyed like the others by the examination's rowid:
//   records_dicom_commit  one row per object: transaction UID, SOP class and instance, state, reason,
//                         asked and answered times
#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dicom/DicomNet.h"
#include "records/ExamDatabase.h"

class DcmDataset;

namespace usws::dicom {

// The report carried by an N-EVENT-REPORT's dataset (empty transaction UID when it has none).
CommitReport commitReportOf(DcmDataset* dataset);

// Asks the PACS to commit `objects` under `transactionUid` (its own association). ok when the PACS
// accepted the request; the answer itself comes later as a report, on the listener's port or, when
// the PACS sends it within `server.commitReportWaitSeconds`, on this association (in commitReports).
NetResult requestCommitment(const DicomServer& server, const std::string& transactionUid,
                            const std::vector<CommitObject>& objects);

// The reason of a failed object in the user's words.
std::string failureReasonText(unsigned reason);

// Receives commitment reports on a port of this station (TLS when `tls.enabled`) and hands each to
// `onReport` on the listener's own thread. Runs until stopped or destroyed.
class CommitListener {
public:
    using Handler = std::function<void(const CommitReport&, const std::string& callingAe, const std::string& peer)>;
    CommitListener();
    ~CommitListener();
    // false with `error` when the port cannot be opened or the TLS files cannot be used.
    bool start(int port, const std::string& aeTitle, const TlsConfig& tls, Handler onReport, std::string& error);
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

enum class CommitState { None, Pending, Committed, Failed };

struct CommitStatus {
    CommitState state = CommitState::None;  // Pending while any object waits; Failed when any failed
    int objects = 0, committed = 0, failed = 0;
    QDateTime askedAt, answeredAt;
    std::string reason;  // the failed objects' reasons
};

// The 记录 page's words: "已发送，待确认", "已归档", "归档失败：…".
std::string commitStateText(const CommitStatus& s);

class CommitRecords {
public:
    explicit CommitRecords(records::Table& t) : t_(t) {}
    bool ensureTable();
    // The objects of examination `rowid` wait for `transactionUid` (the examination's earlier request
    // is replaced). With `failedReason` the request itself failed: the objects are failed at once.
    bool addRequest(long long rowid, const std::string& transactionUid, const std::vector<CommitObject>& objects,
                    const QDateTime& now, const std::string& failedReason = {});
    // Applies a report: how many waiting objects it settled (0 for a transaction this database does
    // not know).
    int applyReport(const CommitReport& report, const QDateTime& now);
    CommitStatus status(long long rowid);
    // One line per object of the examination: "instance UID\tstate\treason".
    struct Row {
        std::string sopClassUid, sopInstanceUid, transactionUid, state, reason;
    };
    std::vector<Row> rows(long long rowid);
    // Every object still waiting or failed, of every examination, oldest request first.
    struct Unsettled {
        int index = -1;
        std::string itemName;
        Row row;
        QDateTime askedAt;
    };
    std::vector<Unsettled> unsettled();
    int pendingCount();
    // Objects whose report (committed or failed) was written at or after `since`.
    int answeredSince(const QDateTime& since);

private:
    records::Table& t_;
};

// Keeps the commitment asked for with a send (or why asking failed) and notes the request in the log.
void recordCommitRequest(records::ExamDatabase& db, long long rowid, const NetResult& sent, const QDateTime& now,
                         const DicomServer* server);
// Applies a report received from `peer` (calling AE `callingAe`) and notes it in the log; how many
// waiting objects it settled.
int recordCommitReport(records::Table& t, const CommitReport& report, const std::string& callingAe,
                       const std::string& peer, const QDateTime& now);

}  // namespace usws::dicom
