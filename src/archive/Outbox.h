#pragma once
// The room's sync outbox: a side table of the examination database listing, in order, what the
// department archive has not received yet. Triggers on "records" and on the patient register add
// the entries in the transaction of the change itself, so whatever writes the file (a filing, an
// amendment, a deletion, a patient merge, uswsctl) queues its change or, rolled back, queues nothing:
//   - "exam" (row): the examination row was filed or its content changed, or its patient changed;
//     the push sends the row as it is then, with its versions and stills;
//   - "delete" (row, uid, time): the examination was deleted; the archive marks it deleted.
// A state table beside it keeps the room's data format, the last push, the last error and whether
// the rows filed before the outbox existed were queued (the backfill).
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::archive {

inline constexpr const char* kOutboxTable = "records_同步队列";
inline constexpr const char* kOutboxStateTable = "records_同步状态";

// Whether the file has the outbox.
bool hasOutbox(records::Table& t);
// Creates the outbox, its state and triggers when missing (one transaction).
bool ensureOutbox(records::Table& t);
// The backfill: the examinations the file held before its outbox existed. They are not copied into
// the outbox (a big file's first push would stop for seconds); the push walks them by examination id
// from a cursor kept in the state ("backfill_from" up to "backfill_to"), skipping those the outbox
// holds anyway, and the cursor moves with each trim. queueBackfill sets the end for an outbox made
// without one and returns how many wait (0 once done), -1 on failure.
int queueBackfill(records::ExamDatabase& db);
// The same without the count (the push's every batch calls it): false on failure.
bool startBackfill(records::Table& t);
long long backfillPending(records::Table& t);
// The next examination ids of the backfill (at most limit); last = no more after them.
std::vector<long long> backfillRows(records::Table& t, int limit, bool& last);

struct OutboxStatus {
    bool exists = false;
    long long queued = 0;        // entries waiting, the backfill's examinations included
    std::string lastPush;        // YYYY-MM-DD HH:MM:SS of the last batch the archive took; empty: never
    std::string lastError;       // the last push's failure; empty after a push that went through
    std::string lastErrorTime;
    int format = 0;              // the room's data format
    bool backfilled = false;
};
OutboxStatus outboxStatus(records::Table& t);

// State values (for the push worker).
std::string outboxState(records::Table& t, const std::string& key);
bool setOutboxState(records::Table& t, const std::string& key, const std::string& value);

}  // namespace usws::archive
