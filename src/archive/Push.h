#pragma once
// Sending a room's outbox to the department archive, in order, over one connection. Each batch is
// one archive transaction; the outbox entries it covered are removed only after the archive
// committed it. Every write is an upsert keyed by the examination id (and version), so a batch sent
// again after a kill or a lost reply changes nothing: the archive never holds a duplicate.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "archive/Pg.h"
#include "records/ExamDatabase.h"

namespace usws::archive {

struct PushOptions {
    std::string room;   // the room's name as the archive shows it (the station's host name when empty)
    int batch = 200;    // outbox entries per archive transaction
};

struct PushResult {
    bool ok = false;
    long long sent = 0;      // outbox entries the archive took
    long long left = 0;      // still queued
    bool connectionLost = false;  // the server went away (worth a retry later), not a refusal
    std::string why;         // Chinese, when not ok
};

// done / total entries of this run, after each batch.
using PushProgress = std::function<void(long long done, long long total)>;

// The room's station key in the archive: the file's own random station id (two rooms' files never
// share it, whatever their host names).
std::string roomStation(records::ExamDatabase& db);

// One batch taken from the outbox: read from the room's file on the thread that owns it
// (collectBatch), sent on any thread with its own connection (sendBatch), and removed from the
// outbox once the archive committed it (trimBatch, on the owning thread again).
struct OutgoingExam;
struct OutgoingDeletion;
struct OutgoingAudit;
struct Batch {
    Batch();
    ~Batch();
    Batch(Batch&&) noexcept;
    Batch& operator=(Batch&&) noexcept;
    std::string station, room;
    int format = 0;
    long long upTo = 0;         // last outbox entry covered (0: none)
    long long auditUpTo = 0;    // last audit row covered
    long long backfillUpTo = 0; // last examination id of the backfill covered (0: none)
    bool backfillDone = false;  // the backfill ends with this batch
    int entries = 0;
    std::vector<std::unique_ptr<OutgoingExam>> exams;  // in outbox order with the deletions (see order)
    std::vector<std::unique_ptr<OutgoingDeletion>> deletions;
    std::vector<std::pair<bool, std::size_t>> order;   // (is a deletion, index)
    std::vector<std::unique_ptr<OutgoingAudit>> audit;
    bool empty() const { return entries == 0 && audit.empty() && !backfillDone; }
};
// False (why set) when the outbox cannot be read or the file has no patient register yet.
bool collectBatch(records::ExamDatabase& db, const PushOptions& options, Batch& out, std::string& why);
// One archive transaction; false with `lostConnection` telling a lost server from a refusal.
bool sendBatch(PgConnection& c, const Batch& b, std::string& why, bool& lostConnection);
bool trimBatch(records::ExamDatabase& db, const Batch& b);
// Notes a failed push in the outbox state (last error and its time).
void noteFailure(records::ExamDatabase& db, const std::string& why);

// Pushes the whole outbox (queueing the backfill first when the file never had it). The failure is
// written to the outbox state (last error) and returned; a success clears it and sets the last push.
PushResult pushOutbox(records::ExamDatabase& db, PgConnection& c, const PushOptions& options,
                      const PushProgress& progress = {});

// The waits between attempts while the server is away: 1 s, doubling to at most `max`, back to the
// first after a success.
class Backoff {
public:
    explicit Backoff(std::chrono::milliseconds first = std::chrono::seconds(1),
                     std::chrono::milliseconds max = std::chrono::minutes(5))
        : first_(first), max_(max), next_(first) {}
    std::chrono::milliseconds next();
    void reset() { next_ = first_; }

private:
    std::chrono::milliseconds first_, max_, next_;
};

// Connects and pushes, reconnecting after a lost connection with the back-off, at most `attempts`
// times in a row without progress. sleep is the wait (a test passes its own).
PushResult pushWithRetry(records::ExamDatabase& db, const std::string& conninfo, const PushOptions& options,
                         int attempts, Backoff backoff, const PushProgress& progress = {},
                         const std::function<void(std::chrono::milliseconds)>& sleep = {});

// Test hook: called at each batch's steps (1 sent, before the archive commits; 2 committed, before the
// outbox is trimmed; 3 trimmed) with the batch's number from 1.
void setPushStepHook(std::function<void(int batch, int step)> hook);

}  // namespace usws::archive
