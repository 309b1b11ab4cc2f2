#include "records/ExamDiseases.h"

#include <set>
#include <utility>

#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

std::function<std::vector<ExamDisease>()>& source() {
    static std::function<std::vector<ExamDisease>()> s;
    return s;
}

std::string q(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

void setExamDiseasesSource(std::function<std::vector<ExamDisease>()> s) { source() = std::move(s); }

bool ensureDiseaseTable(sqlite3* db) {
    const std::string t = q(kDiseaseTable);
    return sql::exec(db, "CREATE TABLE IF NOT EXISTS " + t +
                             " (exam INTEGER NOT NULL, organ TEXT NOT NULL, disease TEXT NOT NULL DEFAULT '');"
                             "CREATE INDEX IF NOT EXISTS " + q(std::string(kDiseaseTable) + "_检查") + " ON " + t +
                             "(exam);"
                             "CREATE TRIGGER IF NOT EXISTS " + q(std::string(kDiseaseTable) + "_删除") +
                             " AFTER DELETE ON records BEGIN DELETE FROM " + t + " WHERE exam=old.rowid; END;");
}

bool recordExamDiseases(ExamDatabase& db, int index) {
    if (!source()) return true;
    return recordExamDiseases(db, index, source()());
}

bool recordExamDiseases(ExamDatabase& db, int index, const std::vector<ExamDisease>& list) {
    if (list.empty()) return true;
    sqlite3* h = db.table().handle();
    const long long rowid = db.rowidOf(index);
    if (rowid <= 0 || !ensureDiseaseTable(h)) return false;
    sqlite3_stmt* st = nullptr;
    const std::string insert = "INSERT INTO " + q(kDiseaseTable) + "(exam,organ,disease) VALUES (?1,?2,?3)";
    if (sqlite3_prepare_v2(h, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    bool ok = true;
    std::set<std::pair<std::string, std::string>> seen;  // a disease listed under one organ twice counts once
    for (const ExamDisease& d : list) {
        if (d.organ.empty() || !seen.insert({d.organ, d.disease}).second) continue;
        sqlite3_bind_int64(st, 1, rowid);
        sqlite3_bind_text(st, 2, d.organ.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, d.disease.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

}  // namespace usws::records
