/*
 * Keeps a register of patients beside the examination rows and links each examination to one
 * patient. The schema has patient, examination-id, log and metadata tables, plus triggers that
 * give each new row whose image column is below 4 a random UUID and drop that id when the row is
 * deleted. buildPatientIndex reconciles the ids and then links every unlinked examination through
 * one Linker, all in a single transaction. A Linker matches a row's outpatient or inpatient number
 * under the station's issuers, or else makes a walk-in patient numbered from the station code and
 * a serial. The queries translate between uid and item index, list patients, history and
 * candidates, and mergePatients and moveExamination relink rows and write the change to both the
 * log and the audit trail.
 */
#include "records/PatientIndex.h"

#include <sqlite3.h>

#include <cstdlib>
#include <unordered_map>

#include "common/Text.h"
#include "records/Audit.h"
#include "records/SqlHelpers.h"

namespace usws::records {
namespace {

using sql::text;

using sql::exec;
using sql::scalar;
using sql::schemaHas;

// Quotes an SQL identifier by doubling any inner double quote, so ab"c becomes "ab""c"; f applies
// this to a column's field name.
std::string q(const std::string& name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }
std::string f(int column) { return q(fieldName(column)); }
const std::string E = q(kExamIdTable), P = q(kPatientTable), L = q(kPatientLogTable), M = q(kPatientMetaTable);

// A version 4 UUID from SQLite's random source, in its usual lower-case text form.
const char* kUuidExpr =
    "lower(hex(randomblob(4))||'-'||hex(randomblob(2))||'-4'||substr(hex(randomblob(2)),2)||'-'||"
    "substr('89ab',1+(abs(random())%4),1)||substr(hex(randomblob(2)),2)||'-'||hex(randomblob(6)))";

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; it stays empty until setPatientIndexStepHook sets it.
std::function<void(int)>& stepHook() {
    static std::function<void(int)> h;
    return h;
}

// Until setStationIssuers is called, the issuers come from an empty report title, so the two
// series are the bare "门诊号" and "住院号".
Issuers& issuersNow() {
    static Issuers i = defaultIssuers("");
    return i;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed before the
// statement is stepped; the explicit length keeps any embedded NUL bytes.
void bind(sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }

// Every statement is IF NOT EXISTS or INSERT OR IGNORE, so this runs on each build without
// touching existing rows, an existing station code or an existing serial. UNIQUE(pid, issuer)
// allows one patient per number in each series. The insert trigger uses OR IGNORE so an id already
// present for that rowid is kept.
std::string tablesSql() {
    return "CREATE TABLE IF NOT EXISTS " + P +
           " (key INTEGER PRIMARY KEY, pid TEXT NOT NULL, issuer TEXT NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL,"
           " sex INTEGER NOT NULL, birth_date TEXT NOT NULL DEFAULT '', created TEXT NOT NULL DEFAULT '', UNIQUE(pid, issuer));"
           "CREATE INDEX IF NOT EXISTS " + q(std::string(kPatientTable) + "_姓名") + " ON " + P + "(name_key, sex);"
           "CREATE TABLE IF NOT EXISTS " + E + " (id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, patient INTEGER NOT NULL DEFAULT 0);"
           "CREATE INDEX IF NOT EXISTS " + q(std::string(kExamIdTable) + "_患者") + " ON " + E + "(patient);"
           "CREATE TABLE IF NOT EXISTS " + L + " (id INTEGER PRIMARY KEY, time TEXT NOT NULL, who TEXT NOT NULL, what TEXT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS " + M + " (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
           "CREATE TRIGGER IF NOT EXISTS " + q(std::string(kExamIdTable) + "_新增") + " AFTER INSERT ON records WHEN new." +
           f(col::Image) + "<4 BEGIN INSERT OR IGNORE INTO " + E + "(id,uid) VALUES (new.rowid," + kUuidExpr + "); END;"
           "CREATE TRIGGER IF NOT EXISTS " + q(std::string(kExamIdTable) + "_删除") + " AFTER DELETE ON records BEGIN DELETE FROM " +
           E + " WHERE id=old.rowid; END;"
           // The station part of walk-ins' ids: random per file, so two stations' serials never meet.
           "INSERT OR IGNORE INTO " + M + " VALUES ('station', upper(hex(randomblob(4))));"
           "INSERT OR IGNORE INTO " + M + " VALUES ('serial', '0');";
}

// The version row goes last in patientIndexSchemaSql and is the last statement of
// buildPatientIndex's transaction, so it is written only after everything before it succeeded.
const char* kMarker = "INSERT OR REPLACE INTO \"records_患者索引\" VALUES ('version', '1');";

// Returns an empty string both when the key is absent and when the statement cannot be prepared.
std::string metaValue(sqlite3* db, const char* key) {
    sql::Stmt s(db, "SELECT value FROM " + M + " WHERE key=?1");
    if (!s) return {};
    s.text(1, key);
    return s.step() == SQLITE_ROW ? text(s.st, 0) : std::string();
}

// INSERT OR REPLACE overwrites an existing value for the key, which is how the serial advances.
bool setMeta(sqlite3* db, const char* key, const std::string& value) {
    sql::Stmt s(db, "INSERT OR REPLACE INTO " + M + " VALUES (?1,?2)");
    if (!s) return false;
    s.text(1, key);
    s.text(2, value);
    return s.step() == SQLITE_DONE;
}

// Adds patients and links examinations, with the statements prepared once (the upgrade links every
// row of a large file through one Linker).
class Linker {
public:
    // Reads the station code and serial once. atoll of a missing serial gives 0. The serial then
    // lives only in serial_ until finish() writes it back, so each Linker that makes walk-ins must
    // be finished in the same transaction; otherwise the next Linker reuses the numbers and add
    // fails on UNIQUE(pid, issuer).
    explicit Linker(Table& t) : t_(t), db_(t.handle()) {
        station_ = metaValue(db_, "station");
        serial_ = std::atoll(metaValue(db_, "serial").c_str());
    }
    // A Linker without a station code cannot make walk-in ids, so callers treat it as unusable.
    bool ready() const { return !station_.empty(); }

    // Uses a statement cached by the table and resets it afterwards so it can be reused. The
    // Patient it returns has no examination count (0). The row's name_key is kept in lastNameKey_
    // because Patient does not carry it.
    std::optional<Patient> byId(const std::string& id, const std::string& issuer) {
        sqlite3_stmt* s = t_.statement("SELECT key,pid,issuer,name,sex,birth_date,name_key FROM " + P + " WHERE pid=?1 AND issuer=?2");
        if (!s) return std::nullopt;
        bind(s, 1, id);
        bind(s, 2, issuer);
        std::optional<Patient> p;
        if (sqlite3_step(s) == SQLITE_ROW) {
            p = Patient{sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), text(s, 3), sqlite3_column_int(s, 4), text(s, 5), 0};
            lastNameKey_ = text(s, 6);
        }
        sqlite3_reset(s);
        return p;
    }
    const std::string& lastNameKey() const { return lastNameKey_; }

    // Returns the new key, or 0 when the insert fails, for example when the number already exists
    // in that series. Callers test for a result above 0. created is stamped with local time.
    long long add(const std::string& id, const std::string& issuer, const std::string& name, const std::string& nameKey,
                  int sex, const std::string& birthDate) {
        sqlite3_stmt* s = t_.statement("INSERT INTO " + P +
                                       " (pid,issuer,name,name_key,sex,birth_date,created) VALUES (?1,?2,?3,?4,?5,?6,"
                                       "strftime('%Y-%m-%d %H:%M:%S','now','localtime'))");
        if (!s) return 0;
        bind(s, 1, id);
        bind(s, 2, issuer);
        bind(s, 3, name);
        bind(s, 4, nameKey);
        sqlite3_bind_int(s, 5, sex);
        bind(s, 6, birthDate);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return 0;
        ++added_;
        return sqlite3_last_insert_rowid(db_);
    }

    // The serial is incremented before use: after serial 41, the new patient gets
    // USWS-<station>-42 under the local issuer, with no birth date.
    long long addWalkIn(const std::string& name, int sex) {
        return add("USWS-" + station_ + "-" + std::to_string(++serial_), kLocalIssuer, name, removeSpaces(name), sex, {});
    }

    // Succeeds only when exactly one id row changed, so a rowid that has no id row counts as a
    // failure, not as a silent no-op.
    bool link(long long rowid, long long patient) {
        sqlite3_stmt* s = t_.statement("UPDATE " + E + " SET patient=?1 WHERE id=?2");
        if (!s) return false;
        sqlite3_bind_int64(s, 1, patient);
        sqlite3_bind_int64(s, 2, rowid);
        const bool ok = sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(db_) == 1;
        sqlite3_reset(s);
        return ok;
    }

    // The patient of a row from what the row says: its 门诊号/住院号 under that series when the
    // register has that number for the same name and sex (or not at all), else a walk-in.
    long long patientOfRow(const std::string& name, int sex, int addressKind, const std::string& address, const Issuers& is) {
        // Example: number 123 is registered to 张三, male. A row 张 三, male links to that patient,
        // while a row 张三, female becomes a walk-in, because the register entry is never rewritten.
        // A number the register lacks is registered to this row. Address kinds other than 1 and 2,
        // or an empty number, go straight to walk-in.
        const std::string number = trimRightSpaces(removeSpaces(address));
        const std::string nameKey = removeSpaces(name);
        if ((addressKind == 1 || addressKind == 2) && !number.empty()) {
            const std::string& issuer = addressKind == 2 ? is.outpatient : is.inpatient;
            if (auto p = byId(number, issuer)) {
                if (lastNameKey_ == nameKey && p->sex == sex) return p->key;
            } else {
                return add(number, issuer, name, nameKey, sex, {});
            }
        }
        return addWalkIn(name, sex);
    }

    // Persists the serial advanced by addWalkIn; this must run before the transaction commits.
    bool finish() { return setMeta(db_, "serial", std::to_string(serial_)); }
    // Counts only patients this Linker inserted, not the existing ones it matched.
    int added() const { return added_; }

private:
    Table& t_;
    sqlite3* db_;
    std::string station_;
    long long serial_ = 0;
    int added_ = 0;
    std::string lastNameKey_;
};

// The column order must match kPatientColumns; the seventh column is the patient's examination
// count.
Patient readPatient(sqlite3_stmt* s) {
    return Patient{sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), text(s, 3), sqlite3_column_int(s, 4), text(s, 5),
                   sqlite3_column_int(s, 6)};
}

const std::string kPatientColumns =
    "p.key,p.pid,p.issuer,p.name,p.sex,p.birth_date,(SELECT count(*) FROM \"records_检查标识\" e WHERE e.patient=p.key)";

// `where` is spliced into the SQL as text, and its ?1…?n parameters are filled by binder. Results
// are ordered by number and then by series.
std::vector<Patient> patients(Table& t, const std::string& where, const std::function<void(sqlite3_stmt*)>& binder) {
    std::vector<Patient> out;
    sqlite3_stmt* s = t.statement("SELECT " + kPatientColumns + " FROM " + P + " p WHERE " + where + " ORDER BY p.pid,p.issuer");
    if (!s) return out;
    binder(s);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(readPatient(s));
    sqlite3_reset(s);
    return out;
}

// Estimated birth as a Julian day and the uncertainty of the estimate, from an age and the date it
// was given on; nothing when the age says nothing.
std::optional<std::pair<long long, long long>> birthEstimate(const std::string& age, int unit, const QDate& on) {
    // Units: 1 is months at 30.44 days (±45 days), 2 is days (±3), and anything else is years at
    // 365.25 days (±400). atoll reads only the leading digits, so "30岁" in years gives on − 10957
    // days (30·36525/100, truncated). Ages not starting with a digit give nothing.
    if (!on.isValid()) return std::nullopt;
    const std::string a = removeSpaces(age);
    if (a.empty() || a[0] < '0' || a[0] > '9') return std::nullopt;
    const long long n = std::atoll(a.c_str());
    switch (unit) {
        case 1: return std::pair{on.toJulianDay() - n * 3044 / 100, 45LL};
        case 2: return std::pair{on.toJulianDay() - n, 3LL};
        default: return std::pair{on.toJulianDay() - n * 36525 / 100, 400LL};
    }
}

// Adds one line to the register's log table, stamped with local time; returns false if the
// statement fails.
bool log(Table& t, const std::string& who, const std::string& what) {
    sqlite3_stmt* s = t.statement("INSERT INTO " + L + " (time,who,what) VALUES (strftime('%Y-%m-%d %H:%M:%S','now','localtime'),?1,?2)");
    if (!s) return false;
    bind(s, 1, who);
    bind(s, 2, what);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

// Formats a patient as number（series，name）, used in log and audit text.
std::string describe(const Patient& p) { return p.id + "（" + p.issuer + "，" + p.name + "）"; }

}  // namespace

// Suffixes are tried longest first and only the first match is removed; trying "报告单" first would
// leave "超声影像" on the name. Example: "ABC医院超声报告单" gives "ABC医院门诊号" and "ABC医院住院号".
Issuers defaultIssuers(const std::string& reportTitle) {
    std::string hospital = reportTitle;
    for (const char* tail : {"超声影像报告单", "超声报告单", "报告单"})
        if (hospital.ends_with(tail)) {
            hospital.resize(hospital.size() - std::string_view(tail).size());
            break;
        }
    hospital = removeSpaces(hospital);
    return Issuers{hospital + "门诊号", hospital + "住院号"};
}

// Linking reads the issuers at call time (buildPatientIndex copies them once), so set these before
// building or filing.
void setStationIssuers(const Issuers& i) { issuersNow() = i; }
const Issuers& stationIssuers() { return issuersNow(); }

void setPatientIndexStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }

std::string patientIndexSchemaSql() { return tablesSql() + kMarker; }

// Drops the triggers before the tables they refer to, then all four tables.
std::string dropPatientIndexSql() {
    return "DROP TRIGGER IF EXISTS " + q(std::string(kExamIdTable) + "_新增") + ";DROP TRIGGER IF EXISTS " +
           q(std::string(kExamIdTable) + "_删除") + ";DROP TABLE IF EXISTS " + E + ";DROP TABLE IF EXISTS " + P +
           ";DROP TABLE IF EXISTS " + L + ";DROP TABLE IF EXISTS " + M + ";";
}

// Checks only the three tables the queries need; the log table and the triggers are not required
// here.
bool hasPatientTables(Table& t) {
    sqlite3* db = t.handle();
    return schemaHas(db, "table", kExamIdTable) && schemaHas(db, "table", kPatientTable) && schemaHas(db, "table", kPatientMetaTable);
}

// Complete means all four tables, both triggers, version "1", and no examination left unlinked.
// scalar's default of 0 stands for "no unlinked row found".
bool hasPatientIndex(Table& t) {
    sqlite3* db = t.handle();
    if (!hasPatientTables(t) || !schemaHas(db, "table", kPatientLogTable) ||
        !schemaHas(db, "trigger", std::string(kExamIdTable) + "_新增") || !schemaHas(db, "trigger", std::string(kExamIdTable) + "_删除"))
        return false;
    if (metaValue(db, "version") != "1") return false;
    return scalar(db, "SELECT 1 FROM " + E + " WHERE patient=0 LIMIT 1", 0) == 0;
}

// Runs in one transaction, so on any failure nothing is kept and both counts are reset to 0. The
// order is: create the schema, reconcile the ids, link every unlinked row, save the serial, then
// write the version marker.
PatientIndexBuilt buildPatientIndex(ExamDatabase& db, const std::function<void(int, int)>& progress) {
    PatientIndexBuilt b;
    Table& t = db.table();
    sqlite3* h = t.handle();
    const Issuers is = stationIssuers();
    auto hook = [](int step) {
        if (stepHook()) stepHook()(step);
    };
    b.ok = t.transaction([&] {
        if (!exec(h, tablesSql())) return false;
        // Ids: kept where a row has one, made for every examination without, dropped with their row.
        if (!exec(h, "DELETE FROM " + E + " WHERE NOT EXISTS (SELECT 1 FROM records r WHERE r.rowid=" + E + ".id AND r." +
                         f(col::Image) + "<4)") ||
            !exec(h, "INSERT INTO " + E + "(id,uid) SELECT rowid," + kUuidExpr + " FROM records WHERE " + f(col::Image) +
                         "<4 AND rowid NOT IN (SELECT id FROM " + E + ") ORDER BY rowid") ||
            !exec(h, "UPDATE " + E + " SET patient=0 WHERE patient<>0 AND patient NOT IN (SELECT key FROM " + P + ")"))
            return false;
        // By this point every examination has an id and every link points to an existing patient
        // or is 0. Links to vanished patients were reset so that they are relinked below.
        hook(1);
        struct Pending {
            long long rowid;
            std::string name, address;
            int sex, kind;
        };
        std::vector<Pending> pending;
        {
            sql::Stmt unlinked(h, "SELECT e.id,r." + f(col::Name) + ",r." + f(col::Sex) + ",r." + f(col::AddressKind) + ",r." +
                                      f(col::Address) + " FROM " + E + " e JOIN records r ON r.rowid=e.id WHERE e.patient=0 ORDER BY e.id");
            if (!unlinked) return false;
            sqlite3_stmt* s = unlinked.st;
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                pending.push_back({sqlite3_column_int64(s, 0), text(s, 1), text(s, 4), sqlite3_column_int(s, 2) == 1 ? 1 : 2,
                                   sqlite3_column_int(s, 3)});
            if (rc != SQLITE_DONE) return false;
        }
        // The Linker is created after the schema statements ran, so the station and serial rows
        // already exist.
        Linker linker(t);
        if (!linker.ready()) return false;
        const int total = int(pending.size());
        if (progress) progress(0, total);
        for (int i = 0; i < total; ++i) {
            const Pending& r = pending[std::size_t(i)];
            const long long patient = linker.patientOfRow(r.name, r.sex, r.kind, r.address, is);
            // A single row that cannot be linked fails the whole build and rolls back every link
            // made so far.
            if (patient <= 0 || !linker.link(r.rowid, patient)) return false;
            // Fires once, after half the rows: after the 5th of 10. With 0 or 1 rows, total/2 is 0
            // and the hook never fires.
            if (i + 1 == total / 2) hook(2);
            // For 12000 rows, progress reports 5000, 10000 and 12000.
            if (progress && ((i + 1) % 5000 == 0 || i + 1 == total)) progress(i + 1, total);
        }
        b.patients = linker.added();
        b.examinations = total;
        return linker.finish() && exec(h, kMarker);
    });
    if (!b.ok) b.patients = b.examinations = 0;
    return b;
}

std::string patientIndexBuiltText(const PatientIndexBuilt& b) {
    return "已建立患者索引：" + std::to_string(b.patients) + " 位患者，" + std::to_string(b.examinations) + " 次检查";
}

// Returns the first problem found as a message, or an empty string when the register is consistent
// or does not exist yet. scalar's default of -1 means that no offending row was found.
std::string checkPatientIndex(Table& t) {
    sqlite3* db = t.handle();
    const bool any = schemaHas(db, "table", kExamIdTable) || schemaHas(db, "table", kPatientTable) ||
                     schemaHas(db, "table", kPatientMetaTable);
    if (!any) return {};  // a file of an earlier build: the register is made at the next login
    if (!hasPatientTables(t) || !schemaHas(db, "trigger", std::string(kExamIdTable) + "_新增") ||
        !schemaHas(db, "trigger", std::string(kExamIdTable) + "_删除"))
        return "患者索引不完整：缺少表或触发器";
    long long bad = scalar(db, "SELECT r." + f(col::ItemIndex) + " FROM records r WHERE r." + f(col::Image) +
                                   "<4 AND NOT EXISTS (SELECT 1 FROM " + E + " e WHERE e.id=r.rowid) ORDER BY r.rowid LIMIT 1",
                           -1);
    if (bad >= 0) return "检查标识缺失：项目索引" + std::to_string(bad) + "的检查没有标识";
    if (scalar(db, "SELECT count(*) FROM " + E + " e WHERE NOT EXISTS (SELECT 1 FROM records r WHERE r.rowid=e.id AND r." +
                       f(col::Image) + "<4)", 0) > 0)
        return "检查标识与记录不一致：有不属于任何检查记录的标识";
    // 36 is the length of kUuidExpr's form: 32 hex digits and 4 hyphens.
    if (scalar(db, "SELECT count(*) FROM " + E + " WHERE length(uid)<>36", 0) > 0) return "检查标识格式不对";
    // A row another writer added has no patient yet (0) until the next login links it; a link to a
    // patient the register does not hold is a fault.
    bad = scalar(db, "SELECT r." + f(col::ItemIndex) + " FROM " + E + " e JOIN records r ON r.rowid=e.id WHERE e.patient<>0 AND NOT EXISTS "
                     "(SELECT 1 FROM " + P + " p WHERE p.key=e.patient) ORDER BY e.id LIMIT 1",
                 -1);
    if (bad >= 0) return "患者索引与记录不一致：项目索引" + std::to_string(bad) + "的检查没有关联到登记的患者";
    if (scalar(db, "SELECT count(*) FROM " + P + " WHERE pid=''", 0) > 0) return "患者索引中有编号为空的患者";
    return {};
}

// Finds the row by item index, then picks the patient. A confirmed key must exist in the register.
// An id with its issuer is found or registered, using personName or else the row's name. Otherwise
// the row's own number decides. Because of the &&, the serial is saved only after the link
// succeeded.
bool linkFiledExamination(ExamDatabase& db, int index, const ExamRecord& row, const PatientChoice& who) {
    Table& t = db.table();
    sqlite3_stmt* s = t.statement("SELECT rowid FROM records WHERE " + f(col::ItemIndex) + "=?1");
    if (!s) return false;
    sqlite3_bind_int(s, 1, index);
    const long long rowid = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    if (rowid <= 0) return false;
    Linker linker(t);
    if (!linker.ready()) return false;
    // Sex is normalised the same way as in buildPatientIndex, so anything but 1 counts as 2.
    const int sex = row.sex == 1 ? 1 : 2;
    long long patient = 0;
    if (who.confirmed > 0) {
        if (!patientByKey(db, who.confirmed)) return false;
        patient = who.confirmed;
    } else if (!who.id.empty()) {
        if (auto p = linker.byId(who.id, who.issuer)) patient = p->key;
        else
            patient = linker.add(who.id, who.issuer, who.personName.empty() ? row.name : who.personName, removeSpaces(row.name), sex,
                                 who.birthDate);
    } else {
        patient = linker.patientOfRow(row.name, sex, row.addressKind, row.address, stationIssuers());
    }
    return patient > 0 && linker.link(rowid, patient) && linker.finish();
}

// Returns an empty string when the index has no row or the row has no id.
std::string examinationUid(ExamDatabase& db, int index) {
    sqlite3_stmt* s = db.table().statement("SELECT e.uid FROM records r JOIN " + E + " e ON e.id=r.rowid WHERE r." + f(col::ItemIndex) + "=?1");
    if (!s) return {};
    sqlite3_bind_int(s, 1, index);
    std::string uid = sqlite3_step(s) == SQLITE_ROW ? text(s, 0) : std::string();
    sqlite3_reset(s);
    return uid;
}

// Returns -1 when no examination carries this uid.
int indexOfExamination(ExamDatabase& db, const std::string& uid) {
    sqlite3_stmt* s = db.table().statement("SELECT r." + f(col::ItemIndex) + " FROM " + E + " e JOIN records r ON r.rowid=e.id WHERE e.uid=?1");
    if (!s) return -1;
    bind(s, 1, uid);
    const int index = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    return index;
}

std::optional<Patient> patientByKey(ExamDatabase& db, long long key) {
    auto v = patients(db.table(), "p.key=?1", [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, key); });
    if (v.empty()) return std::nullopt;
    return v.front();
}

// A link of 0 means the examination is not linked yet, and is reported as no patient.
std::optional<Patient> patientOfExamination(ExamDatabase& db, int index) {
    sqlite3_stmt* s = db.table().statement("SELECT e.patient FROM records r JOIN " + E + " e ON e.id=r.rowid WHERE r." + f(col::ItemIndex) + "=?1");
    if (!s) return std::nullopt;
    sqlite3_bind_int(s, 1, index);
    const long long key = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    if (key <= 0) return std::nullopt;
    return patientByKey(db, key);
}

// The result is as long as rowids, with an empty string for a row without a linked patient; all
// entries are empty when the tables are absent.
std::vector<std::string> patientIdsOfRows(ExamDatabase& db, const std::vector<long long>& rowids) {
    std::vector<std::string> out(rowids.size());
    if (rowids.empty() || !hasPatientTables(db.table())) return out;
    sqlite3_stmt* s = db.table().statement("SELECT p.pid FROM " + E + " e JOIN " + P + " p ON p.key=e.patient WHERE e.id=?1");
    if (!s) return out;
    for (std::size_t i = 0; i < rowids.size(); ++i) {
        sqlite3_bind_int64(s, 1, rowids[i]);
        if (sqlite3_step(s) == SQLITE_ROW) out[i] = text(s, 0);
        sqlite3_reset(s);
    }
    return out;
}

// An empty issuer matches the number in any series.
std::vector<Patient> patientsById(ExamDatabase& db, const std::string& id, const std::string& issuer) {
    return patients(db.table(), "p.pid=?1 AND (?2='' OR p.issuer=?2)", [&](sqlite3_stmt* s) {
        bind(s, 1, id);
        bind(s, 2, issuer);
    });
}

// A space-free name matches as a substring of either name_key or the stored name; the id must
// match exactly. An empty filter matches everyone.
std::vector<Patient> listPatients(ExamDatabase& db, const std::string& nameText, const std::string& idText) {
    const std::string name = removeSpaces(nameText);
    return patients(db.table(), "(?1='' OR instr(p.name_key,?1)>0 OR instr(p.name,?1)>0) AND (?2='' OR p.pid=?2)", [&](sqlite3_stmt* s) {
        bind(s, 1, name);
        bind(s, 2, idText);
    });
}

// Keeps text up to the first CR or LF and trims spaces and tabs at both ends: "  肝大 \r\n…" gives
// "肝大".
std::string firstLine(const std::string& text) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string line = end == std::string::npos ? text : text.substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    return line.substr(start);
}

// Newest first, with equal times ordered by id descending; the examination at `except` is left
// out.
std::vector<HistoryItem> patientHistory(ExamDatabase& db, long long key, int except) {
    std::vector<HistoryItem> out;
    sqlite3_stmt* s = db.table().statement("SELECT r." + f(col::ItemIndex) + ",e.uid,r." + f(col::Time) + ",r." + f(col::Examiner) + ",r." +
                                           f(col::Impression) + " FROM " + E + " e JOIN records r ON r.rowid=e.id WHERE e.patient=?1 ORDER BY r." +
                                           f(col::Time) + " DESC,e.id DESC");
    if (!s) return out;
    sqlite3_bind_int64(s, 1, key);
    while (sqlite3_step(s) == SQLITE_ROW) {
        HistoryItem h{sqlite3_column_int(s, 0), text(s, 1), text(s, 2), text(s, 3), firstLine(text(s, 4))};
        if (h.index != except) out.push_back(std::move(h));
    }
    sqlite3_reset(s);
    return out;
}

// Candidates share the space-free name and the normalised sex and exclude `except`. A stored birth
// date is taken as exact (±0); otherwise it is estimated from the age on the patient's latest
// examination. Example: a form age of 30 years (±400 days) against a patient born 31 years before
// the examination date, about 365 days apart, is kept; 2 years apart (about 730 days) is dropped.
std::vector<Patient> patientCandidates(ExamDatabase& db, const ExamRecord& form, long long except) {
    std::vector<Patient> out;
    const std::string nameKey = removeSpaces(form.name);
    if (nameKey.empty()) return out;
    const int sex = form.sex == 1 ? 1 : 2;
    // Without a valid examination time, today's date is used for the form's age.
    const QDate on = form.time.isValid() ? form.time.date() : QDate::currentDate();
    const auto mine = birthEstimate(form.age, form.ageUnit, on);
    Table& t = db.table();
    auto found = patients(t, "p.name_key=?1 AND p.sex=?2 AND p.key<>?3", [&](sqlite3_stmt* s) {
        bind(s, 1, nameKey);
        sqlite3_bind_int(s, 2, sex);
        sqlite3_bind_int64(s, 3, except);
    });
    sqlite3_stmt* last = t.statement("SELECT r." + f(col::Age) + ",r." + f(col::AgeUnit) + ",r." + f(col::Time) + " FROM " + E +
                                     " e JOIN records r ON r.rowid=e.id WHERE e.patient=?1 ORDER BY r." + f(col::Time) + " DESC LIMIT 1");
    for (auto& p : found) {
        std::optional<std::pair<long long, long long>> theirs;
        // Only an eight-character yyyyMMdd birth date is parsed; anything else falls back to the
        // latest examination's age.
        if (p.birthDate.size() == 8) {
            const QDate b = QDate::fromString(QString::fromStdString(p.birthDate), QStringLiteral("yyyyMMdd"));
            if (b.isValid()) theirs = std::pair{b.toJulianDay(), 0LL};
        }
        if (!theirs && last) {
            sqlite3_bind_int64(last, 1, p.key);
            if (sqlite3_step(last) == SQLITE_ROW) {
                auto when = storedTimeFromText(text(last, 2));
                if (when) theirs = birthEstimate(text(last, 0), sqlite3_column_int(last, 1), QDate(when->year, when->month, when->day));
            }
            sqlite3_reset(last);
        }
        // An age that cannot be compared does not rule the patient out: the physician decides.
        if (mine && theirs && std::llabs(mine->first - theirs->first) > std::max(mine->second, theirs->second)) continue;
        out.push_back(std::move(p));
    }
    return out;
}

// The order is: confirmed key, then an exact id-and-series match, then the form's own number. The
// number is used only when no id was chosen, and only if the first match has the same sex and the
// same space-free name. The candidate list excludes whichever patient was linked.
FormPatient resolveFormPatient(ExamDatabase& db, const ExamRecord& form, const PatientChoice& who) {
    FormPatient r;
    if (!hasPatientTables(db.table())) return r;
    if (who.confirmed > 0) r.linked = patientByKey(db, who.confirmed);
    if (!r.linked && !who.id.empty()) {
        auto v = patientsById(db, who.id, who.issuer);
        for (auto& p : v)
            if (p.issuer == who.issuer) r.linked = p;
    }
    const std::string number = removeSpaces(form.address);
    if (!r.linked && who.id.empty() && (form.addressKind == 1 || form.addressKind == 2) && !number.empty()) {
        const Issuers& is = stationIssuers();
        auto v = patientsById(db, number, form.addressKind == 2 ? is.outpatient : is.inpatient);
        const int sex = form.sex == 1 ? 1 : 2;
        if (!v.empty() && v.front().sex == sex && removeSpaces(v.front().name) == removeSpaces(form.name)) r.linked = v.front();
    }
    r.candidates = patientCandidates(db, form, r.linked ? r.linked->key : 0);
    return r;
}

// Existence is checked before self-merge, so merging a missing patient with itself reports 患者不存在.
// b's examination count is read before its links move, so the log gives the number merged. `why`
// is set only when the transaction fails.
bool mergePatients(ExamDatabase& db, long long keep, long long gone, const std::string& who, std::string& why) {
    auto a = patientByKey(db, keep), b = patientByKey(db, gone);
    if (!a || !b) {
        why = "患者不存在";
        return false;
    }
    if (keep == gone) {
        why = "不能把患者与其本人合并";
        return false;
    }
    Table& t = db.table();
    return t.transaction([&] {
        sqlite3_stmt* s = t.statement("UPDATE " + E + " SET patient=?1 WHERE patient=?2");
        if (!s) return false;
        sqlite3_bind_int64(s, 1, keep);
        sqlite3_bind_int64(s, 2, gone);
        bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        sqlite3_stmt* d = ok ? t.statement("DELETE FROM " + P + " WHERE key=?1") : nullptr;
        if (!d) return false;
        sqlite3_bind_int64(d, 1, gone);
        ok = sqlite3_step(d) == SQLITE_DONE;
        sqlite3_reset(d);
        return ok && log(t, who, "合并患者：" + describe(*b) + "的" + std::to_string(b->examinations) + "次检查并入" + describe(*a)) &&
               appendAudit(t, audit::kMergePatients, a->id, describe(*b) + "的" + std::to_string(b->examinations) + "次检查并入" + describe(*a));
    }) || (why = "写入数据库失败", false);
}

// An unlinked examination has no `from` and is logged as （无）. Requiring exactly one changed row
// confirms that the uid still matched inside the transaction.
bool moveExamination(ExamDatabase& db, const std::string& uid, long long to, const std::string& who, std::string& why) {
    const int index = indexOfExamination(db, uid);
    if (index < 0) {
        why = "没有标识为" + uid + "的检查";
        return false;
    }
    auto target = patientByKey(db, to);
    if (!target) {
        why = "患者不存在";
        return false;
    }
    auto from = patientOfExamination(db, index);
    if (from && from->key == to) {
        why = "该检查已属于此患者";
        return false;
    }
    Table& t = db.table();
    return t.transaction([&] {
        sqlite3_stmt* s = t.statement("UPDATE " + E + " SET patient=?1 WHERE uid=?2");
        if (!s) return false;
        sqlite3_bind_int64(s, 1, to);
        bind(s, 2, uid);
        const bool ok = sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(t.handle()) == 1;
        sqlite3_reset(s);
        return ok && log(t, who, "移动检查" + uid + "：" + (from ? describe(*from) : std::string("（无）")) + " → " + describe(*target)) &&
               appendAudit(t, audit::kMoveExamination, uid, (from ? describe(*from) : std::string("（无）")) + " → " + describe(*target));
    }) || (why = "写入数据库失败", false);
}

}  // namespace usws::records
