/*
 * Keeps, beside each examination record, its DICOM identity (study, series and instance UIDs,
 * worklist order fields, UIDs the PACS has stored) and an outbox of records waiting to be sent.
 * Every public method first calls ensureTables, which creates or extends the two tables on first
 * use; a trigger deletes both rows when the record itself is deleted. enqueue puts a record in the
 * outbox, due lists those whose next attempt has come, and each send ends in markSent, markFailed
 * (which schedules a retry with backoff) or markRefused. status combines both tables into one
 * SendState. Times are stored as fixed-width "yyyy-MM-dd HH:mm:ss" text, so comparing them as
 * strings orders them in time.
 */
#include "dicom/DicomRecords.h"

#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

#include "records/SqlHelpers.h"

namespace usws::dicom {

using records::sql::Stmt;

namespace {

// An invalid time is stored as the empty string, which timeFrom reads back as an invalid
// QDateTime.
std::string timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : std::string();
}
QDateTime timeFrom(const unsigned char* s) {
    if (!s || !*s) return {};
    return QDateTime::fromString(QString::fromUtf8(reinterpret_cast<const char*>(s)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// 128 random bits as one decimal number.
std::string decimal128(const QByteArray& bytes) {
    // Each byte multiplies the whole number by 256 and adds itself. For bytes {1, 0}: the first
    // gives limb 1, the second gives 1*256+0 = 256, so the text is "256".
    std::vector<unsigned> digits{0};  // little-endian base 10^9
    for (unsigned char b : bytes) {
        unsigned long long carry = b;
        for (unsigned& d : digits) {
            const unsigned long long v = static_cast<unsigned long long>(d) * 256 + carry;
            d = static_cast<unsigned>(v % 1000000000ULL);
            carry = v / 1000000000ULL;
        }
        while (carry) {
            digits.push_back(static_cast<unsigned>(carry % 1000000000ULL));
            carry /= 1000000000ULL;
        }
    }
    // The highest limb is written unpadded and every lower limb as exactly nine digits, so an
    // inner zero limb keeps its place.
    std::string out = std::to_string(digits.back());
    for (auto it = digits.rbegin() + 1; it != digits.rend(); ++it) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%09u", *it);
        out += buf;
    }
    return out;
}

}  // namespace

// The 2.25 arc takes a UUID written as one decimal integer, which gives a UID unique without a
// registered root.
std::string newUid() { return "2.25." + decimal128(QUuid::createUuid().toRfc4122()); }

// The wait doubles from 30 seconds per failed attempt and is capped at one hour: 1→30, 2→60,
// 3→120, 7→1920, 8 and above→3600. The loop stops once the cap is reached, so a huge count cannot
// overflow.
int backoffSeconds(int failedAttempts) {
    if (failedAttempts <= 0) return 0;
    long long s = 30;
    for (int i = 1; i < failedAttempts && s < 3600; ++i) s *= 2;
    return static_cast<int>(std::min<long long>(s, 3600));
}

// An out-of-range state gives the empty string.
std::string sendStateText(const SendStatus& s) {
    switch (s.state) {
    case SendState::NotSent: return "未发送";
    case SendState::Waiting: return "待发送";
    case SendState::Retrying: return "发送失败（重试中）";
    case SendState::Sent: return "已发送";
    case SendState::Refused: return "拒收";
    }
    return {};
}

// sqlite3_exec runs every semicolon-separated statement in sql, which ensureTables relies on to
// create all tables, the index and the trigger in one call.
bool DicomRecords::exec(const char* sql) {
    return sqlite3_exec(t_.handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {
// Columns added after the first release: a file made then gets them on first use.
constexpr const char* kLaterColumns[][2] = {
    {"person_name", "TEXT NOT NULL DEFAULT ''"}, {"sex", "TEXT"},  // NULL: not known (filed earlier)
    {"rp_id", "TEXT NOT NULL DEFAULT ''"},       {"sps_id", "TEXT NOT NULL DEFAULT ''"},
    {"procedure", "TEXT NOT NULL DEFAULT ''"},   {"referrer_pn", "TEXT NOT NULL DEFAULT ''"},
    {"stored", "TEXT NOT NULL DEFAULT ''"},      {"refused", "TEXT NOT NULL DEFAULT ''"},
};

// Splits on single spaces and drops empty pieces: "a  b " gives {a, b}, and an empty string gives
// no elements. This is how the stored column's space-joined UID list is read back.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}
}  // namespace

bool DicomRecords::ensureTables() {
    if (ready_) return true;
    // Both tables use the rowid of the records row as their id, which the trigger uses to delete
    // them with it.
    if (!exec("CREATE TABLE IF NOT EXISTS records_dicom (id INTEGER PRIMARY KEY, study_uid TEXT NOT NULL DEFAULT '',"
              " accession TEXT NOT NULL DEFAULT '', patient_id TEXT NOT NULL DEFAULT '',"
              " birth_date TEXT NOT NULL DEFAULT '', image_series_uid TEXT NOT NULL DEFAULT '',"
              " image_uid TEXT NOT NULL DEFAULT '', pdf_series_uid TEXT NOT NULL DEFAULT '',"
              " pdf_uid TEXT NOT NULL DEFAULT '', sent_at TEXT NOT NULL DEFAULT '');"
              "CREATE TABLE IF NOT EXISTS records_dicom_outbox (id INTEGER PRIMARY KEY, queued_at TEXT NOT NULL,"
              " attempts INTEGER NOT NULL DEFAULT 0, next_attempt TEXT NOT NULL, last_error TEXT NOT NULL DEFAULT '');"
              "CREATE INDEX IF NOT EXISTS records_dicom_outbox_next ON records_dicom_outbox(next_attempt);"
              "CREATE TRIGGER IF NOT EXISTS records_dicom_删除 AFTER DELETE ON records BEGIN"
              " DELETE FROM records_dicom WHERE id=old.rowid; DELETE FROM records_dicom_outbox WHERE id=old.rowid; END;"))
        return false;
    std::vector<std::string> have;
    {
        Stmt s(t_.handle(), "PRAGMA table_info(records_dicom)");
        if (!s) return false;
        while (s.step() == SQLITE_ROW) have.push_back(records::sql::text(s.st, 1));
    }
    for (const auto& c : kLaterColumns) {
        if (std::find(have.begin(), have.end(), c[0]) != have.end()) continue;
        if (!exec(("ALTER TABLE records_dicom ADD COLUMN " + std::string(c[0]) + " " + c[1]).c_str())) return false;
    }
    // ready_ is set only after every step succeeded, so a failure is retried on the next call.
    ready_ = true;
    return ready_;
}

// Gives 0 when no record has this index or the query fails; the methods below treat a rowid of 0
// or less as none.
long long DicomRecords::rowidOf(int index) {
    Stmt s(t_.handle(), "SELECT rowid FROM records WHERE \"项目索引\"=?1");
    if (!s) return 0;
    s.integer(1, index);
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : 0;
}

// Gives nullopt when the record has no DICOM row yet. sexKnown is false only when the sex column
// is NULL, as it is for rows made before that column existed.
std::optional<StudyIdentity> DicomRecords::identity(long long rowid) {
    if (!ensureTables()) return std::nullopt;
    Stmt s(t_.handle(), "SELECT study_uid, accession, patient_id, birth_date, image_series_uid, image_uid,"
                        " pdf_series_uid, pdf_uid, person_name, sex, rp_id, sps_id, procedure, referrer_pn, stored"
                        " FROM records_dicom WHERE id=?1");
    if (!s) return std::nullopt;
    s.integer(1, rowid);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    StudyIdentity i;
    i.studyUid = records::sql::text(s.st, 0);
    i.accessionNumber = records::sql::text(s.st, 1);
    i.patientId = records::sql::text(s.st, 2);
    i.birthDate = records::sql::text(s.st, 3);
    i.imageSeriesUid = records::sql::text(s.st, 4);
    i.imageUid = records::sql::text(s.st, 5);
    i.pdfSeriesUid = records::sql::text(s.st, 6);
    i.pdfUid = records::sql::text(s.st, 7);
    i.order.personName = records::sql::text(s.st, 8);
    i.order.sexKnown = sqlite3_column_type(s.st, 9) != SQLITE_NULL;
    i.order.sex = records::sql::text(s.st, 9);
    i.order.requestedProcedureId = records::sql::text(s.st, 10);
    i.order.scheduledStepId = records::sql::text(s.st, 11);
    i.order.procedureDescription = records::sql::text(s.st, 12);
    i.order.referringPhysician = records::sql::text(s.st, 13);
    i.stored = split(records::sql::text(s.st, 14));
    return i;
}

// Existing UIDs are kept and only empty ones are generated, so sending the same record again
// reuses its UIDs. If complete() already holds, nothing is written.
std::optional<StudyIdentity> DicomRecords::identityFor(long long rowid) {
    if (rowid <= 0 || !ensureTables()) return std::nullopt;
    StudyIdentity i = identity(rowid).value_or(StudyIdentity{});
    if (i.complete()) return i;
    for (std::string* uid : {&i.studyUid, &i.imageSeriesUid, &i.imageUid, &i.pdfSeriesUid, &i.pdfUid}) {
        if (uid->empty()) *uid = newUid();
    }
    // On conflict only the five UIDs are updated; accession, patient id and birth date are written
    // only when the row is new, and then come from the empty identity.
    Stmt s(t_.handle(), "INSERT INTO records_dicom (id, study_uid, accession, patient_id, birth_date, image_series_uid,"
                        " image_uid, pdf_series_uid, pdf_uid) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)"
                        " ON CONFLICT(id) DO UPDATE SET study_uid=excluded.study_uid, image_series_uid=excluded.image_series_uid,"
                        " image_uid=excluded.image_uid, pdf_series_uid=excluded.pdf_series_uid, pdf_uid=excluded.pdf_uid");
    if (!s) return std::nullopt;
    s.integer(1, rowid);
    s.text(2, i.studyUid);
    s.text(3, i.accessionNumber);
    s.text(4, i.patientId);
    s.text(5, i.birthDate);
    s.text(6, i.imageSeriesUid);
    s.text(7, i.imageUid);
    s.text(8, i.pdfSeriesUid);
    s.text(9, i.pdfUid);
    if (s.step() != SQLITE_DONE) return std::nullopt;
    return i;
}

// Overwrites the study UID and all order fields with the worklist's, leaving the series and
// instance UIDs and the send columns as they were.
bool DicomRecords::setWorklistIdentity(long long rowid, const WorklistIdentity& w) {
    if (rowid <= 0 || !ensureTables()) return false;
    Stmt s(t_.handle(), "INSERT INTO records_dicom (id, study_uid, accession, patient_id, birth_date, person_name, sex,"
                        " rp_id, sps_id, procedure, referrer_pn) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)"
                        " ON CONFLICT(id) DO UPDATE SET study_uid=excluded.study_uid, accession=excluded.accession,"
                        " patient_id=excluded.patient_id, birth_date=excluded.birth_date, person_name=excluded.person_name,"
                        " sex=excluded.sex, rp_id=excluded.rp_id, sps_id=excluded.sps_id, procedure=excluded.procedure,"
                        " referrer_pn=excluded.referrer_pn");
    if (!s) return false;
    s.integer(1, rowid);
    s.text(2, w.studyUid);
    s.text(3, w.accessionNumber);
    s.text(4, w.patientId);
    s.text(5, w.birthDate);
    s.text(6, w.order.personName);
    s.text(7, w.order.sex);
    s.text(8, w.order.requestedProcedureId);
    s.text(9, w.order.scheduledStepId);
    s.text(10, w.order.procedureDescription);
    s.text(11, w.order.referringPhysician);
    return s.step() == SQLITE_DONE;
}

bool DicomRecords::setSex(long long rowid, const std::string& sex) {
    if (rowid <= 0 || !ensureTables()) return false;
    // A new row gets only its id and sex; every other column takes its default.
    Stmt s(t_.handle(), "INSERT INTO records_dicom (id, sex) VALUES (?1,?2) ON CONFLICT(id) DO UPDATE SET sex=excluded.sex");
    if (!s) return false;
    s.integer(1, rowid);
    s.text(2, sex);
    return s.step() == SQLITE_DONE;
}

// Nothing to add counts as success. UIDs already in the list are skipped and new ones appended in
// the given order, so repeated reports do not duplicate entries. If the record has no DICOM row,
// the UPDATE changes nothing and still reports success.
bool DicomRecords::addStored(long long rowid, const std::vector<std::string>& uids) {
    if (rowid <= 0 || uids.empty() || !ensureTables()) return true;
    std::vector<std::string> all = identity(rowid).value_or(StudyIdentity{}).stored;
    for (const std::string& u : uids)
        if (std::find(all.begin(), all.end(), u) == all.end()) all.push_back(u);
    std::string joined;
    for (const std::string& u : all) joined += (joined.empty() ? "" : " ") + u;
    Stmt s(t_.handle(), "UPDATE records_dicom SET stored=?2 WHERE id=?1");
    if (!s) return false;
    s.integer(1, rowid);
    s.text(2, joined);
    return s.step() == SQLITE_DONE;
}

bool DicomRecords::markRefused(long long rowid, const QDateTime& now, const std::string& error) {
    if (rowid <= 0 || !ensureTables()) return false;
    (void)now;
    // Leaving the outbox and recording the refusal happen together or not at all; a non-empty
    // refused column is what status reports as Refused.
    return t_.transaction([&] {
        Stmt d(t_.handle(), "DELETE FROM records_dicom_outbox WHERE id=?1");
        Stmt u(t_.handle(), "UPDATE records_dicom SET refused=?2 WHERE id=?1");
        if (!d || !u) return false;
        d.integer(1, rowid);
        u.integer(1, rowid);
        u.text(2, error);
        return d.step() == SQLITE_DONE && u.step() == SQLITE_DONE;
    });
}

std::vector<DicomRecords::OutboxEntry> DicomRecords::outbox() {
    std::vector<OutboxEntry> out;
    if (!ensureTables()) return out;
    // The inner join drops outbox rows whose record is gone; entries come in the order they are
    // due.
    Stmt s(t_.handle(), "SELECT o.id, r.\"项目索引\", r.\"项目名称\" FROM records_dicom_outbox o"
                        " JOIN records r ON r.rowid=o.id ORDER BY o.next_attempt, o.id");
    if (!s) return out;
    while (s.step() == SQLITE_ROW) {
        OutboxEntry e;
        e.rowid = sqlite3_column_int64(s.st, 0);
        e.index = sqlite3_column_int(s.st, 1);
        e.itemName = records::sql::text(s.st, 2);
        out.push_back(std::move(e));
    }
    // Statuses are read in a second pass, after the listing has been stepped to its end.
    for (OutboxEntry& e : out) e.status = status(e.rowid);
    return out;
}

bool DicomRecords::enqueue(long long rowid, const QDateTime& now) {
    if (rowid <= 0 || !ensureTables()) return false;
    return t_.transaction([&] {
        // Re-queuing an entry already in the outbox only makes it due now; its attempt count, last
        // error and queue time are kept.
        Stmt s(t_.handle(), "INSERT INTO records_dicom_outbox (id, queued_at, attempts, next_attempt) VALUES (?1,?2,0,?2)"
                            " ON CONFLICT(id) DO UPDATE SET next_attempt=excluded.next_attempt");
        // Clearing stored and refused makes the next send start from no objects kept; sent_at
        // stays, but the outbox row makes status report Waiting or Retrying rather than Sent.
        Stmt u(t_.handle(), "UPDATE records_dicom SET stored='', refused='' WHERE id=?1");
        if (!s || !u) return false;
        s.integer(1, rowid);
        s.text(2, timeText(now));
        u.integer(1, rowid);
        return s.step() == SQLITE_DONE && u.step() == SQLITE_DONE;
    });
}

bool DicomRecords::markSent(long long rowid, const QDateTime& now) {
    if (!ensureTables()) return false;
    return t_.transaction([&] {
        Stmt d(t_.handle(), "DELETE FROM records_dicom_outbox WHERE id=?1");
        // Clearing refused ensures a record that was refused earlier and later sent shows as Sent.
        Stmt u(t_.handle(), "UPDATE records_dicom SET sent_at=?2, refused='' WHERE id=?1");
        if (!d || !u) return false;
        d.integer(1, rowid);
        u.integer(1, rowid);
        u.text(2, timeText(now));
        return d.step() == SQLITE_DONE && u.step() == SQLITE_DONE;
    });
}

bool DicomRecords::markFailed(long long rowid, const QDateTime& now, const std::string& error) {
    if (rowid <= 0 || !ensureTables()) return false;
    // A record not in the outbox counts as zero attempts, so its first failure is retried after 30
    // seconds.
    const SendStatus before = status(rowid);
    const int attempts = before.attempts + 1;
    // A record not yet queued is inserted with now as its queue time; one already queued keeps its
    // queue time.
    Stmt s(t_.handle(), "INSERT INTO records_dicom_outbox (id, queued_at, attempts, next_attempt, last_error)"
                        " VALUES (?1,?2,?3,?4,?5) ON CONFLICT(id) DO UPDATE SET attempts=excluded.attempts,"
                        " next_attempt=excluded.next_attempt, last_error=excluded.last_error");
    if (!s) return false;
    s.integer(1, rowid);
    s.text(2, timeText(now));
    s.integer(3, attempts);
    s.text(4, timeText(now.addSecs(backoffSeconds(attempts))));
    s.text(5, error);
    return s.step() == SQLITE_DONE;
}

std::vector<long long> DicomRecords::due(const QDateTime& now) {
    std::vector<long long> out;
    if (!ensureTables()) return out;
    // The string comparison works because both sides use the same fixed-width time format.
    Stmt s(t_.handle(), "SELECT id FROM records_dicom_outbox WHERE next_attempt<=?1 ORDER BY next_attempt, id");
    if (!s) return out;
    s.text(1, timeText(now));
    while (s.step() == SQLITE_ROW) out.push_back(sqlite3_column_int64(s.st, 0));
    return out;
}

int DicomRecords::outboxSize() {
    if (!ensureTables()) return 0;
    Stmt s(t_.handle(), "SELECT count(*) FROM records_dicom_outbox");
    // A failed query also gives 0.
    return s && s.step() == SQLITE_ROW ? sqlite3_column_int(s.st, 0) : 0;
}

// The outbox row takes precedence: while a record is queued its state is Waiting or Retrying, and
// lastError is the outbox's. Otherwise a non-empty refused text gives Refused, then a valid
// sent_at gives Sent; with neither row, r keeps the values a SendStatus starts with.
SendStatus DicomRecords::status(long long rowid) {
    SendStatus r;
    if (!ensureTables()) return r;
    {
        Stmt s(t_.handle(), "SELECT sent_at, refused FROM records_dicom WHERE id=?1");
        s.integer(1, rowid);
        if (s && s.step() == SQLITE_ROW) {
            r.sentAt = timeFrom(sqlite3_column_text(s.st, 0));
            if (r.sentAt.isValid()) r.state = SendState::Sent;
            r.lastError = records::sql::text(s.st, 1);
            if (!r.lastError.empty()) r.state = SendState::Refused;
        }
    }
    Stmt s(t_.handle(), "SELECT attempts, next_attempt, last_error, queued_at FROM records_dicom_outbox WHERE id=?1");
    s.integer(1, rowid);
    if (s && s.step() == SQLITE_ROW) {
        r.attempts = sqlite3_column_int(s.st, 0);
        r.nextAttempt = timeFrom(sqlite3_column_text(s.st, 1));
        r.lastError = records::sql::text(s.st, 2);
        r.queuedAt = timeFrom(sqlite3_column_text(s.st, 3));
        // Waiting means queued but never failed; a single failure makes it Retrying.
        r.state = r.attempts > 0 ? SendState::Retrying : SendState::Waiting;
    }
    return r;
}

}  // namespace usws::dicom
