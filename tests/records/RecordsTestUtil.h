#pragma once
// Helpers for the record store tests: small databases built through the filing path, and old-layout
// fixtures made with raw SQL.
#include <sqlite3.h>

#include <QDateTime>

#include <string>
#include <vector>

#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/SearchIndex.h"
#include "support/TestSupport.h"

namespace usws::test {

inline records::ExamRecord exam(const std::string& name, int sex, const QDateTime& t, const std::string& referrer = "赵医生",
                                const std::string& examiner = "陈静") {
    records::ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.time = t;
    r.age = "35";
    r.address = "新华路88号";
    r.department = "内科";
    r.findings = "肝脏形态大小正常。";
    r.impression = "1、肝胆未见异常";
    r.referrer = referrer;
    r.examiner = examiner;
    r.picture = "\xff\xd8\xff\xe0jpeg";
    return r;
}

inline QDateTime at(int y, int m, int d, int h = 9, int min = 30, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, min, s)); }

// Runs SQL on a file outside the engine (fixtures and damage). The search index's function is known
// to it, as to every writer of the file, so that changes to rows keep the index.
inline bool rawSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    if (ok) records::registerSearchFunctions(db);
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A store with a fresh database at path, open and current.
class RecordsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath = path("exams.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        ASSERT_TRUE(store.openExam(dbPath));
        ASSERT_NE(store.exam(), nullptr);
    }
    records::ExamDatabase& db() { return *store.exam(); }
    int file(const std::string& name, int sex, const QDateTime& t) { return records::fileExamination(db(), exam(name, sex, t))->examination; }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& r : db().treeRows()) out.push_back(std::to_string(r.index) + ":" + std::to_string(r.parent) + ":" + r.name);
        return out;
    }

    std::string dbPath;
    records::RecordStore store;
};

}  // namespace usws::test
