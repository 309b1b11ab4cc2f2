#include "archive/Push.h"

#include <QDateTime>
#include <QSysInfo>

#include <thread>

#include "archive/ArchiveSchema.h"
#include "archive/Outbox.h"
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

std::function<void(int, int)>& stepHook() {
    static std::function<void(int, int)> h;
    return h;
}
void step(int batch, int n) {
    if (stepHook()) stepHook()(batch, n);
}

std::string now() { return Clock::now().toString("yyyy-MM-dd HH:mm:ss").toStdString(); }


struct Entry {
    long long seq = 0;
    std::string kind;
    long long row = 0;
    std::string uid, at;
};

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

int indexOfRow(records::Table& t, long long rowid) {
    sqlite3_stmt* s = t.statement("SELECT \"项目索引\" FROM records WHERE rowid=?1 AND \"图片索引\"<4");
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, rowid);
    const int i = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    return i;
}

PgParam timeParam(const std::string& t) {
    return records::storedTimeFromText(t) ? param(t) : PgParam::null();
}
PgParam bytesParam(const std::string& b) { return b.empty() ? PgParam::null() : PgParam::bytes(b); }

// Who deleted an examination: the audit row the deletion wrote (empty when the file keeps none).
std::string deletedBy(records::Table& t, const std::string& uid, const std::string& at) {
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

bool collectBatch(records::ExamDatabase& db, const PushOptions& options, Batch& out, std::string& why) {
    auto& t = db.table();
    out = Batch();
    if (!ensureOutbox(t) || queueBackfill(db) < 0) return why = "无法在本机数据库中建立上传队列", false;
    out.station = roomStation(db);
    if (out.station.empty()) return why = "本机数据库还没有患者索引，请先登录一次", false;
    out.room = options.room.empty() ? QSysInfo::machineHostName().toStdString() : options.room;
    out.format = std::atoi(outboxState(t, "format").c_str());
    for (const Entry& e : nextEntries(t, std::max(1, options.batch))) {
        out.upTo = e.seq;
        ++out.entries;
        if (e.kind == "delete") {
            if (e.uid.empty()) continue;
            auto d = std::make_unique<OutgoingDeletion>();
            d->uid = e.uid;
            d->at = records::storedTimeFromText(e.at) ? e.at : now();
            d->by = deletedBy(t, e.uid, e.at);
            out.order.emplace_back(true, out.deletions.size());
            out.deletions.push_back(std::move(d));
            continue;
        }
        const int index = indexOfRow(t, e.row);
        if (index < 0) continue;  // deleted since: its deletion follows in the outbox
        auto x = std::make_unique<OutgoingExam>();
        auto row = db.row(index, true);
        x->uid = records::examinationUid(db, index);
        if (!row || x->uid.empty()) continue;
        x->row = std::move(*row);
        x->versions = records::reportVersions(db, index, true);
        x->version = x->versions.empty() ? 1 : x->versions.back().number;
        if (auto p = records::patientOfExamination(db, index)) x->hasPatient = true, x->patient = *p;
        x->path = db.pathOf(index);
        x->keyword = keywordText(x->row);
        bool stillsOk = true;
        if (records::hasStillsTable(t)) x->stills = records::stillsOf(db, e.row, true, &stillsOk);
        if (!stillsOk || !db.readError().empty()) return why = "无法读取本机数据库：" + db.readError(), false;
        out.order.emplace_back(false, out.exams.size());
        out.exams.push_back(std::move(x));
    }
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

bool sendExam(PgConnection& c, const std::string& station, const OutgoingExam& x) {
    const auto& row = x.row;
    PgParam patient = PgParam::null();
    if (x.hasPatient) {
        const auto& p = x.patient;
        auto r = c.exec("INSERT INTO patients (pid, issuer, name, sex, birth_date) VALUES ($1, $2, $3, $4, $5)"
                        " ON CONFLICT (issuer, pid) DO UPDATE SET name = EXCLUDED.name, sex = EXCLUDED.sex,"
                        " birth_date = CASE WHEN EXCLUDED.birth_date <> '' THEN EXCLUDED.birth_date ELSE patients.birth_date END"
                        " RETURNING coalesce(merged_into, id)",
                        {param(p.id), param(p.issuer), param(p.name), param(p.sex), param(p.birthDate)});
        if (!r.ok()) return false;
        patient = param(r.text(0, 0));
    }
    const std::string title = (row.sex == 1 || row.sex == 2) ? row.name : row.itemName;
    const std::string sexText = row.sex == 1 ? "男" : row.sex == 2 ? "女" : "";
    auto r = c.exec(
        "INSERT INTO examinations (uid, station, patient, version, item_name, name, sex, age_unit, age, address_kind,"
        " address, department, findings, impression, remark, referrer, examiner, time_text, exam_time, picture, title,"
        " sex_text, tree_path, keyword_text, words, pushed_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12,"
        " $13, $14, $15, $16, $17, $18, $19::timestamp, $20, $21, $22, $23, $24, string_to_array($25, chr(31)), now())"
        " ON CONFLICT (uid) DO UPDATE SET station = EXCLUDED.station, patient = EXCLUDED.patient, version = EXCLUDED.version,"
        " item_name = EXCLUDED.item_name, name = EXCLUDED.name, sex = EXCLUDED.sex, age_unit = EXCLUDED.age_unit,"
        " age = EXCLUDED.age, address_kind = EXCLUDED.address_kind, address = EXCLUDED.address,"
        " department = EXCLUDED.department, findings = EXCLUDED.findings, impression = EXCLUDED.impression,"
        " remark = EXCLUDED.remark, referrer = EXCLUDED.referrer, examiner = EXCLUDED.examiner,"
        " time_text = EXCLUDED.time_text, exam_time = EXCLUDED.exam_time, picture = EXCLUDED.picture,"
        " title = EXCLUDED.title, sex_text = EXCLUDED.sex_text, tree_path = EXCLUDED.tree_path,"
        " keyword_text = EXCLUDED.keyword_text, words = EXCLUDED.words, pushed_at = now()"
        " WHERE examinations.version <= EXCLUDED.version",
        {param(x.uid), param(station), patient, param(x.version), param(row.itemName), param(row.name), param(row.sex),
         param(row.ageUnit), param(row.age), param(row.addressKind), param(row.address), param(row.department),
         param(row.findings), param(row.impression), param(row.remark), param(row.referrer), param(row.examiner),
         param(row.timeText), timeParam(row.timeText), bytesParam(row.picture), param(title), param(sexText),
         param(x.path), param(x.keyword), param(indexWords(x.keyword))});
    if (!r.ok()) return false;
    for (const auto& v : x.versions) {
        const auto& y = v.content;
        if (!c.exec("INSERT INTO examination_versions (uid, version, made_by, made_at, reason, name, sex, age, age_unit,"
                    " address_kind, address, department, findings, impression, remark, referrer, examiner, time_text, picture)"
                    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19)"
                    " ON CONFLICT (uid, version) DO NOTHING",
                    {param(x.uid), param(v.number), param(v.madeBy), param(v.madeAt), param(v.reason), param(y.name),
                     param(y.sex), param(y.age), param(y.ageUnit), param(y.addressKind), param(y.address),
                     param(y.department), param(y.findings), param(y.impression), param(y.remark), param(y.referrer),
                     param(y.examiner), param(y.timeText), bytesParam(y.picture)})
                 .ok())
            return false;
    }
    if (!c.exec("DELETE FROM stills WHERE uid = $1 AND seq > $2", {param(x.uid), param(int(x.stills.size()))}).ok()) return false;
    for (const auto& st : x.stills) {
        if (!c.exec("INSERT INTO stills (uid, seq, taken, format, width, height, data, overlay, mm_per_pixel)"
                    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (uid, seq) DO UPDATE SET"
                    " taken = EXCLUDED.taken, format = EXCLUDED.format, width = EXCLUDED.width,"
                    " height = EXCLUDED.height, data = EXCLUDED.data, overlay = EXCLUDED.overlay,"
                    " mm_per_pixel = EXCLUDED.mm_per_pixel",
                    {param(x.uid), param(st.seq), param(st.taken), param(st.format), param(st.width), param(st.height),
                     PgParam::bytes(st.data), param(st.overlay), param(std::to_string(st.mmPerPixel))})
                 .ok())
            return false;
    }
    return true;
}

thread_local int batchNumber = 0;  // for the step hook: batches of this thread's current push, from 1

}  // namespace

bool sendBatch(PgConnection& c, const Batch& b, std::string& why, bool& lostConnection) {
    lostConnection = false;
    PgResult last;
    const bool ok = c.transaction([&] {
        if (!c.exec("INSERT INTO stations (station, room, last_push) VALUES ($1, $2, now())"
                    " ON CONFLICT (station) DO UPDATE SET room = EXCLUDED.room, last_push = now()",
                    {param(b.station), param(b.room)}).ok())
            return false;
        for (const auto& [isDeletion, i] : b.order) {
            if (isDeletion) {
                const auto& d = *b.deletions[i];
                if (!c.exec("UPDATE examinations SET deleted_at = $2::timestamp, deleted_by = $3 WHERE uid = $1 AND deleted_at IS NULL",
                            {param(d.uid), param(d.at), param(d.by)}).ok())
                    return false;
            } else if (!sendExam(c, b.station, *b.exams[i])) {
                return false;
            }
        }
        for (const auto& a : b.audit)
            if (!c.exec("INSERT INTO room_audit (station, seq, time, user_name, action, subject, detail, hash)"
                        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
                        {param(b.station), param(a->seq), param(a->time), param(a->user), param(a->action),
                         param(a->subject), param(a->detail), param(a->hash)}).ok())
                return false;
        step(batchNumber, 1);
        return true;
    });
    if (!ok) {
        why = "上传到科室服务器失败：" + c.error();
        lostConnection = !c.connected();
    }
    return ok;
}

bool trimBatch(records::ExamDatabase& db, const Batch& b) {
    auto& t = db.table();
    return t.transaction([&] {
        if (b.upTo > 0) {
            sqlite3_stmt* s = t.statement(std::string("DELETE FROM \"") + kOutboxTable + "\" WHERE seq<=?1");
            if (!s) return false;
            sqlite3_bind_int64(s, 1, b.upTo);
            const bool done = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
            if (!done) return false;
        }
        if (b.auditUpTo > 0 && !setOutboxState(t, "audit_pushed", std::to_string(b.auditUpTo))) return false;
        return setOutboxState(t, "last_push", now()) && setOutboxState(t, "last_error", "");
    });
}

void noteFailure(records::ExamDatabase& db, const std::string& why) {
    setOutboxState(db.table(), "last_error", why);
    setOutboxState(db.table(), "last_error_time", now());
}

namespace {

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

std::string roomStation(records::ExamDatabase& db) {
    sqlite3_stmt* s = db.table().statement(std::string("SELECT value FROM \"") + records::kPatientMetaTable + "\" WHERE key='station'");
    std::string v = s && sqlite3_step(s) == SQLITE_ROW ? text(s, 0) : std::string();
    if (s) sqlite3_reset(s);
    return v;
}

PushResult pushOutbox(records::ExamDatabase& db, PgConnection& c, const PushOptions& options, const PushProgress& progress) {
    PushResult result;
    Batch b;
    std::string why;
    if (!collectBatch(db, options, b, why)) return fail(db, result, why, false);
    if (std::string refused = checkArchive(c, b.format); !refused.empty()) return fail(db, result, refused, !c.connected());
    const long long total = outboxStatus(db.table()).queued;
    for (batchNumber = 1;; ++batchNumber) {
        if (batchNumber > 1 && !collectBatch(db, options, b, why)) return fail(db, result, why, false);
        if (b.empty()) break;
        bool lostConnection = false;
        if (!sendBatch(c, b, why, lostConnection)) return fail(db, result, why, lostConnection);
        step(batchNumber, 2);
        if (!trimBatch(db, b)) return fail(db, result, "无法更新本机的上传队列", false);
        step(batchNumber, 3);
        result.sent += b.entries;
        if (progress && b.entries) progress(result.sent, std::max(total, result.sent));
    }
    trimBatch(db, b);
    result.ok = true;
    result.left = outboxStatus(db.table()).queued;
    return result;
}

std::chrono::milliseconds Backoff::next() {
    const auto wait = next_;
    next_ = std::min(max_, next_ * 2);
    return wait;
}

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
        if (r.sent > 0) {
            failures = 0;
            backoff.reset();
        }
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
