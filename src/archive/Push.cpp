/*
 * Moves a room's local outbox into the department archive one batch at a time. collectBatch reads
 * queued entries, then backfill rows, then new audit rows from the local SQLite file into a Batch.
 * sendBatch writes that Batch in one archive transaction as array-parameter statements. trimBatch
 * then removes the covered entries and advances the outbox state in one local transaction.
 * pushOutbox repeats collect, send and trim until a batch is empty, and pushWithRetry reconnects
 * with a Backoff while the failures are lost connections.
 */
#include "archive/Push.h"

#include <QDateTime>
#include <QSysInfo>

#include <map>
#include <set>
#include <thread>

#include "archive/ArchiveSchema.h"
#include "archive/Outbox.h"
#include "archive/PgArray.h"
#include "archive/Words.h"
#include "common/Clock.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"

namespace usws::archive {
namespace {

using records::sql::text;

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; it stays empty until setPushStepHook sets it.
std::function<void(int, int)>& stepHook() {
    static std::function<void(int, int)> h;
    return h;
}
void step(int batch, int n) {
    if (stepHook()) stepHook()(batch, n);
}

std::string now() { return Clock::now().toString("yyyy-MM-dd HH:mm:ss").toStdString(); }


// One outbox row. seq orders and trims the queue, and kind "delete" marks a deletion; any other
// kind is read as an examination change. row is the local rowid, and uid and at describe a
// deletion.
struct Entry {
    long long seq = 0;
    std::string kind;
    long long row = 0;
    std::string uid, at;
};

// Returns the oldest `limit` outbox rows by seq. A statement that cannot be prepared gives an
// empty list, which collectBatch treats like an empty outbox. The reset lets the prepared
// statement run again on the next call.
std::vector<Entry> nextEntries(records::Table& t, int limit) {
    std::vector<Entry> out;
    sqlite3_stmt* s = t.statement(std::string("SELECT seq, kind, row, uid, at FROM \"") + kOutboxTable + "\" ORDER BY seq LIMIT ?1");
    if (!s) return out;
    sqlite3_bind_int(s, 1, limit);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({sqlite3_column_int64(s, 0), text(s, 1), sqlite3_column_int64(s, 2), text(s, 3), text(s, 4)});
    sqlite3_reset(s);
    return out;
}

// Maps a local rowid to the index that the ExamDatabase calls use. It gives -1 when the row is
// gone, when the row fails the 图片索引 filter, or when the statement cannot be prepared.
int indexOfRow(records::Table& t, long long rowid) {
    sqlite3_stmt* s = t.statement("SELECT \"项目索引\" FROM records WHERE rowid=?1 AND \"图片索引\"<4");
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, rowid);
    const int i = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    return i;
}

// Who deleted an examination: the audit row the deletion wrote (empty when the file keeps none).
std::string deletedBy(records::Table& t, const std::string& uid, const std::string& at) {
    // A file without an audit table gives no name rather than an error. The query takes the newest
    // delete row at or before the deletion time whose 对象 is this uid or empty, and returns it as
    // user@site.
    if (!records::sql::schemaHas(t.handle(), "table", records::kAuditTable)) return {};
    sqlite3_stmt* s = t.statement(std::string("SELECT 用户, 站点 FROM \"") + records::kAuditTable +
                                  "\" WHERE 操作=?1 AND (对象=?2 OR 对象='') AND 时间<=?3 ORDER BY 序号 DESC LIMIT 1");
    if (!s) return {};
    sqlite3_bind_text(s, 1, records::audit::kDelete, -1, SQLITE_STATIC);
    records::sql::bindText(s, 2, uid);
    records::sql::bindText(s, 3, at);
    std::string who = sqlite3_step(s) == SQLITE_ROW ? text(s, 0) + "@" + text(s, 1) : std::string();
    sqlite3_reset(s);
    return who;
}

}  // namespace

struct OutgoingExam {
    std::string uid, path, keyword;
    records::ExamRecord row;
    int version = 1;
    bool hasPatient = false;
    records::Patient patient;
    std::vector<records::ReportVersion> versions;
    std::vector<records::Still> stills;
};
struct OutgoingDeletion {
    std::string uid, at, by;
};
struct OutgoingAudit {
    long long seq = 0;
    std::string time, user, action, subject, detail, hash;
};

Batch::Batch() = default;
Batch::~Batch() = default;
Batch::Batch(Batch&&) noexcept = default;
Batch& Batch::operator=(Batch&&) noexcept = default;

// Fills `out` from the front of the outbox: queued entries first, then more backfill rows if the
// limit leaves room, then up to 500 audit rows after the last pushed one. It returns false with
// `why` set when there is no queue or no station, or when an examination cannot be read.
bool collectBatch(records::ExamDatabase& db, const PushOptions& options, Batch& out, std::string& why) {
    auto& t = db.table();
    // Resets `out` first, because pushOutbox reuses one Batch across iterations and stale markers
    // would trim entries this batch never sent.
    out = Batch();
    if (!startBackfill(t)) return why = "无法在本机数据库中建立上传队列", false;
    out.station = roomStation(db);
    if (out.station.empty()) return why = "本机数据库还没有患者索引，请先登录一次", false;
    out.room = options.room.empty() ? QSysInfo::machineHostName().toStdString() : options.room;
    // The archive format, which pushOutbox hands to checkArchive before sending; atoi gives 0 when
    // the state is missing or not a number.
    out.format = std::atoi(outboxState(t, "format").c_str());
    // The examination row as it is now; false only when the file cannot be read.
    auto addExam = [&](long long rowid) {
        const int index = indexOfRow(t, rowid);
        if (index < 0) return true;  // deleted since: its deletion follows in the outbox
        auto x = std::make_unique<OutgoingExam>();
        auto row = db.row(index, true);
        x->uid = records::examinationUid(db, index);
        // A missing row or empty uid with no read error skips the examination; only a read error
        // fails the batch.
        if (!row || x->uid.empty()) return db.readError().empty();
        x->row = std::move(*row);
        x->versions = records::reportVersions(db, index, true);
        // The version is the number of the last report version, or 1 when there is none; the
        // archive upsert compares it so that older data never overwrites newer.
        x->version = x->versions.empty() ? 1 : x->versions.back().number;
        if (auto p = records::patientOfExamination(db, index)) x->hasPatient = true, x->patient = *p;
        x->path = db.pathOf(index);
        x->keyword = keywordText(x->row);
        bool stillsOk = true;
        if (records::hasStillsTable(t)) x->stills = records::stillsOf(db, rowid, true, &stillsOk);
        // Stills are read only when the file has a stills table. A failed stills read or any read
        // error fails the batch, so an incomplete examination is not sent.
        if (!stillsOk || !db.readError().empty()) return false;
        // Records the queue position so that sendBatch can replay examinations and deletions
        // interleaved as they were queued.
        out.order.emplace_back(false, out.exams.size());
        out.exams.push_back(std::move(x));
        return true;
    };
    const int limit = std::max(1, options.batch);
    for (const Entry& e : nextEntries(t, limit)) {
        // upTo moves past every entry read, skipped ones included (such as deletions without a
        // uid), so trimBatch removes those too.
        out.upTo = e.seq;
        ++out.entries;
        if (e.kind == "delete") {
            if (e.uid.empty()) continue;
            auto d = std::make_unique<OutgoingDeletion>();
            d->uid = e.uid;
            // The archive casts this time to timestamp, so a time that does not parse is replaced
            // by now; deletedBy still searches with the original text.
            d->at = records::storedTimeFromText(e.at) ? e.at : now();
            d->by = deletedBy(t, e.uid, e.at);
            out.order.emplace_back(true, out.deletions.size());
            out.deletions.push_back(std::move(d));
            continue;
        }
        if (!addExam(e.row)) return why = "无法读取本机数据库：" + db.readError(), false;
    }
    // Room left in the batch: the next examinations of the backfill.
    if (out.entries < limit) {
        bool last = true;
        // backfillRows reports through `last` whether it reached the end of the backfill;
        // backfillUpTo keeps the last id returned, which trimBatch stores as backfill_from.
        for (long long id : backfillRows(t, limit - out.entries, last)) {
            out.backfillUpTo = id;
            ++out.entries;
            if (!addExam(id)) return why = "无法读取本机数据库：" + db.readError(), false;
        }
        // The mark is set only once: after trimBatch writes backfilled = 1 it stays false, so this
        // flag alone keeps a batch from being empty for just one round.
        out.backfillDone = last && outboxState(t, "backfilled") != "1";
    }
    // Every batch reads up to 500 audit rows after audit_pushed; when that state is unset, atoll
    // gives 0, so reading starts from the first row. auditUpTo ends at the last row read.
    if (records::sql::schemaHas(t.handle(), "table", records::kAuditTable)) {
        sqlite3_stmt* s = t.statement(std::string("SELECT 序号, 时间, 用户, 操作, 对象, 内容, 哈希 FROM \"") +
                                      records::kAuditTable + "\" WHERE 序号>?1 ORDER BY 序号 LIMIT 500");
        if (s) {
            sqlite3_bind_int64(s, 1, std::atoll(outboxState(t, "audit_pushed").c_str()));
            while (sqlite3_step(s) == SQLITE_ROW) {
                auto a = std::make_unique<OutgoingAudit>();
                *a = {sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), text(s, 3), text(s, 4), text(s, 5), text(s, 6)};
                out.auditUpTo = a->seq;
                out.audit.push_back(std::move(a));
            }
            sqlite3_reset(s);
        }
    }
    return true;
}

namespace {

using A = PgArray::Type;

// "unnest($n::type[]) AS name, …" for columns given as "type name", numbered from `first`. In the
// select list, not in FROM: unnest in FROM would first copy every array, pictures included, into a
// tuple store (on disk once past work_mem); in the select list the arrays are walked side by side.
std::string zipped(int first, std::initializer_list<const char*> columns) {
    // Example: zipped(2, {"text uid", "int4 n"}) gives "unnest($2::text[]) AS uid,
    // unnest($3::int4[]) AS n". Each column string is split at its first space into type and name.
    std::string out;
    for (const char* c : columns) {
        const std::string col = c;
        const auto space = col.find(' ');
        if (!out.empty()) out += ", ";
        out += "unnest($" + std::to_string(first++) + "::" + col.substr(0, space) + "[]) AS " + col.substr(space + 1);
    }
    return out;
}

void addText(PgArray& a, const std::string& v, bool nullWhenEmpty) {
    // With nullWhenEmpty set, an empty string becomes SQL NULL instead of an empty element; below,
    // this sends empty times and pictures as NULL.
    if (nullWhenEmpty && v.empty()) a.addNull();
    else a.add(v);
}

// A run of examinations in one go: their patients, rows, versions and stills, each kind one
// statement over arrays. Upserts throughout, so a run sent again changes nothing.
bool sendExams(PgConnection& c, const std::string& station, std::vector<const OutgoingExam*> run) {
    // The same examination twice in a run keeps its last state (one upsert may touch a row once).
    {
        // Keeps each uid only at its last position, in run order. Example: uids A, B, A give last
        // = {A: 2, B: 1}, so kept is B, then A.
        std::map<std::string, std::size_t> last;
        for (std::size_t i = 0; i < run.size(); ++i) last[run[i]->uid] = i;
        std::vector<const OutgoingExam*> kept;
        for (std::size_t i = 0; i < run.size(); ++i)
            if (last[run[i]->uid] == i) kept.push_back(run[i]);
        run.swap(kept);
    }
    // Patients: each once (its latest fields), in key order, so that two rooms upserting the same
    // patients lock them in the same order and never wait on each other in a circle.
    std::map<std::pair<std::string, std::string>, const records::Patient*> patients;
    // A later examination of the same patient overwrites the map entry, so the newest fields win.
    for (const OutgoingExam* x : run)
        if (x->hasPatient) patients[{x->patient.issuer, x->patient.id}] = &x->patient;
    std::map<std::pair<std::string, std::string>, std::string> patientKey;
    if (!patients.empty()) {
        PgArray pid(A::Text), issuer(A::Text), name(A::Text), sex(A::Int4), birth(A::Text);
        for (const auto& [key, p] : patients) {
            pid.add(p->id), issuer.add(p->issuer), name.add(p->name), sex.add(p->sex), birth.add(p->birthDate);
        }
        auto r = c.exec("INSERT INTO patients (pid, issuer, name, sex, birth_date)"
                        " SELECT " + zipped(1, {"text pid", "text issuer", "text name", "int4 sex", "text birth_date"}) +
                        " ON CONFLICT (issuer, pid) DO UPDATE SET name = EXCLUDED.name, sex = EXCLUDED.sex,"
                        " birth_date = CASE WHEN EXCLUDED.birth_date <> '' THEN EXCLUDED.birth_date ELSE patients.birth_date END"
                        " RETURNING issuer, pid, coalesce(merged_into, id)",
                        {pid.param(), issuer.param(), name.param(), sex.param(), birth.param()});
        if (!r.ok()) return false;
        // RETURNING gives back inserted and updated rows alike. The key kept is merged_into when
        // it is set, and the patient's id otherwise.
        for (int i = 0; i < r.rows(); ++i) patientKey[{r.text(i, 0), r.text(i, 1)}] = r.text(i, 2);
    }

    PgArray uid(A::Text), patient(A::Int8), version(A::Int4), itemName(A::Text), name(A::Text), sex(A::Int4),
        ageUnit(A::Int4), age(A::Text), addressKind(A::Int4), address(A::Text), department(A::Text), findings(A::Text),
        impression(A::Text), remark(A::Text), referrer(A::Text), examiner(A::Text), timeText(A::Text), examTime(A::Text),
        picture(A::Bytea), title(A::Text), sexText(A::Text), path(A::Text), keyword(A::Text), words(A::Text);
    for (const OutgoingExam* x : run) {
        const auto& row = x->row;
        uid.add(x->uid);
        // An examination whose patient got no key back fails the run, and with it the batch.
        if (!x->hasPatient) patient.addNull();
        else if (auto it = patientKey.find({x->patient.issuer, x->patient.id}); it != patientKey.end())
            patient.add(std::atoll(it->second.c_str()));
        else return false;
        version.add(x->version);
        itemName.add(row.itemName), name.add(row.name), sex.add(row.sex), ageUnit.add(row.ageUnit), age.add(row.age);
        addressKind.add(row.addressKind), address.add(row.address), department.add(row.department);
        findings.add(row.findings), impression.add(row.impression), remark.add(row.remark), referrer.add(row.referrer);
        examiner.add(row.examiner), timeText.add(row.timeText);
        // exam_time goes as NULL unless time_text parses as a stored time, so the server's
        // ::timestamp cast never receives free text.
        addText(examTime, records::storedTimeFromText(row.timeText) ? row.timeText : std::string(), true);
        addText(picture, row.picture, true);
        // Sex codes 1 and 2 give the person's name as the title and 男 or 女 as the sex text; any
        // other code gives the item name and an empty sex text.
        title.add((row.sex == 1 || row.sex == 2) ? row.name : row.itemName);
        sexText.add(std::string(row.sex == 1 ? "男" : row.sex == 2 ? "女" : ""));
        // The server splits words with string_to_array on chr(31), so the result of indexWords is
        // read as fields separated by that character.
        path.add(x->path), keyword.add(x->keyword), words.add(indexWords(x->keyword));
    }
    // station is $1 and the arrays start at $2. The WHERE leaves an archived examination with a
    // higher version untouched, while an equal version, as on a resend, is rewritten with the same
    // data.
    if (!c.exec("INSERT INTO examinations (uid, station, patient, version, item_name, name, sex, age_unit, age, address_kind,"
                " address, department, findings, impression, remark, referrer, examiner, time_text, exam_time, picture, title,"
                " sex_text, tree_path, keyword_text, words, pushed_at)"
                " SELECT u.uid, $1, u.patient, u.version, u.item_name, u.name, u.sex, u.age_unit, u.age, u.address_kind,"
                " u.address, u.department, u.findings, u.impression, u.remark, u.referrer, u.examiner, u.time_text,"
                " u.exam_time::timestamp, u.picture, u.title, u.sex_text, u.tree_path, u.keyword_text,"
                " string_to_array(u.words, chr(31)), now()"
                " FROM (SELECT " + zipped(2, {"text uid", "int8 patient", "int4 version", "text item_name", "text name", "int4 sex",
                                               "int4 age_unit", "text age", "int4 address_kind", "text address", "text department",
                                               "text findings", "text impression", "text remark", "text referrer", "text examiner",
                                               "text time_text", "text exam_time", "bytea picture", "text title", "text sex_text",
                                               "text tree_path", "text keyword_text", "text words"}) + ") AS u"
                " ON CONFLICT (uid) DO UPDATE SET station = EXCLUDED.station, patient = EXCLUDED.patient, version = EXCLUDED.version,"
                " item_name = EXCLUDED.item_name, name = EXCLUDED.name, sex = EXCLUDED.sex, age_unit = EXCLUDED.age_unit,"
                " age = EXCLUDED.age, address_kind = EXCLUDED.address_kind, address = EXCLUDED.address,"
                " department = EXCLUDED.department, findings = EXCLUDED.findings, impression = EXCLUDED.impression,"
                " remark = EXCLUDED.remark, referrer = EXCLUDED.referrer, examiner = EXCLUDED.examiner,"
                " time_text = EXCLUDED.time_text, exam_time = EXCLUDED.exam_time, picture = EXCLUDED.picture,"
                " title = EXCLUDED.title, sex_text = EXCLUDED.sex_text, tree_path = EXCLUDED.tree_path,"
                " keyword_text = EXCLUDED.keyword_text, words = EXCLUDED.words, pushed_at = now()"
                " WHERE examinations.version <= EXCLUDED.version",
                {param(station), uid.param(), patient.param(), version.param(), itemName.param(), name.param(), sex.param(),
                 ageUnit.param(), age.param(), addressKind.param(), address.param(), department.param(), findings.param(),
                 impression.param(), remark.param(), referrer.param(), examiner.param(), timeText.param(), examTime.param(),
                 picture.param(), title.param(), sexText.param(), path.param(), keyword.param(), words.param()})
             .ok())
        return false;

    {
        // Every report version of every examination in the run, flattened into one list. ON
        // CONFLICT DO NOTHING leaves versions already in the archive as they are, and the
        // statement is skipped when no examination has a version.
        PgArray vUid(A::Text), number(A::Int4), madeBy(A::Text), madeAt(A::Text), reason(A::Text), vName(A::Text),
            vSex(A::Int4), vAge(A::Text), vAgeUnit(A::Int4), vAddressKind(A::Int4), vAddress(A::Text), vDepartment(A::Text),
            vFindings(A::Text), vImpression(A::Text), vRemark(A::Text), vReferrer(A::Text), vExaminer(A::Text),
            vTimeText(A::Text), vPicture(A::Bytea);
        for (const OutgoingExam* x : run)
            for (const auto& v : x->versions) {
                const auto& y = v.content;
                vUid.add(x->uid), number.add(v.number), madeBy.add(v.madeBy), madeAt.add(v.madeAt), reason.add(v.reason);
                vName.add(y.name), vSex.add(y.sex), vAge.add(y.age), vAgeUnit.add(y.ageUnit), vAddressKind.add(y.addressKind);
                vAddress.add(y.address), vDepartment.add(y.department), vFindings.add(y.findings);
                vImpression.add(y.impression), vRemark.add(y.remark), vReferrer.add(y.referrer), vExaminer.add(y.examiner);
                vTimeText.add(y.timeText), addText(vPicture, y.picture, true);
            }
        if (vUid.size() &&
            !c.exec("INSERT INTO examination_versions (uid, version, made_by, made_at, reason, name, sex, age, age_unit,"
                    " address_kind, address, department, findings, impression, remark, referrer, examiner, time_text, picture)"
                    " SELECT " + zipped(1, {"text uid", "int4 version", "text made_by", "text made_at", "text reason", "text name",
                                            "int4 sex", "text age", "int4 age_unit", "int4 address_kind", "text address",
                                            "text department", "text findings", "text impression", "text remark", "text referrer",
                                            "text examiner", "text time_text", "bytea picture"}) +
                    " ON CONFLICT (uid, version) DO NOTHING",
                    {vUid.param(), number.param(), madeBy.param(), madeAt.param(), reason.param(), vName.param(), vSex.param(),
                     vAge.param(), vAgeUnit.param(), vAddressKind.param(), vAddress.param(), vDepartment.param(),
                     vFindings.param(), vImpression.param(), vRemark.param(), vReferrer.param(), vExaminer.param(),
                     vTimeText.param(), vPicture.param()})
                 .ok())
            return false;
    }

    // Stills the room no longer has go; the others are upserted.
    PgArray kept(A::Int4);
    // kept lines up with uid because both are built over the same deduplicated run, one entry per
    // examination. Example: 3 stills here and seq 1 to 5 in the archive deletes seq 4 and 5.
    for (const OutgoingExam* x : run) kept.add(int(x->stills.size()));
    if (!c.exec("DELETE FROM stills s USING (SELECT " + zipped(1, {"text uid", "int4 n"}) + ") AS k WHERE s.uid = k.uid AND s.seq > k.n",
                {uid.param(), kept.param()})
             .ok())
        return false;
    // The remaining stills are then upserted by (uid, seq); the statement is skipped when the run
    // has no stills.
    PgArray sUid(A::Text), seq(A::Int4), taken(A::Text), format(A::Text), width(A::Int4), height(A::Int4), data(A::Bytea),
        overlay(A::Text), mm(A::Float8);
    for (const OutgoingExam* x : run)
        for (const auto& st : x->stills) {
            sUid.add(x->uid), seq.add(st.seq), taken.add(st.taken), format.add(st.format), width.add(st.width);
            height.add(st.height), data.add(st.data), overlay.add(st.overlay), mm.add(st.mmPerPixel);
        }
    if (sUid.size() &&
        !c.exec("INSERT INTO stills (uid, seq, taken, format, width, height, data, overlay, mm_per_pixel)"
                " SELECT " + zipped(1, {"text uid", "int4 seq", "text taken", "text format", "int4 width", "int4 height",
                                        "bytea data", "text overlay", "float8 mm_per_pixel"}) +
                " ON CONFLICT (uid, seq) DO UPDATE SET taken = EXCLUDED.taken, format = EXCLUDED.format,"
                " width = EXCLUDED.width, height = EXCLUDED.height, data = EXCLUDED.data, overlay = EXCLUDED.overlay,"
                " mm_per_pixel = EXCLUDED.mm_per_pixel",
                {sUid.param(), seq.param(), taken.param(), format.param(), width.param(), height.param(), data.param(),
                 overlay.param(), mm.param()})
             .ok())
        return false;
    return true;
}

// A run of deletions: each examination marked deleted once, with the first deletion's who and when.
bool sendDeletions(PgConnection& c, const std::vector<const OutgoingDeletion*>& run) {
    // The set keeps the first deletion of each uid. deleted_at IS NULL leaves an examination that
    // is already marked with its earlier time and user, so resends change nothing.
    PgArray uid(A::Text), at(A::Text), by(A::Text);
    std::set<std::string> seen;
    for (const OutgoingDeletion* d : run)
        if (seen.insert(d->uid).second) uid.add(d->uid), at.add(d->at), by.add(d->by);
    return c.exec("UPDATE examinations e SET deleted_at = d.at::timestamp, deleted_by = d.by"
                  " FROM (SELECT " + zipped(1, {"text uid", "text at", "text by"}) + ") AS d"
                  " WHERE e.uid = d.uid AND e.deleted_at IS NULL",
                  {uid.param(), at.param(), by.param()})
        .ok();
}

bool sendAudit(PgConnection& c, const std::string& station, const std::vector<std::unique_ptr<OutgoingAudit>>& audit) {
    // $1 is the station; ON CONFLICT DO NOTHING turns resent audit rows into no-ops.
    if (audit.empty()) return true;
    PgArray seq(A::Int8), time(A::Text), user(A::Text), action(A::Text), subject(A::Text), detail(A::Text), hash(A::Text);
    for (const auto& a : audit) {
        seq.add(a->seq), time.add(a->time), user.add(a->user), action.add(a->action), subject.add(a->subject);
        detail.add(a->detail), hash.add(a->hash);
    }
    return c.exec("INSERT INTO room_audit (station, seq, time, user_name, action, subject, detail, hash)"
                  " SELECT $1::text, " + zipped(2, {"int8 seq", "text time", "text user_name", "text action", "text subject",
                                                    "text detail", "text hash"}) +
                  " ON CONFLICT DO NOTHING",
                  {param(station), seq.param(), time.param(), user.param(), action.param(), subject.param(), detail.param(),
                   hash.param()})
        .ok();
}

thread_local int batchNumber = 0;  // for the step hook: batches of this thread's current push, from 1

}  // namespace

// Sends the batch through one c.transaction call. On failure, `why` carries the server error and
// lostConnection says whether the link dropped; pushWithRetry uses it to choose between retrying
// and giving up.
bool sendBatch(PgConnection& c, const Batch& b, std::string& why, bool& lostConnection) {
    lostConnection = false;
    const bool ok = c.transaction([&] {
        // Pictures and stills come compressed already: the default pglz spends most of the
        // archive's time failing to shrink them, lz4 gives up at once. For this transaction only,
        // and only where the server was built with it.
        // A generic plan keeps the arrays as parameters: a custom one copies each into its plan.
        if (!c.exec("SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings"
                    " WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals)").ok() ||
            !c.exec("SELECT set_config('plan_cache_mode', 'force_generic_plan', true)").ok())
            return false;
        // Records the station's room and push time before any data, inside the same transaction.
        if (!c.exec("INSERT INTO stations (station, room, last_push) VALUES ($1, $2, now())"
                    " ON CONFLICT (station) DO UPDATE SET room = EXCLUDED.room, last_push = now()",
                    {param(b.station), param(b.room)}).ok())
            return false;
        // In outbox order, each run of examinations or of deletions as one set of statements.
        for (std::size_t i = 0; i < b.order.size();) {
            // Groups consecutive entries of one kind. Example: order E, E, D, E sends two
            // examinations, then one deletion, then one examination, so a deletion never overtakes
            // the update queued before it.
            const bool deletions = b.order[i].first;
            std::vector<const OutgoingExam*> exams;
            std::vector<const OutgoingDeletion*> gone;
            for (; i < b.order.size() && b.order[i].first == deletions; ++i) {
                if (deletions) gone.push_back(b.deletions[b.order[i].second].get());
                else exams.push_back(b.exams[b.order[i].second].get());
            }
            if (deletions ? !sendDeletions(c, gone) : !sendExams(c, b.station, std::move(exams))) return false;
        }
        if (!sendAudit(c, b.station, b.audit)) return false;
        // Step 1 fires inside the transaction, before the commit, with this thread's current batch
        // number.
        step(batchNumber, 1);
        return true;
    });
    if (!ok) {
        why = "上传到科室服务器失败：" + c.error();
        // Checked after the failure: a connection that is still up means the server refused the
        // batch.
        lostConnection = !c.connected();
    }
    return ok;
}

bool trimBatch(records::ExamDatabase& db, const Batch& b) {
    auto& t = db.table();
    // One local transaction: either the covered entries leave the outbox and every marker
    // advances, or nothing changes and the batch is sent again.
    return t.transaction([&] {
        // upTo 0 means the batch covered no outbox entry, as with a batch of only backfill or
        // audit rows.
        if (b.upTo > 0) {
            sqlite3_stmt* s = t.statement(std::string("DELETE FROM \"") + kOutboxTable + "\" WHERE seq<=?1");
            if (!s) return false;
            sqlite3_bind_int64(s, 1, b.upTo);
            const bool done = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
            if (!done) return false;
        }
        if (b.auditUpTo > 0 && !setOutboxState(t, "audit_pushed", std::to_string(b.auditUpTo))) return false;
        if (b.backfillUpTo > 0 && !setOutboxState(t, "backfill_from", std::to_string(b.backfillUpTo))) return false;
        if (b.backfillDone && !setOutboxState(t, "backfilled", "1")) return false;
        return setOutboxState(t, "last_push", now()) && setOutboxState(t, "last_error", "");
    });
}

void noteFailure(records::ExamDatabase& db, const std::string& why) {
    setOutboxState(db.table(), "last_error", why);
    setOutboxState(db.table(), "last_error_time", now());
}

namespace {

// Shared failure exit: stores the reason in the outbox state and reports how many entries are
// still queued.
PushResult fail(records::ExamDatabase& db, PushResult r, const std::string& why, bool connectionLost) {
    r.ok = false;
    r.why = why;
    r.connectionLost = connectionLost;
    noteFailure(db, why);
    r.left = outboxStatus(db.table()).queued;
    return r;
}

}  // namespace

void setPushStepHook(std::function<void(int, int)> hook) { stepHook() = std::move(hook); }

// Reads key 'station' from the patient meta table. It is empty when the table, the key or the
// statement is missing, and collectBatch turns that into a failure.
std::string roomStation(records::ExamDatabase& db) {
    sqlite3_stmt* s = db.table().statement(std::string("SELECT value FROM \"") + records::kPatientMetaTable + "\" WHERE key='station'");
    std::string v = s && sqlite3_step(s) == SQLITE_ROW ? text(s, 0) : std::string();
    if (s) sqlite3_reset(s);
    return v;
}

// Repeats collect, send and trim until collectBatch returns an empty batch. Any failure stops at
// once, and batches already trimmed stay done.
PushResult pushOutbox(records::ExamDatabase& db, PgConnection& c, const PushOptions& options, const PushProgress& progress) {
    PushResult result;
    Batch b;
    std::string why;
    if (!collectBatch(db, options, b, why)) return fail(db, result, why, false);
    // The first batch is collected before checkArchive because the check needs its format; a
    // refusal counts as a lost connection only when the connection is down.
    if (std::string refused = checkArchive(c, b.format); !refused.empty()) return fail(db, result, refused, !c.connected());
    // The queue size at the start, used only for progress; the max below keeps the reported total
    // from falling under sent.
    const long long total = outboxStatus(db.table()).queued;
    // batchNumber is the thread_local that sendBatch passes to the step hook; batch 1 reuses the
    // collection made above.
    for (batchNumber = 1;; ++batchNumber) {
        if (batchNumber > 1 && !collectBatch(db, options, b, why)) return fail(db, result, why, false);
        // An empty batch has no entries, no audit rows and no pending backfill mark.
        if (b.empty()) break;
        bool lostConnection = false;
        if (!sendBatch(c, b, why, lostConnection)) return fail(db, result, why, lostConnection);
        step(batchNumber, 2);
        if (!trimBatch(db, b)) return fail(db, result, "无法更新本机的上传队列", false);
        step(batchNumber, 3);
        result.sent += b.entries;
        if (progress && b.entries) progress(result.sent, std::max(total, result.sent));
    }
    // The empty batch covers nothing, so this trim only stamps last_push and clears last_error.
    trimBatch(db, b);
    result.ok = true;
    result.left = outboxStatus(db.table()).queued;
    return result;
}

// Returns the current wait and doubles the next one, capped at max_. With the defaults: 1, 2, 4, …
// 256 s, then 300 s each time.
std::chrono::milliseconds Backoff::next() {
    const auto wait = next_;
    next_ = std::min(max_, next_ * 2);
    return wait;
}

// Each attempt opens a fresh connection. Only lost connections are retried, at most `attempts`
// times in a row without progress; a refusal or a local error returns at once. sent adds up across
// attempts.
PushResult pushWithRetry(records::ExamDatabase& db, const std::string& conninfo, const PushOptions& options, int attempts,
                         Backoff backoff, const PushProgress& progress,
                         const std::function<void(std::chrono::milliseconds)>& sleep) {
    PushResult total;
    // A file of an earlier build gets its examination ids and patient register first, as at login.
    if (!records::hasPatientTables(db.table()) && !records::buildPatientIndex(db).ok) {
        total.why = "无法建立本机数据库的患者索引";
        return total;
    }
    // The queue exists (and counts the file's examinations) before the first attempt, so that a room
    // that cannot reach the server shows what waits and why.
    if (!ensureOutbox(db.table()) || queueBackfill(db) < 0) {
        total.why = "无法在本机数据库中建立上传队列";
        return total;
    }
    int failures = 0;
    for (;;) {
        PgConnection c;
        PushResult r;
        if (!c.open(conninfo)) {
            r.why = "无法连接科室服务器：" + c.error();
            r.connectionLost = true;
            noteFailure(db, r.why);
        } else {
            // Progress adds what earlier attempts already sent to this attempt's counts, so the
            // caller sees one continuous run.
            r = pushOutbox(db, c, options, [&](long long done, long long all) {
                if (progress) progress(total.sent + done, total.sent + all);
            });
        }
        total.sent += r.sent;
        if (r.ok) {
            total.ok = true;
            total.left = r.left;
            return total;
        }
        // Any progress resets both the failure count and the wait, so a link that drops between
        // batches keeps being retried.
        if (r.sent > 0) {
            failures = 0;
            backoff.reset();
        }
        // Example with attempts 3 and no progress: fail, wait 1 s, fail, wait 2 s, fail, return.
        // With attempts of 1 or less, the first loss returns.
        if (!r.connectionLost || ++failures >= attempts) {
            total.why = r.why;
            total.connectionLost = r.connectionLost;
            total.left = outboxStatus(db.table()).queued;
            return total;
        }
        const auto wait = backoff.next();
        if (sleep) sleep(wait);
        else std::this_thread::sleep_for(wait);
    }
}

}  // namespace usws::archive
