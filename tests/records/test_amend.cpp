// Amending a filed report: the row keeps its id, its place and its date while every version stays
// readable; a process killed anywhere inside an amendment leaves one version whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "RecordsTestUtil.h"
#include "common/Clock.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/DbCheck.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

class AmendTest : public test::RecordsTest {
protected:
    // The fixed clock and actor make each version's time and author known: madeAt reads 2026-03-06
    // 11:00:00 and madeBy reads 李医生.
    void SetUp() override {
        RecordsTest::SetUp();
        Clock::setFixed(at(2026, 3, 6, 11, 0, 0));
        setAuditActor({"李医生", "超声室1"});
    }
    // The step hook, actor and fixed clock are set process-wide, so they are cleared before the
    // next test runs.
    void TearDown() override {
        setAmendStepHook({});
        setAuditActor({});
        Clock::reset();
        RecordsTest::TearDown();
    }
    int fileOne(const std::string& name, int sex, const QDateTime& t) {
        return fileExamination(db(), test::exam(name, sex, t))->examination;
    }
    // The corrected form changes the sex to 2, the impression and the picture. Its 2030 date must
    // not reach the row.
    static ExamRecord corrected() {
        ExamRecord r = test::exam("张山", 2, at(2030, 1, 1));  // the date is not the form's to change
        r.impression = "1、脂肪肝";
        r.picture = "\xff\xd8\xff\xe0new";
        return r;
    }
};

TEST_F(AmendTest, AnAmendmentKeepsTheRowsPlaceIdAndDateAndEveryVersion) {
    fileOne("甲", 1, at(2026, 3, 5));
    // The examination is filed between two others on the same day, so any change of place or of a
    // neighbour's label would show.
    const int n = fileOne("张三", 1, at(2026, 3, 5, 8, 15));
    fileOne("乙", 1, at(2026, 3, 5));
    const std::string uid = examinationUid(db(), n);
    const auto before = labels();
    const auto original = *db().row(n);

    // The reason has spaces around it, and the stored reason below is trimmed.
    const AmendResult r = amendExamination(db(), n, corrected(), "  姓名写错  ");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.version, 2);

    // Same place, same id, same date; only its own label follows the new name.
    auto after = labels();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Only n's own label may differ; every other row keeps its index, parent and name.
        if (int(i) != n) {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    // The label keeps the day prefix 5 from the filing date 2026-03-05, not from the corrected
    // form's date, and takes the new name.
    EXPECT_EQ(after[std::size_t(n)], std::to_string(n) + ":" + std::to_string(original.parent) + ":5—张山");
    EXPECT_EQ(examinationUid(db(), n), uid);
    const auto now = *db().row(n);
    EXPECT_EQ(now.timeText, original.timeText);
    EXPECT_EQ(now.impression, "1、脂肪肝");
    EXPECT_EQ(now.sex, 2);
    // Setting the sex to 2 also switches the row's image to the female one.
    EXPECT_EQ(now.image, img::Female);
    EXPECT_EQ(now.picture, "\xff\xd8\xff\xe0new");

    // Version 1 is the content as filed and version 2 is the amendment. A row that was never
    // amended counts 0 versions, not 1, as the refusal test shows.
    const auto v = reportVersions(db(), n, true);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(versionCount(db(), n), 2);
    EXPECT_EQ(amendedText(2), "已更正（共 2 版）");
    EXPECT_EQ(v[0].content.name, "张三");
    EXPECT_EQ(v[0].content.impression, original.impression);
    EXPECT_EQ(v[0].content.picture, original.picture);
    EXPECT_EQ(v[0].madeBy, "李医生");  // from the filing's audit row
    EXPECT_EQ(v[0].reason, "");
    EXPECT_EQ(v[1].content.name, "张山");
    EXPECT_EQ(v[1].reason, "姓名写错");
    EXPECT_EQ(v[1].madeAt, "2026-03-06 11:00:00");
    EXPECT_EQ(lastAmendmentTime(db(), n), "2026-03-06 11:00:00");
    // A past version comes back as a whole row at the same index. Version 3 does not exist yet.
    auto first = reportVersionRow(db(), n, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "张三");
    EXPECT_EQ(first->picture, original.picture);
    EXPECT_EQ(first->index, n);
    EXPECT_FALSE(reportVersionRow(db(), n, 3));

    const auto audit = readAudit(db().table(), {});
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back().action, audit::kAmend);
    EXPECT_EQ(audit.back().subject, uid);
    // The amendment's audit row names the examination id, and its detail holds the version number
    // and the trimmed reason.
    EXPECT_NE(audit.back().detail.find("第2版；原因：姓名写错"), std::string::npos);

    ExamRecord third = corrected();
    third.remark = "复查";
    // A second amendment makes version 3, and the whole-database check still passes with three
    // versions on one row.
    ASSERT_TRUE(amendExamination(db(), n, third, "补备注").ok);
    EXPECT_EQ(versionCount(db(), n), 3);
    EXPECT_TRUE(checkWholeDatabase(db()).ok()) << checkWholeDatabase(db()).problem();
    // The search finds the corrected name, not the old one.
    SearchCriteria c;
    c.name = "张山";
    EXPECT_EQ(db().search(c).size(), 1u);
    c.name = "张三";
    EXPECT_EQ(db().search(c).size(), 0u);
}

TEST_F(AmendTest, RefusalsChangeNothing) {
    const int n = fileOne("张三", 1, at(2026, 3, 5));
    struct Case {
        const char* what;
        int index;
        std::string reason;
    };
    // Four inputs are refused, each with a reason: an empty reason, a blank reason, a folder row
    // (index 0) and an index past the end. After each one the row and its version count are as
    // filed.
    const std::vector<Case> cases = {
        {"no reason", n, ""},
        {"a blank reason", n, " \t "},
        {"a folder", 0, "原因"},
        {"no such row", 99, "原因"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AmendResult r = amendExamination(db(), c.index, corrected(), c.reason);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.why.empty());
        EXPECT_EQ(db().row(n)->name, "张三");
        EXPECT_EQ(versionCount(db(), n), 0);
    }
}

TEST_F(AmendTest, DeletingAnAmendedExaminationTakesItsVersionsButNotItsAuditRows) {
    const int n = fileOne("张三", 1, at(2026, 3, 5));
    const int m = fileOne("李四", 1, at(2026, 3, 5));
    ASSERT_TRUE(amendExamination(db(), n, corrected(), "改名").ok);
    ASSERT_TRUE(amendExamination(db(), m, corrected(), "改名").ok);
    // Deleting n shifts every later row down by one, so m is read at m - 1.
    ASSERT_TRUE(db().deleteSubtree(n));
    // The later row moved down one index and kept its own versions.
    EXPECT_EQ(versionCount(db(), m - 1), 2);
    sqlite3_stmt* s = nullptr;
    // Two version rows remain and both belong to m; n's versions went with it.
    sqlite3_prepare_v2(db().table().handle(), "SELECT count(*) FROM \"records_更正版本\"", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    sqlite3_finalize(s);
    const auto audit = readAudit(db().table(), {});
    ASSERT_EQ(audit.size(), 5u);  // two filings, two amendments, one deletion
    EXPECT_EQ(checkAuditChain(db().table()), "");
}

TEST_F(AmendTest, ListenersHearOfCommittedAmendmentsOnly) {
    const int n = fileOne("张三", 1, at(2026, 3, 5));
    std::vector<std::pair<int, int>> heard;
    const int id = addAmendedListener([&](ExamDatabase&, int index, int version) { heard.emplace_back(index, version); });
    // This call is refused for its empty reason. The next one fails because the hook throws at
    // step 3. Neither reaches the listener, and the failed run leaves no version, as the final
    // count of 3 shows.
    EXPECT_FALSE(amendExamination(db(), n, corrected(), "").ok);
    setAmendStepHook([](int step) {
        if (step == 3) throw std::runtime_error("disk gone");
    });
    EXPECT_FALSE(amendExamination(db(), n, corrected(), "改名").ok);
    setAmendStepHook({});
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(amendExamination(db(), n, corrected(), "改名").ok);
    removeAmendedListener(id);
    // After removal the listener hears nothing more, so only version 2 was heard.
    ASSERT_TRUE(amendExamination(db(), n, corrected(), "再改").ok);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{n, 2}}));
    EXPECT_EQ(versionCount(db(), n), 3);
}

// A child process amends and is killed at a step; the parent then finds either version whole.
TEST_F(AmendTest, AKillDuringAnAmendmentLeavesEitherVersionWhole) {
    struct Case {
        int killAtStep;  // 0: not killed
        bool amended;
    };
    // Killed at steps 1 to 3, the row stays as filed with no versions. Step 0 matches no step, so
    // that child finishes and leaves the amendment whole.
    const std::vector<Case> cases = {{1, false}, {2, false}, {3, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killAtStep);
        // Each case starts from a new database with one filed row, so earlier cases leave no
        // versions behind.
        store.closeExam();
        std::filesystem::remove(dbPath);
        ASSERT_TRUE(RecordEngine::create(dbPath));
        ASSERT_TRUE(store.openExam(dbPath));
        const int n = fileOne("张三", 1, at(2026, 3, 5));
        const auto original = *db().row(n);
        // The parent's connection is closed before the fork so that the child opens the file on
        // its own connection. Stdio is flushed so buffered output is not written twice.
        store.closeExam();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit, which skips the test framework's teardown and exit
            // handlers. Exit code 3 means the open failed and 4 means the amendment was refused.
            RecordStore own;
            if (!own.openExam(dbPath)) ::_exit(3);
            setAmendStepHook([&](int step) {
                if (step == c.killAtStep) ::raise(SIGKILL);
            });
            const bool ok = amendExamination(*own.exam(), n, corrected(), "改名").ok;
            ::_exit(ok ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A killed child must have ended by a signal, and the child that was not killed must have
        // exited with 0.
        const bool asExpected = c.killAtStep ? WIFSIGNALED(status) : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(asExpected) << status;
        ASSERT_TRUE(store.openExam(dbPath));
        const auto row = *db().row(n);
        if (c.amended) {
            EXPECT_EQ(row.name, "张山");
            EXPECT_EQ(row.impression, "1、脂肪肝");
            EXPECT_EQ(row.itemName, "5—张山");
            EXPECT_EQ(versionCount(db(), n), 2);
        } else {
            EXPECT_EQ(row.name, original.name);
            EXPECT_EQ(row.impression, original.impression);
            EXPECT_EQ(row.picture, original.picture);
            EXPECT_EQ(row.itemName, original.itemName);
            EXPECT_EQ(versionCount(db(), n), 0);
        }
        EXPECT_TRUE(checkWholeDatabase(db()).ok()) << checkWholeDatabase(db()).problem();
    }
}

}  // namespace
