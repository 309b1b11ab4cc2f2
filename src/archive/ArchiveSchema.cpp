/*
 * Keeps the archive's PostgreSQL schema at kArchiveSchemaVersion through numbered migrations.
 * archiveSchemaVersion reads the highest version recorded in archive_migrations: 0 when that table
 * does not exist, -1 when a query fails. initArchive holds an advisory lock and creates the
 * version table. It then applies each newer migration in its own transaction and records it,
 * reporting progress after each one. checkArchive is the test a room runs before use: the schema
 * must be exactly the current version and must list the room's data format. The failure texts are
 * Chinese, for the user.
 */
#include "archive/ArchiveSchema.h"

#include <vector>

namespace usws::archive {
namespace {

// One schema step: its number, a description stored in archive_migrations, and the SQL statements
// run in order.
struct Migration {
    int version;
    const char* what;
    std::vector<const char*> statements;
};

// Never edit a migration once released: add the next number.
const std::vector<Migration>& migrations() {
    // Built once, in ascending version order. initArchive relies on that order, both to skip
    // migrations already applied and to advance r.to.
    static const std::vector<Migration> m = {
        {1,
         "患者、检查、版本、静态图像、审计与工作站",
         {
             "CREATE TABLE archive_room_formats (format integer PRIMARY KEY)",
             "INSERT INTO archive_room_formats VALUES (1)",
             "CREATE TABLE stations (station text PRIMARY KEY, room text NOT NULL DEFAULT '',"
             " first_push timestamptz NOT NULL DEFAULT now(), last_push timestamptz)",
             // Patients meet across rooms by (issuer, id) only; walk-ins carry their station in the id.
             "CREATE TABLE patients (id bigserial PRIMARY KEY, pid text NOT NULL, issuer text NOT NULL,"
             " name text NOT NULL DEFAULT '', sex integer NOT NULL DEFAULT 0, birth_date text NOT NULL DEFAULT '',"
             " merged_into bigint REFERENCES patients(id), UNIQUE (issuer, pid))",
             "CREATE TABLE examinations (uid text PRIMARY KEY, station text NOT NULL REFERENCES stations,"
             " patient bigint REFERENCES patients(id), version integer NOT NULL,"
             " item_name text NOT NULL, name text NOT NULL, sex integer NOT NULL, age_unit integer NOT NULL,"
             " age text NOT NULL, address_kind integer NOT NULL, address text NOT NULL, department text NOT NULL,"
             " findings text NOT NULL, impression text NOT NULL, remark text NOT NULL, referrer text NOT NULL,"
             " examiner text NOT NULL, time_text text NOT NULL, exam_time timestamp, picture bytea,"
             " title text NOT NULL, sex_text text NOT NULL, tree_path text NOT NULL, keyword_text text NOT NULL,"
             " deleted_at timestamp, deleted_by text, pushed_at timestamptz NOT NULL DEFAULT now())",
             "CREATE INDEX examinations_patient ON examinations (patient, exam_time DESC) WHERE deleted_at IS NULL",
             "CREATE INDEX examinations_time ON examinations (exam_time) WHERE deleted_at IS NULL",
             "CREATE TABLE examination_versions (uid text NOT NULL REFERENCES examinations ON DELETE CASCADE,"
             " version integer NOT NULL, made_by text NOT NULL, made_at text NOT NULL, reason text NOT NULL,"
             " name text, sex integer, age text, age_unit integer, address_kind integer, address text,"
             " department text, findings text, impression text, remark text, referrer text, examiner text,"
             " time_text text, picture bytea, PRIMARY KEY (uid, version))",
             "CREATE TABLE stills (uid text NOT NULL REFERENCES examinations ON DELETE CASCADE, seq integer NOT NULL,"
             " taken text NOT NULL, format text NOT NULL, width integer NOT NULL, height integer NOT NULL,"
             " data bytea NOT NULL, overlay text NOT NULL, mm_per_pixel double precision NOT NULL,"
             " PRIMARY KEY (uid, seq))",
             "CREATE TABLE room_audit (station text NOT NULL REFERENCES stations, seq bigint NOT NULL,"
             " time text NOT NULL, user_name text NOT NULL, action text NOT NULL, subject text NOT NULL,"
             " detail text NOT NULL, hash text NOT NULL, PRIMARY KEY (station, seq))",
             "CREATE TABLE patient_merges (id bigserial PRIMARY KEY, kept bigint NOT NULL, gone bigint NOT NULL,"
             " who text NOT NULL, at timestamptz NOT NULL DEFAULT now())",
         }},
        {2,
         "关键词索引（单字与相邻两字）",
         {
             // Every character and every pair of adjacent characters of each field, as the room's own
             // search index has them (the room computes them): a keyword of one or two characters is
             // one word, a longer one all its pairs; strpos on keyword_text then narrows the rows.
             "ALTER TABLE examinations ADD COLUMN words text[] NOT NULL DEFAULT '{}'",
             "CREATE INDEX examinations_words ON examinations USING gin (words) WHERE deleted_at IS NULL",
         }},
    };
    return m;
}

}  // namespace

int archiveSchemaVersion(PgConnection& c) {
    // to_regclass yields NULL for a missing table, so a fresh database is told apart from an
    // initialised one without a query error.
    auto has = c.exec("SELECT to_regclass('archive_migrations') IS NOT NULL");
    if (!has.ok()) return -1;
    // "t" is PostgreSQL's text form of boolean true.
    if (has.text(0, 0) != "t") return 0;
    auto v = c.exec("SELECT coalesce(max(version), 0) FROM archive_migrations");
    return v.ok() ? int(v.integer(0, 0, -1)) : -1;
}

InitResult initArchive(PgConnection& c, const std::function<void(int, const std::string&)>& progress) {
    InitResult r;
    // One initialiser at a time: two rooms running init together would race on the first migration.
    if (!c.exec("SELECT pg_advisory_lock(4047)").ok()) {
        r.why = "无法锁定科室服务器的数据库：" + c.error();
        return r;
    }
    // The destructor releases the advisory lock on every return after it was taken, early failures
    // included. Its key has to match the one locked above.
    struct Unlock {
        PgConnection& c;
        ~Unlock() { c.exec("SELECT pg_advisory_unlock(4047)"); }
    } unlock{c};
    // Created before the version is read, so a fresh database reads as version 0 and the
    // migrations have a table to record into.
    if (!c.exec("CREATE TABLE IF NOT EXISTS archive_migrations (version integer PRIMARY KEY, what text NOT NULL,"
                " applied timestamptz NOT NULL DEFAULT now())").ok()) {
        r.why = "无法建立版本表：" + c.error();
        return r;
    }
    // from and to start equal, and to advances with each committed migration. For example, if
    // migration 2 fails on a fresh database, the result is from 0, to 1, ok false, with why set.
    r.from = r.to = archiveSchemaVersion(c);
    if (r.from < 0) {
        r.why = "无法读取科室服务器的数据库版本：" + c.error();
        return r;
    }
    if (r.from > kArchiveSchemaVersion) {
        r.why = "科室服务器的数据库版本（" + std::to_string(r.from) + "）比本程序认识的（" +
                std::to_string(kArchiveSchemaVersion) + "）新，请升级本程序";
        return r;
    }
    for (const auto& m : migrations()) {
        // Migrations at or below the current version are skipped, so rerunning init on an
        // up-to-date database applies nothing.
        if (m.version <= r.to) continue;
        const bool ok = c.transaction([&] {
            for (const char* s : m.statements)
                if (!c.exec(s).ok()) return false;
            // The version row is written in the same transaction as the migration's statements, so
            // a version is recorded only together with its changes.
            return c.exec("INSERT INTO archive_migrations (version, what) VALUES ($1, $2)", {param(m.version), param(m.what)}).ok();
        });
        if (!ok) {
            r.why = "升级到版本 " + std::to_string(m.version) + " 失败：" + c.error();
            return r;
        }
        r.to = m.version;
        if (progress) progress(m.version, m.what);
    }
    // ok is true also when there was nothing to apply.
    r.ok = true;
    return r;
}

// Returns an empty string when the archive is usable, otherwise the message to show.
std::string checkArchive(PgConnection& c, int roomFormat) {
    const int v = archiveSchemaVersion(c);
    if (v < 0) return "无法读取科室服务器的数据库版本：" + c.error();
    if (v == 0) return "科室服务器的数据库尚未建立，请先运行 uswsctl archive init";
    if (v > kArchiveSchemaVersion)
        return "科室服务器的数据库版本（" + std::to_string(v) + "）比本程序认识的（" + std::to_string(kArchiveSchemaVersion) +
               "）新，请升级本程序";
    if (v < kArchiveSchemaVersion)
        return "科室服务器的数据库版本（" + std::to_string(v) + "）较旧，请先运行 uswsctl archive init 升级";
    // Migration 1 lists format 1. A room whose format is not in the table is refused.
    auto known = c.exec("SELECT 1 FROM archive_room_formats WHERE format = $1", {param(roomFormat)});
    if (!known.ok()) return "无法读取科室服务器的数据库：" + c.error();
    if (known.rows() == 0)
        return "科室服务器不接受本机的数据格式（版本 " + std::to_string(roomFormat) + "），请先升级科室服务器";
    return {};
}

}  // namespace usws::archive
