// The audit trail: each action leaves its row (in the action's own transaction: a rolled-back filing
// leaves none), rows survive the deletion of what they name, the program cannot change them, and a
// change made outside the program shows in the chain's check and in `db check`.
#include <functional>
#include <stdexcept>

#include "RecordsTestUtil.h"
#include "common/Clock.h"
#include "records/Audit.h"
#include "records/DbCheck.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

class AuditTest : public test::RecordsTest {
protected:
    // The fixed clock and actor make each row's time, user and station known.
    void SetUp() override {
        RecordsTest::SetUp();
        Clock::setFixed(at(2026, 3, 5, 10, 0, 0));
        setAuditActor({"李医生", "超声室1"});
    }
    // The actor, the filing step hook and the clock are process-wide, so they are cleared for the
    // next test.
    void TearDown() override {
        setAuditActor({});
        setFilingStepHook({});
        Clock::reset();
        RecordsTest::TearDown();
    }
    // Through the filing path the workstation takes (its step hook included).
    int file(const std::string& name, int sex, const QDateTime& t) { return fileExamination(db(), test::exam(name, sex, t))->examination; }
    std::vector<AuditEntry> rows(const AuditFilter& f = {}) { return readAudit(db().table(), f); }
    // An empty trail gives a default entry instead of reading past the end.
    AuditEntry last() {
        auto r = rows();
        return r.empty() ? AuditEntry{} : r.back();
    }
    // Changes the file as someone with sqlite3 would: the guard triggers dropped, the change made,
    // the triggers put back so that only the chain can tell.
    void tamper(const std::string& sql) {
        std::string triggers;
        sqlite3_stmt* s = nullptr;
        // Keeps the text of every trigger on the audit table so the triggers can be recreated
        // after the change.
        sqlite3_prepare_v2(db().table().handle(), "SELECT sql FROM sqlite_schema WHERE type='trigger' AND tbl_name='records_审计'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) triggers += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";";
        sqlite3_finalize(s);
        // The engine's connection is closed so the raw connection is the only writer while the
        // triggers are gone.
        store.closeExam();
        const bool tableGoes = sql.starts_with("DROP TABLE");  // its triggers go with it
        // Drops both guard triggers, makes the change, then recreates the saved triggers. The file
        // looks guarded again, and only the chain shows the change.
        ASSERT_TRUE(test::rawSql(dbPath, "DROP TRIGGER \"records_审计_不可更改\"; DROP TRIGGER \"records_审计_不可删除\";" + sql + ";" +
                                             (tableGoes ? std::string() : triggers)));
        ASSERT_TRUE(store.openExam(dbPath));
    }
};

TEST_F(AuditTest, EachActionLeavesOneRowNamingWhatItConcerns) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* action;
        bool namesExamination;   // the subject is the examination id the action concerns
        const char* detailHas;
    };
    // The cases run in order on one database. Actions that file an examination first also add a
    // filing row, so the newest row after each action is the one under test.
    const std::vector<Case> cases = {
        {"filing", [this] { file("张三", 1, at(2026, 3, 5)); }, audit::kFiling, true, "张三，2026-03-05，2026年\\3月\\5—张三"},
        {"deleting an examination", [this] { db().deleteSubtree(file("王五", 2, at(2026, 3, 5))); }, audit::kDelete, true, "王五，2026-03-05"},
        {"deleting a month", [this] {
             file("甲", 1, at(2025, 7, 1));
             file("乙", 1, at(2025, 7, 2));
             // After 甲 and 乙 are filed into July 2025, the last three rows are that month's folder
             // and its two examinations, so rowCount - 3 is the folder.
             db().deleteSubtree(db().rowCount() - 3);  // the July folder of 2025
         }, audit::kDelete, false, "全部记录（共2人）"},
        {"deleting a year", [this] {
             file("丙", 1, at(2024, 1, 1));
             // Filing 丙 adds a 2024 folder, a January folder and the examination, so rowCount - 3
             // is the year folder, counted as 1 person.
             db().deleteSubtree(db().rowCount() - 3);
         }, audit::kDelete, false, "2024年的全部记录（共1人）"},
        {"logging in", [this] { auditDatabase(db(), audit::kLogin, dbPath); }, audit::kLogin, false, "exams.edb"},
        {"printing", [this] { auditExamination(db(), audit::kPrint, file("赵六", 1, at(2026, 3, 5))); }, audit::kPrint, true, "赵六"},
        {"exporting", [this] { auditDatabase(db(), audit::kExport, "3条记录 → /tmp/x.xls"); }, audit::kExport, false, "3条记录"},
        {"backing up", [this] { auditDatabase(db(), audit::kBackup, "/b/exams-20260305-100000.edb"); }, audit::kBackup, false, "20260305"},
        {"restoring", [this] { auditDatabase(db(), audit::kRestore, "/b/exams-1.edb"); }, audit::kRestore, false, "exams-1"},
        {"sending to the PACS", [this] { auditExamination(db(), audit::kSendPacs, file("钱七", 1, at(2026, 3, 5)), "PACS1"); }, audit::kSendPacs, true, "PACS1"},
        {"merging patients", [this] {
             const int a = file("孙八", 1, at(2026, 3, 5)), b = file("孙八", 1, at(2026, 3, 5));
             std::string why;
             // Two examinations under the same name give two patient keys. Merging them writes the
             // row checked here, whose subject is not compared.
             EXPECT_TRUE(mergePatients(db(), patientOfExamination(db(), a)->key, patientOfExamination(db(), b)->key, "it", why)) << why;
         }, audit::kMergePatients, false, "次检查并入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = rows().size();
        std::string uid;
        // The examination id is taken before the action: a deletion removes it from the records.
        setFilingStepHook([&](int step) {
            if (step == 3) uid = examinationUid(db(), db().rowCount() - 1);
        });
        c.act();
        setFilingStepHook({});
        const auto after = rows();
        ASSERT_GT(after.size(), before);
        const AuditEntry& e = after.back();
        EXPECT_EQ(e.action, c.action);
        EXPECT_EQ(e.user, "李医生");
        EXPECT_EQ(e.station, "超声室1");
        EXPECT_EQ(e.time, "2026-03-05 10:00:00");
        if (c.namesExamination) {
            EXPECT_EQ(e.subject, uid);
        } else if (std::string(c.action) != audit::kMergePatients) {
            EXPECT_EQ(e.subject, "");
        }
        EXPECT_NE(e.detail.find(c.detailHas), std::string::npos) << e.detail;
    }
    // An empty string from the chain check means it found no problem.
    EXPECT_EQ(checkAuditChain(db().table()), "");
    EXPECT_TRUE(checkWholeDatabase(db()).ok()) << checkWholeDatabase(db()).problem();
}

TEST_F(AuditTest, AFilingThatRollsBackLeavesNoRowAndADeletionKeepsTheRowsOfWhatItDeletes) {
    const int kept = file("张三", 1, at(2026, 3, 5));
    // Throwing at step 3 rolls back the whole filing, its audit row included, and file returns a
    // negative index.
    setFilingStepHook([](int step) {
        if (step == 3) throw std::runtime_error("power cut");
    });
    EXPECT_LT(file("李四", 1, at(2026, 3, 5)), 0);
    setFilingStepHook({});
    ASSERT_EQ(rows().size(), 1u);
    ASSERT_TRUE(db().deleteSubtree(kept));
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].action, audit::kFiling);
    EXPECT_EQ(r[1].action, audit::kDelete);
    // The deletion names the same examination id as its filing, and the filing row survives the
    // deletion.
    EXPECT_EQ(r[0].subject, r[1].subject);
    EXPECT_EQ(checkAuditChain(db().table()), "");
}

TEST_F(AuditTest, TheProgramCannotChangeOrDeleteAuditRows) {
    file("张三", 1, at(2026, 3, 5));
    sqlite3* h = db().table().handle();
    // Updates and deletes of audit rows fail even through the program's own connection, and the
    // newest row still shows the original user.
    EXPECT_NE(sqlite3_exec(h, "UPDATE \"records_审计\" SET 用户='x'", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(h, "DELETE FROM \"records_审计\"", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(last().user, "李医生");
}

TEST_F(AuditTest, AChangeMadeOutsideTheProgramIsFoundByTheChainAndByDbCheck) {
    struct Case {
        const char* what;
        std::string sql;
        const char* problemHas;
    };
    // Three filings make rows 1 to 3. Removing row 2 and renumbering the rest is reported as row 2
    // changed. Removing the last row, or every row, is reported as missing.
    const std::vector<Case> cases = {
        {"a detail edited", "UPDATE \"records_审计\" SET 内容='无' WHERE 序号=2", "第2行已被改动"},
        {"a user edited", "UPDATE \"records_审计\" SET 用户='别人' WHERE 序号=1", "第1行已被改动"},
        {"a middle row removed", "DELETE FROM \"records_审计\" WHERE 序号=2", "第2行缺失"},
        {"a middle row removed and the rest renumbered",
         "DELETE FROM \"records_审计\" WHERE 序号=2; UPDATE \"records_审计\" SET 序号=序号-1 WHERE 序号>2", "第2行已被改动"},
        {"the last row removed", "DELETE FROM \"records_审计\" WHERE 序号=3", "缺失"},
        {"every row removed", "DELETE FROM \"records_审计\"", "缺失"},
        {"the table dropped", "DROP TABLE \"records_审计\"", "审计表已被删除"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new database, so the rows are numbered 1 to 3 every time.
        store.closeExam();
        std::filesystem::remove(dbPath);
        ASSERT_TRUE(RecordEngine::create(dbPath));
        ASSERT_TRUE(store.openExam(dbPath));
        file("甲", 1, at(2026, 3, 5));
        file("乙", 2, at(2026, 3, 5));
        file("丙", 1, at(2026, 3, 5));
        ASSERT_EQ(checkAuditChain(db().table()), "");
        tamper(c.sql);
        const std::string problem = checkAuditChain(db().table());
        EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
        // The whole-database check fails as well and repeats the chain's message.
        const FullCheck whole = checkWholeDatabase(db());
        EXPECT_FALSE(whole.ok());
        EXPECT_NE(whole.problem().find(c.problemHas), std::string::npos) << whole.problem();
    }
}

TEST_F(AuditTest, RemovingTheGuardTriggersIsReported) {
    file("甲", 1, at(2026, 3, 5));
    store.closeExam();
    // Dropping a single guard trigger, with no row changed, is reported with the word for trigger.
    ASSERT_TRUE(test::rawSql(dbPath, "DROP TRIGGER \"records_审计_不可删除\""));
    ASSERT_TRUE(store.openExam(dbPath));
    EXPECT_NE(checkAuditChain(db().table()).find("触发器"), std::string::npos);
}

TEST_F(AuditTest, AFileWithoutATrailPassesAndGetsOneAtItsFirstAction) {
    // A new database has no audit table, and that is not a problem; the first filing creates the
    // table.
    EXPECT_FALSE(hasAuditTable(db().table()));
    EXPECT_EQ(checkAuditChain(db().table()), "");
    file("甲", 1, at(2026, 3, 5));
    EXPECT_TRUE(hasAuditTable(db().table()));
}

TEST_F(AuditTest, TheFilterTakesWholeDaysAUserAndAnAction) {
    // The rows fall at 23:59:59 on 1 March, at 00:00:00 on 2 March (by 王医生) and at 08:00 on 3
    // March (a backup, with 王医生 still the actor).
    Clock::setFixed(at(2026, 3, 1, 23, 59, 59));
    file("甲", 1, at(2026, 3, 1));
    Clock::setFixed(at(2026, 3, 2, 0, 0, 0));
    setAuditActor({"王医生", "超声室1"});
    file("乙", 1, at(2026, 3, 2));
    Clock::setFixed(at(2026, 3, 3, 8, 0, 0));
    auditDatabase(db(), audit::kBackup, "b");
    auto seqs = [&](const AuditFilter& f) {
        std::vector<long long> out;
        for (const auto& e : rows(f)) out.push_back(e.seq);
        return out;
    };
    struct Case {
        AuditFilter f;
        std::vector<long long> want;
    };
    // The fields are from, to, user and action, and each date covers the whole day. So "to
    // 2026-03-02" includes row 2 at midnight, and "from 2026-03-02" excludes row 1, one second
    // earlier. The quoted user text is matched as a name and finds nothing.
    const std::vector<Case> cases = {
        {{}, {1, 2, 3}},
        {{"2026-03-01", "2026-03-01", "", ""}, {1}},
        {{"2026-03-02", "", "", ""}, {2, 3}},
        {{"", "2026-03-02", "", ""}, {1, 2}},
        {{"", "", "王医生", ""}, {2, 3}},
        {{"", "", "", audit::kFiling}, {1, 2}},
        {{"2026-03-02", "2026-03-03", "王医生", audit::kBackup}, {3}},
        {{"", "", "' OR 1=1 --", ""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(seqs(c.f), c.want) << c.f.from << ".." << c.f.to << " " << c.f.user << " " << c.f.action;
}

}  // namespace
