/*
 * Moves an examination whose report was amended after it reached the PACS onto fresh picture and
 * PDF instance UIDs, and records what the replaced instances achieved in the records_dicom_earlier
 * side table. queueAmendedReport reads the examination's identity and send status through
 * DicomRecords, then writes one earlier-instances row, puts the examination in the outbox and
 * swaps in new UIDs, all inside one t.transaction call. queueMissedAmendments finds committed
 * versions newer than the last send that have no later replacement row, and runs
 * queueAmendedReport for each. earlierInstances and earlierText read those rows back for display.
 */
#include "dicom/DicomAmend.h"

#include <sqlite3.h>

#include <algorithm>

#include "dicom/DicomRecords.h"
#include "records/Amend.h"
#include "records/SqlHelpers.h"

namespace usws::dicom {

namespace {

// The side table's name in double quotes, so it can be spliced into SQL as an identifier.
const std::string T = std::string("\"") + kEarlierTable + "\"";
// Fixed-width fields from year down to second, so comparing two stored texts compares their times.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// An invalid time is stored as the empty string, which is how sent_at marks an instance that was
// never sent.
std::string timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QString::fromLatin1(kTimeFormat)).toStdString() : std::string();
}
// The empty string reads back as an invalid time, the reverse of timeText.
QDateTime timeFrom(const std::string& s) {
    return s.empty() ? QDateTime() : QDateTime::fromString(QString::fromStdString(s), QString::fromLatin1(kTimeFormat));
}

// The trigger is created last in the batch, so finding it means the table and index already exist
// and the statements can be skipped. Otherwise all three are created if missing. The trigger drops
// an examination's earlier rows when its records row is deleted.
bool ensureTable(records::Table& t) {
    if (records::sql::schemaHas(t.handle(), "trigger", std::string(kEarlierTable) + "_删除")) return true;
    return records::sql::exec(t.handle(), "CREATE TABLE IF NOT EXISTS " + T +
                                              " (exam INTEGER NOT NULL, version INTEGER NOT NULL,"
                                              " image_uid TEXT NOT NULL, pdf_uid TEXT NOT NULL,"
                                              " image_stored INTEGER NOT NULL, pdf_stored INTEGER NOT NULL,"
                                              " sent_at TEXT NOT NULL, refused TEXT NOT NULL, replaced_at TEXT NOT NULL);"
                                              "CREATE INDEX IF NOT EXISTS \"records_dicom_earlier_exam\" ON " + T + "(exam);"
                                              "CREATE TRIGGER IF NOT EXISTS \"records_dicom_earlier_删除\" AFTER DELETE ON records"
                                              " BEGIN DELETE FROM " + T + " WHERE exam=old.rowid; END;");
}

// An empty UID never counts as present, so an identity without a picture or PDF UID is never seen
// as stored.
bool contains(const std::vector<std::string>& v, const std::string& s) {
    return !s.empty() && std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// A version-2 row whose picture was kept but not its PDF gives "第 2 版：部分已存（报告图像）". The partial
// case needs the two flags to differ and a picture UID to exist. Otherwise a valid send time is
// shown to the minute (its first 16 characters, seconds cut), and failing that "已存". A refusal
// text is appended in every case.
std::string earlierText(const EarlierInstances& e) {
    std::string t = "第 " + std::to_string(e.version) + " 版：";
    if (e.imageStored != e.pdfStored && !e.imageUid.empty())
        t += std::string("部分已存（") + (e.imageStored ? "报告图像" : "报告单 PDF") + "）";
    else if (e.sentAt.isValid())
        t += "已发送 " + timeText(e.sentAt).substr(0, 16);
    else
        t += "已存";
    if (!e.refused.empty()) t += "，拒收（" + e.refused + "）";
    return t;
}

std::vector<EarlierInstances> earlierInstances(records::Table& t, long long rowid) {
    std::vector<EarlierInstances> out;
    // Reading never creates the table, so a database that never had an amendment gives an empty
    // list.
    if (!records::sql::schemaHas(t.handle(), "table", kEarlierTable)) return out;
    // replaced_at text sorts as time, and rowid breaks ties between rows replaced in the same
    // second, which keeps insertion order.
    sqlite3_stmt* st = t.statement("SELECT version, image_uid, pdf_uid, image_stored, pdf_stored, sent_at, refused,"
                                   " replaced_at FROM " + T + " WHERE exam=?1 ORDER BY replaced_at, rowid");
    if (!st) return out;
    sqlite3_bind_int64(st, 1, rowid);
    while (sqlite3_step(st) == SQLITE_ROW) {
        EarlierInstances e;
        e.version = sqlite3_column_int(st, 0);
        e.imageUid = records::sql::text(st, 1);
        e.pdfUid = records::sql::text(st, 2);
        e.imageStored = sqlite3_column_int(st, 3) != 0;
        e.pdfStored = sqlite3_column_int(st, 4) != 0;
        e.sentAt = timeFrom(records::sql::text(st, 5));
        e.refused = records::sql::text(st, 6);
        e.replacedAt = timeFrom(records::sql::text(st, 7));
        out.push_back(std::move(e));
    }
    sqlite3_reset(st);
    return out;
}

bool queueAmendedReport(records::ExamDatabase& db, int index, int version, const QDateTime& now) {
    records::Table& t = db.table();
    DicomRecords dr(t);
    const long long rowid = dr.rowidOf(index);
    if (rowid <= 0) return false;
    const auto id = dr.identity(rowid);
    if (!id || !id->complete()) return false;  // never prepared for a send: nothing of it went out
    const SendStatus status = dr.status(rowid);
    const bool imageStored = contains(id->stored, id->imageUid), pdfStored = contains(id->stored, id->pdfUid);
    // A file from before the kept instances were noted knows only the time of the last send; a send
    // before the instances were last replaced was of the replaced ones.
    const auto earlier = earlierInstances(t, rowid);
    // A valid send time counts only when nothing was replaced yet or it is no earlier than the
    // newest replacement. For example, a send at 10:05 after a replacement at 10:00 counts; a send
    // at 09:55 belonged to the replaced instances.
    const bool sentSinceReplaced =
        status.sentAt.isValid() && (earlier.empty() || status.sentAt >= earlier.back().replacedAt);
    // Nothing of the current instances reached the PACS, so no row is written and no new UIDs are
    // made.
    if (!imageStored && !pdfStored && !sentSinceReplaced) return false;
    // whole means the kept list cannot tell the two apart: both are stored, or neither is (the
    // case where only a send time is known).
    const bool whole = (imageStored && pdfStored) || (!imageStored && !pdfStored);
    std::vector<std::string> stills = id->stored;
    // Only the picture and PDF leave the stored list, since their new instances are not stored
    // yet.
    std::erase_if(stills, [&](const std::string& u) { return u == id->imageUid || u == id->pdfUid; });
    // Each failing step returns false from the lambda, so the call is false when any insert,
    // enqueue or update fails.
    return t.transaction([&] {
        if (!ensureTable(t)) return false;
        sqlite3_stmt* ins = t.statement("INSERT INTO " + T + " (exam, version, image_uid, pdf_uid, image_stored,"
                                        " pdf_stored, sent_at, refused, replaced_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
        if (!ins) return false;
        sqlite3_bind_int64(ins, 1, rowid);
        // The replaced instances carried the previous version: amending to version 3 records
        // version 2, and version 1 or lower is clamped to 1.
        sqlite3_bind_int(ins, 2, std::max(1, version - 1));
        records::sql::bindText(ins, 3, id->imageUid);
        records::sql::bindText(ins, 4, id->pdfUid);
        // Without the kept list (an older file) a whole send counts for both.
        sqlite3_bind_int(ins, 5, imageStored || (whole && sentSinceReplaced) ? 1 : 0);
        // For example, with neither flagged but a send after the last replacement, both columns
        // become 1. With only the picture flagged, whole is false, so image is 1 and PDF is 0.
        sqlite3_bind_int(ins, 6, pdfStored || (whole && sentSinceReplaced) ? 1 : 0);
        // The send time is kept only when it belonged to these instances; otherwise it is left
        // empty and reads back as invalid.
        records::sql::bindText(ins, 7, sentSinceReplaced ? timeText(status.sentAt) : std::string());
        // Only a lasting refusal keeps its error text; any other state leaves refused empty.
        records::sql::bindText(ins, 8, status.state == SendState::Refused ? status.lastError : std::string());
        records::sql::bindText(ins, 9, timeText(now));
        const bool inserted = sqlite3_step(ins) == SQLITE_DONE;
        sqlite3_reset(ins);
        if (!inserted) return false;
        // The examination enters the outbox before its UIDs change, inside the same transaction.
        if (!dr.enqueue(rowid, now)) return false;
        sqlite3_stmt* up = t.statement("UPDATE records_dicom SET image_uid=?2, pdf_uid=?3, stored=?4 WHERE id=?1");
        if (!up) return false;
        std::string kept;
        // The remaining stills are joined with single spaces to form the new stored list.
        for (const std::string& u : stills) kept += (kept.empty() ? "" : " ") + u;
        sqlite3_bind_int64(up, 1, rowid);
        records::sql::bindText(up, 2, newUid());
        records::sql::bindText(up, 3, newUid());
        records::sql::bindText(up, 4, kept);
        // Exactly one changed row proves that the examination's records_dicom row exists; zero
        // changed rows makes the whole call false.
        const bool updated = sqlite3_step(up) == SQLITE_DONE && sqlite3_changes(t.handle()) == 1;
        sqlite3_reset(up);
        return updated;
    });
}

int queueMissedAmendments(records::ExamDatabase& db, const QDateTime& now) {
    records::Table& t = db.table();
    // Without the version table or records_dicom there is no committed version or send to compare,
    // so nothing is queued.
    if (!records::sql::schemaHas(t.handle(), "table", records::kVersionTable) ||
        !records::sql::schemaHas(t.handle(), "table", "records_dicom"))
        return 0;
    // Times are "yyyy-MM-dd HH:mm:ss" on both sides: text order is time order.
    struct Missed {
        long long rowid;
        int index, version;
        std::string amendedAt;
    };
    std::vector<Missed> missed;
    // For each examination that has been sent, this gives its highest version and latest version
    // date, kept only when that date is later than its latest send. The item index comes from
    // records, for queueAmendedReport.
    sqlite3_stmt* st = t.statement(std::string("SELECT v.检查, r.\"项目索引\", max(v.版本), max(v.日期) FROM \"") +
                                   records::kVersionTable + "\" v JOIN records_dicom d ON d.id=v.检查"
                                   " JOIN records r ON r.rowid=v.检查 WHERE d.sent_at<>''"
                                   " GROUP BY v.检查 HAVING max(v.日期)>max(d.sent_at)");
    if (!st) return 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        missed.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
                          records::sql::text(st, 3)});
    sqlite3_reset(st);
    int queued = 0;
    for (const Missed& m : missed) {
        const auto earlier = earlierInstances(t, m.rowid);
        // Only the newest replacement is compared. For example, amended at 10:00 and last replaced
        // at 10:02 is skipped; last replaced at 09:58 is queued.
        if (!earlier.empty() && timeText(earlier.back().replacedAt) >= m.amendedAt) continue;  // queued then
        // queueAmendedReport can still decline, for instance when the identity is incomplete, and
        // then nothing is counted.
        if (queueAmendedReport(db, m.index, m.version, now)) ++queued;
    }
    return queued;
}

}  // namespace usws::dicom
