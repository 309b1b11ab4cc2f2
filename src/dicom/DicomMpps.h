#pragma once
// Modality Performed Procedure Step: the hospital's RIS learns that an examination ordered on the
// worklist has started (N-CREATE "IN PROGRESS", at the first grab or the first typed finding), was
// done (N-SET "COMPLETED" at filing, naming the series sent to the PACS) or was abandoned (N-SET
// "DISCONTINUED" at 新建 without filing). The messages wait in a side table of the examination
// database like the PACS outbox when the server is away, and go in order: a step's N-SET never
// before its N-CREATE.
//   records_dicom_mpps  one row per step until the RIS has all of it: its UID, what the worklist said,
//                       state, attempts, next attempt
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "dicom/DicomNet.h"
#include "records/ExamDatabase.h"

class DcmDataset;

namespace usws::dicom {

enum class MppsStatus { InProgress, Completed, Discontinued };

// What the messages of one step carry.
struct MppsStep {
    std::string uid;     // the step's SOP Instance UID (made when the examination starts)
    std::string stepId;  // Performed Procedure Step ID (short, from the UID)
    WorklistEntry order;
    QDateTime started, ended;
    std::string stationAe, stationName;
    // COMPLETED: the series the PACS received, each with its instances (class, instance).
    struct Series {
        std::string seriesUid, description;
        std::vector<CommitObject> instances;
    };
    std::vector<Series> series;
};

// The datasets sent (also for checking them without a network).
void mppsCreateDataset(const MppsStep& step, DcmDataset& out);
void mppsSetDataset(const MppsStep& step, MppsStatus status, DcmDataset& out);

// One association each; ok when the server answered success.
NetResult mppsCreate(const DicomServer& server, const MppsStep& step);
NetResult mppsSet(const DicomServer& server, const MppsStep& step, MppsStatus status);

// The words of a status: 进行中, 已完成, 已中止.
std::string mppsStatusText(MppsStatus s);

class MppsRecords {
public:
    explicit MppsRecords(records::Table& t) : t_(t) {}
    bool ensureTable();
    // A started examination: its N-CREATE waits, due now.
    bool start(const MppsStep& step, const QDateTime& now);
    // The end of a step: its N-SET waits behind the N-CREATE, due now. `rowid` links a filed examination.
    bool finish(const std::string& uid, MppsStatus status, const MppsStep& step, long long rowid, const QDateTime& now);
    struct Entry {
        std::string uid;
        MppsStep step;
        MppsStatus wanted = MppsStatus::InProgress;  // what the RIS should finally know
        bool createSent = false, finalSent = false;
        int attempts = 0;
        QDateTime nextAttempt;
        std::string lastError;
        long long rowid = 0;
    };
    std::vector<Entry> entries();  // every step, oldest first
    std::optional<Entry> entry(const std::string& uid);
    // Steps with a message due at `now`, oldest first.
    std::vector<Entry> due(const QDateTime& now);
    // The network part (any thread): the N-CREATE if not yet sent, then the N-SET if the step has
    // ended; the entry's flags follow what the server took. `what` says it for the log.
    static NetResult send(const DicomServer& server, Entry& e, std::string* what = nullptr);
    // Keeps the outcome of send (the database's thread): a failure waits for its back-off. A step
    // the RIS has whole (its N-CREATE and its end) leaves the table then (pruneSent).
    bool record(Entry& e, const NetResult& r, const QDateTime& now);
    // All of it on the calling thread; stops at a server that cannot be reached. How many steps
    // were brought up to date.
    int deliver(const DicomServer& server, const QDateTime& now, std::string* lastError = nullptr);

    // Removes every step whose N-CREATE and end the RIS has taken: nothing is left to send for it.
    bool pruneSent();

private:
    bool save(const Entry& e);
    records::Table& t_;
};

}  // namespace usws::dicom
