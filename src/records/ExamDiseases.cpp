/*
 * Stores the organs and diseases of an examination in a side table keyed by the examination row's
 * rowid. A source function is registered as a filing writer, so the list is taken and written at
 * the moment of filing. recordExamDiseases writes a given list for an existing row found by its
 * index. Both paths go through writeDiseases, which creates the table on first use.
 */
#include "records/ExamDiseases.h"

#include <set>
#include <utility>

#include "records/Filing.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {

std::string q(const std::string& name) { return "\"" + name + "\""; }

bool writeDiseases(ExamDatabase& db, long long rowid, const std::vector<ExamDisease>& list);

}  // namespace

// The list is written as one of the filing's side-table writers, inside its transaction.
void setExamDiseasesSource(std::function<std::vector<ExamDisease>()> s) {
    // Id of the filing writer this function registered; 0 means none, since addFilingWriter hands
    // out ids from 1. A new source first removes the old writer, so this function keeps at most
    // one registered.
    static int writer = 0;
    if (writer) removeFilingWriter(writer);
    writer = 0;
    if (!s) return;
    writer = addFilingWriter([s = std::move(s)](ExamDatabase& db, long long rowid) { return writeDiseases(db, rowid, s()); });
}

bool ensureDiseaseTable(sqlite3* db) {
    const std::string t = q(kDiseaseTable);
    return sql::exec(db, "CREATE TABLE IF NOT EXISTS " + t +
                             " (exam INTEGER NOT NULL, organ TEXT NOT NULL, disease TEXT NOT NULL DEFAULT '');"
                             "CREATE INDEX IF NOT EXISTS " + q(std::string(kDiseaseTable) + "_检查") + " ON " + t +
                             "(exam);"
                             "CREATE TRIGGER IF NOT EXISTS " + q(std::string(kDiseaseTable) + "_删除") +
                             " AFTER DELETE ON records BEGIN DELETE FROM " + t + " WHERE exam=old.rowid; END;");
}

bool recordExamDiseases(ExamDatabase& db, int index, const std::vector<ExamDisease>& list) {
    return writeDiseases(db, db.rowidOf(index), list);
}

namespace {

bool writeDiseases(ExamDatabase& db, long long rowid, const std::vector<ExamDisease>& list) {
    if (list.empty()) return true;
    sqlite3* h = db.table().handle();
    if (rowid <= 0 || !ensureDiseaseTable(h)) return false;
    sql::Stmt insert(h, "INSERT INTO " + q(kDiseaseTable) + "(exam,organ,disease) VALUES (?1,?2,?3)");
    if (!insert) return false;
    bool ok = true;
    std::set<std::pair<std::string, std::string>> seen;  // a disease listed under one organ twice counts once
    for (const ExamDisease& d : list) {
        // Rows with no organ are skipped. A repeated organ and disease pair is written once, so
        // two identical entries give one row.
        if (d.organ.empty() || !seen.insert({d.organ, d.disease}).second) continue;
        insert.integer(1, rowid);
        insert.text(2, d.organ);
        insert.text(3, d.disease);
        ok = ok && insert.step() == SQLITE_DONE;
        insert.reset();
    }
    return ok;
}

}  // namespace

}  // namespace usws::records
