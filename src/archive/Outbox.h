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

#include "records/ExamDatabase.h"

namespace usws::archive {

inline constexpr const char* kOutboxTable = "records_同步队列";
inline constexpr const char* kOutboxStateTable = "records_同步状态";

// Whether the file has the outbox.
bool hasOutbox(records::Table& t);
// Creates the outbox, its state and triggers when missing (one transaction).
bool ensureOutbox(records::Table& t);
// Queues every examination not queued yet, once per file (the backfill of the rows filed before the
// outbox existed); later calls do nothing. Returns the number queued, -1 on failure.
int queueBackfill(records::ExamDatabase& db);

struct OutboxStatus {
    bool exists = false;
    long long queued = 0;        // entries waiting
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
