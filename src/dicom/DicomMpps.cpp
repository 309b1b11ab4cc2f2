/*
 * Builds the MPPS N-CREATE and N-SET datasets from an MppsStep and keeps each step's pending
 * messages in records_dicom_mpps, with the step stored as compact JSON. start queues a step whose
 * create is due now, and finish records the wanted end state, once. due picks the rows that still
 * owe a message and whose retry time has come. send does the network part, with the set only after
 * a create has succeeded. record merges the outcome with the row as it is now, applies back-off
 * and prunes fully delivered steps; deliver runs that loop on one thread and logs each attempt.
 */
#include "dicom/DicomMpps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <sqlite3.h>

#include "common/Text.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomText.h"
#include "records/SqlHelpers.h"

namespace usws::dicom {

namespace {

// Every value goes through here. Backslashes become slashes because the backslash separates
// multiple values in DICOM, so a stray one in free text would split the value.
void put(DcmItem& d, const DcmTagKey& k, const std::string& v) { d.putAndInsertString(k, replaceAll(v, "\\", "/").c_str()); }
// DICOM DA and TM forms. An invalid time gives an empty value, so an unset end time sends an empty
// end date and an empty end time.
std::string da(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyyMMdd")).toStdString() : std::string(); }
std::string tm(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("HHmmss")).toStdString() : std::string(); }

// The defined terms sent on the wire; mppsStatusText gives the words shown to the user.
const char* statusCode(MppsStatus s) {
    switch (s) {
    case MppsStatus::InProgress: return "IN PROGRESS";
    case MppsStatus::Completed: return "COMPLETED";
    case MppsStatus::Discontinued: return "DISCONTINUED";
    }
    return "";
}

// The series the step produced (empty while in progress and when discontinued).
void putSeries(DcmItem& d, const MppsStep& step) {
    // Inserted empty first so the attribute is present even when step.series is empty.
    d.insertEmptyElement(DCM_PerformedSeriesSequence);
    long i = 0;
    for (const MppsStep::Series& s : step.series) {
        DcmItem* item = nullptr;
        // Items are created at consecutive indexes in series order.
        if (d.findOrCreateSequenceItem(DCM_PerformedSeriesSequence, item, i++).bad() || !item) continue;
        put(*item, DCM_SeriesInstanceUID, s.seriesUid);
        put(*item, DCM_SeriesDescription, s.description);
        // Empty values keep these attributes present without content.
        put(*item, DCM_PerformingPhysicianName, "");
        put(*item, DCM_OperatorsName, "");
        put(*item, DCM_ProtocolName, "超声检查");
        put(*item, DCM_RetrieveAETitle, "");
        item->insertEmptyElement(DCM_ReferencedNonImageCompositeSOPInstanceSequence);
        item->insertEmptyElement(DCM_ReferencedImageSequence);
        long images = 0, others = 0;
        for (const CommitObject& o : s.instances) {
            // Instances of this one SOP class are referenced in the non-image sequence; every
            // other class is counted as an image.
            const bool image = o.sopClassUid != "1.2.840.10008.5.1.4.1.1.104.1";
            DcmItem* ref = nullptr;
            const DcmTagKey seq = image ? DCM_ReferencedImageSequence : DCM_ReferencedNonImageCompositeSOPInstanceSequence;
            // Images and other objects keep separate counters, so each sequence is numbered from
            // 0. With an image, a non-image object and another image, the images land at 0 and 1
            // and the other object at 0.
            if (item->findOrCreateSequenceItem(seq, ref, image ? images++ : others++).bad() || !ref) continue;
            put(*ref, DCM_ReferencedSOPClassUID, o.sopClassUid);
            put(*ref, DCM_ReferencedSOPInstanceUID, o.sopInstanceUid);
        }
    }
}

}  // namespace

std::string mppsStatusText(MppsStatus s) {
    switch (s) {
    case MppsStatus::InProgress: return "进行中";
    case MppsStatus::Completed: return "已完成";
    case MppsStatus::Discontinued: return "已中止";
    }
    return {};
}

// The N-CREATE dataset holds the scheduled step taken from the worklist order, the patient's
// identity, and the step itself with status IN PROGRESS. The end date, end time and series are
// present but empty; mppsSetDataset fills them later.
void mppsCreateDataset(const MppsStep& step, DcmDataset& d) {
    const WorklistEntry& o = step.order;
    // ISO_IR 192 declares UTF-8 for the text put in below.
    put(d, DCM_SpecificCharacterSet, "ISO_IR 192");
    // The order the step performs.
    DcmItem* ssa = nullptr;
    // If the item cannot be made, the scheduled attributes are left out and the rest of the
    // dataset is still built.
    if (d.findOrCreateSequenceItem(DCM_ScheduledStepAttributesSequence, ssa, 0).good() && ssa) {
        put(*ssa, DCM_StudyInstanceUID, o.studyInstanceUid);
        ssa->insertEmptyElement(DCM_ReferencedStudySequence);
        put(*ssa, DCM_AccessionNumber, o.accessionNumber);
        put(*ssa, DCM_RequestedProcedureID, o.requestedProcedureId);
        put(*ssa, DCM_RequestedProcedureDescription, o.procedure);
        put(*ssa, DCM_ScheduledProcedureStepID, o.scheduledStepId);
        put(*ssa, DCM_ScheduledProcedureStepDescription, o.procedure);
        ssa->insertEmptyElement(DCM_ScheduledProtocolCodeSequence);
    }
    put(d, DCM_PatientName, o.rawName);
    put(d, DCM_PatientID, o.patientId);
    put(d, DCM_IssuerOfPatientID, o.issuerOfPatientId);
    // A birth date that isDicomDate rejects is sent empty instead of as given.
    put(d, DCM_PatientBirthDate, isDicomDate(o.birthDate) ? o.birthDate : std::string());
    put(d, DCM_PatientSex, o.sexCode);
    d.insertEmptyElement(DCM_ReferencedPatientSequence);
    put(d, DCM_PerformedProcedureStepID, step.stepId);
    put(d, DCM_PerformedStationAETitle, step.stationAe);
    put(d, DCM_PerformedStationName, step.stationName);
    put(d, DCM_PerformedLocation, "");
    put(d, DCM_PerformedProcedureStepStartDate, da(step.started));
    put(d, DCM_PerformedProcedureStepStartTime, tm(step.started));
    put(d, DCM_PerformedProcedureStepStatus, statusCode(MppsStatus::InProgress));
    // Falls back to the fixed examination text when the order names no procedure.
    put(d, DCM_PerformedProcedureStepDescription, o.procedure.empty() ? "超声检查" : o.procedure);
    put(d, DCM_PerformedProcedureTypeDescription, "超声检查");
    d.insertEmptyElement(DCM_ProcedureCodeSequence);
    put(d, DCM_PerformedProcedureStepEndDate, "");
    put(d, DCM_PerformedProcedureStepEndTime, "");
    put(d, DCM_Modality, "US");
    // The Study ID reuses the step ID.
    put(d, DCM_StudyID, step.stepId);
    d.insertEmptyElement(DCM_PerformedProtocolCodeSequence);
    d.insertEmptyElement(DCM_PerformedSeriesSequence);
}

// The N-SET dataset holds the final status, the end date and time, the discontinuation reason for
// DISCONTINUED, and the performed series.
void mppsSetDataset(const MppsStep& step, MppsStatus status, DcmDataset& d) {
    put(d, DCM_SpecificCharacterSet, "ISO_IR 192");
    put(d, DCM_PerformedProcedureStepStatus, statusCode(status));
    put(d, DCM_PerformedProcedureStepEndDate, da(step.ended));
    put(d, DCM_PerformedProcedureStepEndTime, tm(step.ended));
    if (status == MppsStatus::Discontinued) {
        // The reason, from the standard's list of discontinuation reasons: the examination was abandoned
        // before it was filed (新建 on the form).
        DcmItem* reason = nullptr;
        if (d.findOrCreateSequenceItem(DCM_PerformedProcedureStepDiscontinuationReasonCodeSequence, reason, 0).good() && reason) {
            put(*reason, DCM_CodeValue, "110514");
            put(*reason, DCM_CodingSchemeDesignator, "DCM");
            put(*reason, DCM_CodeMeaning, "Incorrect worklist entry selected");
        }
    }
    // Always written. A COMPLETED set names every series in step.series; a step with no series
    // sends the sequence empty.
    putSeries(d, step);
}

// ---- the side table ----

namespace {
// Stored times use the same text layout as the log. An invalid time is stored as empty text and
// reads back as an invalid QDateTime.
std::string timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : std::string();
}
QDateTime timeFrom(const std::string& s) {
    return QDateTime::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s8(const QJsonValue& v) { return v.toString().toStdString(); }

// The step is kept as one JSON object with short keys, and each instance is a two-element array of
// class UID and instance UID. fromJson reads the same keys, so a key renamed here must also be
// renamed there.
std::string toJson(const MppsStep& s) {
    const WorklistEntry& o = s.order;
    QJsonObject j{{"uid", q(s.uid)}, {"id", q(s.stepId)}, {"name", q(o.rawName)}, {"pid", q(o.patientId)},
                  {"issuer", q(o.issuerOfPatientId)}, {"birth", q(o.birthDate)}, {"sex", q(o.sexCode)},
                  {"acc", q(o.accessionNumber)}, {"study", q(o.studyInstanceUid)}, {"rp", q(o.requestedProcedureId)},
                  {"sps", q(o.scheduledStepId)}, {"proc", q(o.procedure)}, {"start", q(timeText(s.started))},
                  {"end", q(timeText(s.ended))}, {"ae", q(s.stationAe)}, {"station", q(s.stationName)}};
    QJsonArray series;
    for (const MppsStep::Series& x : s.series) {
        QJsonArray inst;
        for (const CommitObject& c : x.instances) inst.append(QJsonArray{q(c.sopClassUid), q(c.sopInstanceUid)});
        series.append(QJsonObject{{"uid", q(x.seriesUid)}, {"desc", q(x.description)}, {"inst", inst}});
    }
    j["series"] = series;
    return QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString();
}

// Missing keys read as empty strings. Malformed JSON gives an empty object, and therefore a step
// with every field empty.
MppsStep fromJson(const std::string& text) {
    const QJsonObject j = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    MppsStep s;
    s.uid = s8(j["uid"]);
    s.stepId = s8(j["id"]);
    WorklistEntry& o = s.order;
    o.rawName = s8(j["name"]);
    o.patientId = s8(j["pid"]);
    o.issuerOfPatientId = s8(j["issuer"]);
    o.birthDate = s8(j["birth"]);
    o.sexCode = s8(j["sex"]);
    o.accessionNumber = s8(j["acc"]);
    o.studyInstanceUid = s8(j["study"]);
    o.requestedProcedureId = s8(j["rp"]);
    o.scheduledStepId = s8(j["sps"]);
    o.procedure = s8(j["proc"]);
    s.started = timeFrom(s8(j["start"]));
    s.ended = timeFrom(s8(j["end"]));
    s.stationAe = s8(j["ae"]);
    s.stationName = s8(j["station"]);
    for (const QJsonValue& v : j["series"].toArray()) {
        const QJsonObject x = v.toObject();
        MppsStep::Series se{s8(x["uid"]), s8(x["desc"]), {}};
        for (const QJsonValue& i : x["inst"].toArray()) se.instances.push_back({s8(i.toArray()[0]), s8(i.toArray()[1])});
        s.series.push_back(std::move(se));
    }
    return s;
}

// The stored wanted column is the enum's underlying value: InProgress 0, Completed 1, Discontinued
// 2. pruneSent's wanted<>0 relies on this.
int wantedCode(MppsStatus s) { return static_cast<int>(s); }
}  // namespace

// One row per step, keyed by its UID. created_at is set only at the first insert and fixes the
// oldest-first order of entries().
bool MppsRecords::ensureTable() {
    return sqlite3_exec(t_.handle(),
                        "CREATE TABLE IF NOT EXISTS records_dicom_mpps (uid TEXT PRIMARY KEY, step TEXT NOT NULL,"
                        " wanted INTEGER NOT NULL, create_sent INTEGER NOT NULL DEFAULT 0, final_sent INTEGER NOT NULL DEFAULT 0,"
                        " attempts INTEGER NOT NULL DEFAULT 0, next_attempt TEXT NOT NULL, last_error TEXT NOT NULL DEFAULT '',"
                        " exam INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Upserts by UID. ?7 fills both next_attempt and created_at on insert, and the update list leaves
// created_at out, so a row keeps the time of its first save as its creation time.
bool MppsRecords::save(const Entry& e) {
    if (!ensureTable()) return false;
    records::sql::Stmt st(t_.handle(),
                          "INSERT INTO records_dicom_mpps (uid, step, wanted, create_sent, final_sent, attempts, next_attempt,"
                          " last_error, exam, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?7) ON CONFLICT(uid) DO UPDATE SET"
                          " step=excluded.step, wanted=excluded.wanted, create_sent=excluded.create_sent,"
                          " final_sent=excluded.final_sent, attempts=excluded.attempts, next_attempt=excluded.next_attempt,"
                          " last_error=excluded.last_error, exam=excluded.exam");
    if (!st) return false;
    st.text(1, e.uid);
    st.text(2, toJson(e.step));
    st.integer(3, wantedCode(e.wanted));
    st.integer(4, e.createSent ? 1 : 0);
    st.integer(5, e.finalSent ? 1 : 0);
    st.integer(6, e.attempts);
    st.text(7, timeText(e.nextAttempt));
    st.text(8, e.lastError);
    // The exam column holds the linked examination rowid: 0 from start, then the value finish
    // passes.
    st.integer(9, e.rowid);
    return st.step() == SQLITE_DONE;
}

// An empty UID queues nothing and returns false; save runs only when a UID is present.
bool MppsRecords::start(const MppsStep& step, const QDateTime& now) {
    Entry e;
    e.uid = step.uid;
    e.step = step;
    e.nextAttempt = now;
    return !step.uid.empty() && save(e);
}

// Only a step still wanted IN PROGRESS can be ended, so a second finish for the same UID returns
// false and the first end is kept. The next attempt is set to now and attempts to 0, so the set
// goes out without waiting for any back-off left from the create.
bool MppsRecords::finish(const std::string& uid, MppsStatus status, const MppsStep& step, long long rowid, const QDateTime& now) {
    auto e = entry(uid);
    if (!e || e->wanted != MppsStatus::InProgress) return false;  // unknown, or already ended
    e->wanted = status;
    e->step = step;
    e->rowid = rowid;
    e->nextAttempt = now;
    e->attempts = 0;
    return save(*e);
}

std::vector<MppsRecords::Entry> MppsRecords::entries() {
    std::vector<Entry> out;
    if (!ensureTable()) return out;
    // Ordering by created_at and then rowid gives insertion order even for rows created within the
    // same second.
    records::sql::Stmt select(t_.handle(),
                              "SELECT uid, step, wanted, create_sent, final_sent, attempts, next_attempt, last_error, exam"
                              " FROM records_dicom_mpps ORDER BY created_at, rowid");
    if (!select) return out;
    sqlite3_stmt* st = select.st;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Entry e;
        e.uid = records::sql::text(st, 0);
        e.step = fromJson(records::sql::text(st, 1));
        // The inverse of wantedCode.
        e.wanted = static_cast<MppsStatus>(sqlite3_column_int(st, 2));
        e.createSent = sqlite3_column_int(st, 3) != 0;
        e.finalSent = sqlite3_column_int(st, 4) != 0;
        e.attempts = sqlite3_column_int(st, 5);
        e.nextAttempt = timeFrom(records::sql::text(st, 6));
        e.lastError = records::sql::text(st, 7);
        e.rowid = sqlite3_column_int64(st, 8);
        out.push_back(std::move(e));
    }
    return out;
}

// Reads the whole table through entries() and returns the row with this UID. The UID is the
// primary key, so at most one row matches.
std::optional<MppsRecords::Entry> MppsRecords::entry(const std::string& uid) {
    for (Entry& e : entries())
        if (e.uid == uid) return e;
    return std::nullopt;
}

std::vector<MppsRecords::Entry> MppsRecords::due(const QDateTime& now) {
    std::vector<Entry> out;
    for (Entry& e : entries()) {
        // Nothing is owed once the create has gone and either the step is still in progress or its
        // end has gone too. A row with createSent true, wanted Completed and finalSent false is
        // still owed.
        const bool done = e.createSent && (e.wanted == MppsStatus::InProgress || e.finalSent);
        // An invalid nextAttempt counts as due; a valid one is due once it is at or before now.
        if (!done && !(e.nextAttempt.isValid() && e.nextAttempt > now)) out.push_back(std::move(e));
    }
    return out;
}

// Works only on the entry passed in, never the table, so it can run away from the database thread.
NetResult MppsRecords::send(const DicomServer& server, Entry& e, std::string* what) {
    NetResult r;
    // Starts as ok so that a step whose create has already gone goes straight to the set.
    r.ok = true;
    std::string said;
    if (!e.createSent) {
        said = "检查开始（MPPS N-CREATE）";
        r = mppsCreate(server, e.step);
        e.createSent = r.ok;
    }
    // The set is tried only when the create succeeded in this call or had been sent before, so an
    // N-SET never precedes its N-CREATE.
    if (r.ok && e.wanted != MppsStatus::InProgress && !e.finalSent) {
        // When both messages go in one call, their descriptions are joined with a comma.
        said += std::string(said.empty() ? "" : "，") + "检查" + mppsStatusText(e.wanted) + "（MPPS N-SET）";
        r = mppsSet(server, e.step, e.wanted);
        e.finalSent = r.ok;
    }
    // When neither message was attempted, what holds only the accession number part.
    if (what) *what = said + "，检查号 " + e.step.order.accessionNumber;
    return r;
}

bool MppsRecords::record(Entry& e, const NetResult& r, const QDateTime& now) {
    // On success the error clears. On failure the attempt count goes up and the next try waits
    // backoffSeconds(attempts) from now.
    if (r.ok) {
        e.attempts = 0;
        e.lastError.clear();
    } else {
        ++e.attempts;
        e.lastError = r.message;
        e.nextAttempt = now.addSecs(backoffSeconds(e.attempts));
    }
    // The step may have ended while its message was on the way (send runs on another thread): only
    // what this attempt did is written, and an end it did not carry stays due.
    const auto stored = entry(e.uid);
    // A row gone from the table, for example pruned in the meantime, is not written back.
    if (!stored) return false;
    Entry merged = *stored;
    // A create once sent stays sent, whichever copy knew about it.
    merged.createSent = merged.createSent || e.createSent;
    // With the same wanted end, this attempt's state is the latest. With a different one, finish
    // changed the step meanwhile: finalSent stays as stored, which finish leaves false, and the
    // new end is due now with attempts reset.
    if (merged.wanted == e.wanted) {
        merged.finalSent = e.finalSent;
        merged.attempts = e.attempts;
        merged.lastError = e.lastError;
        merged.nextAttempt = e.nextAttempt;
    } else {
        merged.attempts = 0;
        merged.lastError = e.lastError;
        merged.nextAttempt = now;
    }
    e = merged;
    // pruneSent runs after every save, so a step finished by this attempt leaves the table here.
    return save(e) && pruneSent();
}

// Each due step is sent, recorded and logged in oldest-first order. lastError keeps the message of
// the latest failure.
int MppsRecords::deliver(const DicomServer& server, const QDateTime& now, std::string* lastError) {
    int done = 0;
    for (Entry& e : due(now)) {
        std::string what;
        const NetResult r = send(server, e, &what);
        record(e, r, now);
        // Every attempt is logged, successful or not, with the same now as the attempt.
        appendLog(t_, logEntry(server, what, r, now));
        if (r.ok) {
            ++done;
        } else {
            if (lastError) *lastError = r.message;
            // An unreachable server stops the round, so the later steps are not each left to time
            // out. A refusal only moves on to the next step.
            if (r.unreachable) break;
        }
    }
    return done;
}

bool MppsRecords::pruneSent() {
    // wanted 0 is IN PROGRESS: such a step still owes the RIS its end.
    return ensureTable() &&
           records::sql::exec(t_.handle(), "DELETE FROM records_dicom_mpps WHERE create_sent=1 AND final_sent=1 AND wanted<>0");
}

}  // namespace usws::dicom
