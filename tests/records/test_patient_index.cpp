// The examination ids and the patient register: who a filing is linked to (or only offered), ids that
// stay with their rows through deletions, backup and restore, the register built from a file of an
// earlier build, and the check that notices when the side tables disagree with the rows.
#include <QFile>

#include <filesystem>
#include <map>
#include <set>

#include "RecordsTestUtil.h"
#include "common/Text.h"
#include "records/Backup.h"
#include "records/DbCheck.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;
namespace fs = std::filesystem;

namespace {

class PatientIndexTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        setStationIssuers(defaultIssuers("城南医院超声影像报告单"));
    }
    void TearDown() override {
        setStationIssuers(defaultIssuers(""));
        RecordsTest::TearDown();
    }
    static ExamRecord form(const std::string& name, int sex, const std::string& age, int kind = 0, const std::string& number = {},
                           const QDateTime& when = at(2025, 6, 1)) {
        ExamRecord r = test::exam(name, sex, when);
        r.age = age;
        r.addressKind = kind;
        r.address = kind == 0 ? "新华路88号" : number;
        return r;
    }
    // Files and returns the patient the examination was linked to.
    Patient fileAs(const ExamRecord& r, const PatientChoice& who = {}) {
        const int index = fileExamination(db(), r, who)->examination;
        EXPECT_GE(index, 0);
        auto p = patientOfExamination(db(), index);
        EXPECT_TRUE(p.has_value());
        return p.value_or(Patient{});
    }
    // uid → the row's 项目名称 and 时间, over every examination.
    std::map<std::string, std::string> uidsByContent() {
        std::map<std::string, std::string> out;
        db().forEachRow([&](const ExamRecord& r) {
            if (r.isExamination()) out[examinationUid(db(), r.index)] = r.itemName + "@" + r.timeText;
            return true;
        });
        return out;
    }
};

}  // namespace

// Where each filing's patient comes from, and what is only offered.
TEST_F(PatientIndexTest, EachFilingIsLinkedByIdOrOfferedAsACandidate) {
    const Issuers is = stationIssuers();
    EXPECT_EQ(is.outpatient, "城南医院门诊号");
    EXPECT_EQ(is.inpatient, "城南医院住院号");

    // Earlier visits the cases meet.
    const Patient worklist = fileAs(form("王芳", 2, "40"), {0, "P123", "HIS", "Wang^Fang=王^芳=wang^fang", "19850301"});
    const Patient outpatient = fileAs(form("李明", 1, "52", 2, "MZ001"));
    const Patient inpatient = fileAs(form("赵强", 1, "61", 1, "ZY77"));
    const Patient walkIn = fileAs(form("孙丽", 2, "33"));
    EXPECT_EQ(worklist.id, "P123");
    EXPECT_EQ(worklist.issuer, "HIS");
    EXPECT_EQ(worklist.name, "Wang^Fang=王^芳=wang^fang");
    EXPECT_EQ(worklist.birthDate, "19850301");
    EXPECT_EQ(outpatient.id, "MZ001");
    EXPECT_EQ(outpatient.issuer, "城南医院门诊号");
    EXPECT_EQ(inpatient.issuer, "城南医院住院号");
    EXPECT_TRUE(walkIn.id.starts_with("USWS-")) << walkIn.id;
    EXPECT_EQ(walkIn.issuer, kLocalIssuer);

    struct Case {
        const char* what;
        ExamRecord typed;
        PatientChoice who;
        long long linkedTo;                 // the patient the form is linked to at once (0: none)
        std::vector<long long> offered;     // the candidates offered
        long long filedAs;                  // the patient filing links to (-1: a new one)
    };
    const Case cases[] = {
        {"worklist id and issuer", form("王芳", 2, "41"), {0, "P123", "HIS", "Wang^Fang=王^芳=wang^fang", ""}, worklist.key, {}, worklist.key},
        {"门诊号 typed", form("李明", 1, "53", 2, "MZ001"), {}, outpatient.key, {}, outpatient.key},
        {"住院号 typed", form("赵强", 1, "62", 1, "ZY77"), {}, inpatient.key, {}, inpatient.key},
        {"the same 住院号 under the other series", form("赵强", 1, "62", 2, "ZY77"), {}, 0, {inpatient.key}, -1},
        {"the same 门诊号 for another person", form("周杰", 1, "20", 2, "MZ001"), {}, 0, {}, -1},
        {"nothing typed: a walk-in", form("钱进", 1, "28"), {}, 0, {}, -1},
        {"the same walk-in again, confirmed", form("孙丽", 2, "34"), {walkIn.key, "", "", "", ""}, walkIn.key, {}, walkIn.key},
        {"the same name, not confirmed", form("孙丽", 2, "34"), {}, 0, {walkIn.key}, -1},
        {"the same name, another sex", form("孙丽", 1, "34"), {}, 0, {}, -1},
        {"the same name, an age that cannot be hers", form("孙丽", 2, "70"), {}, 0, {}, -1},
    };
    std::set<long long> seen = {worklist.key, outpatient.key, inpatient.key, walkIn.key};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FormPatient f = resolveFormPatient(db(), c.typed, c.who);
        EXPECT_EQ(f.linked ? f.linked->key : 0, c.linkedTo);
        std::vector<long long> offered;
        for (const auto& p : f.candidates) offered.push_back(p.key);
        EXPECT_EQ(offered, c.offered);
        const Patient filed = fileAs(c.typed, c.who);
        if (c.filedAs > 0) {
            EXPECT_EQ(filed.key, c.filedAs);
        } else {
            EXPECT_TRUE(seen.insert(filed.key).second) << "linked to an earlier patient " << filed.id;
        }
    }
    // The walk-in's visits are one history, newest first; the unconfirmed namesake is not in it.
    const auto history = patientHistory(db(), walkIn.key);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].timeText, history[1].timeText);
    EXPECT_EQ(history[0].firstImpressionLine, "1、肝胆未见异常");
    EXPECT_EQ(checkPatientIndex(db().table()), "");
    EXPECT_TRUE(checkDatabase(db()).ok);
}

// The id is the row's through every kind of deletion and through a backup and its restore.
TEST_F(PatientIndexTest, IdsStayWithTheirRowsThroughDeletionBackupAndRestore) {
    db().transaction([&] {
        for (int y = 0; y < 2; ++y)
            for (int m = 1; m <= 3; ++m)
                for (int i = 0; i < 4; ++i) file("病人" + std::to_string(y * 100 + m * 10 + i), 1 + i % 2, at(2024 + y, m, 1 + i));
        return true;
    });
    auto before = uidsByContent();
    ASSERT_EQ(before.size(), 24u);
    for (const auto& [uid, what] : before) EXPECT_EQ(uid.size(), 36u) << what;

    const std::string folder = path("备份");
    fs::create_directory(folder);
    const BackupResult backup = backupDatabase(db().table().handle(), dbPath, folder, 3, at(2026, 1, 1));
    ASSERT_TRUE(backup.ok()) << backup->message;

    // An examination, a month, a year; each time the rows that are left keep their ids.
    for (const char* what : {"examination", "month", "year"}) {
        SCOPED_TRACE(what);
        int n = -1;
        for (const auto& r : db().treeRows()) {
            const RowKind k = db().row(r.index, false)->kind();
            if ((std::string(what) == "examination" && k == RowKind::Examination) || (std::string(what) == "month" && k == RowKind::Month) ||
                (std::string(what) == "year" && k == RowKind::Year))
                n = r.index;
            if (n >= 0 && std::string(what) != "year") break;
        }
        ASSERT_GE(n, 0);
        const std::string gone = std::string(what) == "examination" ? examinationUid(db(), n) : std::string();
        ASSERT_TRUE(db().deleteSubtree(n));
        const auto after = uidsByContent();
        for (const auto& [uid, content] : after) {
            ASSERT_TRUE(before.contains(uid)) << content;
            EXPECT_EQ(before[uid], content);
            EXPECT_EQ(examinationUid(db(), indexOfExamination(db(), uid)), uid);
        }
        if (!gone.empty()) {
            EXPECT_EQ(indexOfExamination(db(), gone), -1);
        }
        EXPECT_EQ(checkPatientIndex(db().table()), "");
    }
    EXPECT_EQ(uidsByContent().size(), 8u);  // 24 less one, the rest of its month (3) and the second year (12)

    store.closeExam();
    const BackupResult restored = restoreDatabase(backup->path, dbPath, at(2026, 1, 2));
    ASSERT_TRUE(restored.ok()) << restored->message;
    ASSERT_TRUE(store.openExam(dbPath));
    EXPECT_EQ(uidsByContent(), before);
    EXPECT_TRUE(checkDatabase(db()).ok);
}

// A file of an earlier build (made by that build: tests/records/data) gets ids and a register as the
// rows say: one patient per (series, number, name, sex) of a typed 门诊号/住院号, everyone else alone.
TEST_F(PatientIndexTest, UpgradeOfAnEarlierBuildsFileBuildsTheRegisterFromItsRows) {
    QFile dump(QStringLiteral(USWS_SOURCE_DIR "/tests/records/data/earlier_build.sql"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const std::string old = path("earlier.edb");
    ASSERT_TRUE(test::rawSql(old, dump.readAll().toStdString()));
    RecordStore s;
    ASSERT_TRUE(s.openExam(old));
    ASSERT_NE(s.exam(), nullptr);
    ExamDatabase& d = *s.exam();
    EXPECT_FALSE(hasPatientIndex(d.table()));
    EXPECT_TRUE(checkDatabase(d).ok);

    // What the rows say, read without the register.
    std::map<std::tuple<int, std::string, std::string, int>, std::vector<int>> groups;  // typed number → rows
    int alone = 0, exams = 0;
    d.forEachRow([&](const ExamRecord& r) {
        if (!r.isExamination()) return true;
        ++exams;
        const std::string number = removeSpaces(r.address);
        if ((r.addressKind == 1 || r.addressKind == 2) && !number.empty())
            groups[{r.addressKind, number, r.name, r.sex}].push_back(r.index);
        else
            ++alone;
        return true;
    });
    ASSERT_GT(alone, 0);
    ASSERT_GT(groups.size(), 0u);
    ASSERT_LT(groups.size() + std::size_t(alone), std::size_t(exams));  // some rows share a number

    std::vector<std::pair<int, int>> progress;
    const PatientIndexBuilt b = buildPatientIndex(d, [&](int done, int total) { progress.push_back({done, total}); });
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.examinations, exams);
    EXPECT_EQ(b.patients, int(groups.size()) + alone);
    EXPECT_EQ(patientIndexBuiltText(b),
              "已建立患者索引：" + std::to_string(b.patients) + " 位患者，" + std::to_string(exams) + " 次检查");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(exams, exams));
    EXPECT_TRUE(hasPatientIndex(d.table()));
    EXPECT_EQ(checkPatientIndex(d.table()), "");

    std::set<long long> used;
    for (const auto& [key, rows] : groups) {
        const long long p = patientOfExamination(d, rows.front())->key;
        for (int i : rows) EXPECT_EQ(patientOfExamination(d, i)->key, p);
        EXPECT_TRUE(used.insert(p).second) << "two groups merged";
    }
    // A second run has nothing to do and changes no id.
    std::map<int, std::string> uids;
    d.forEachRow([&](const ExamRecord& r) {
        if (r.isExamination()) uids[r.index] = examinationUid(d, r.index);
        return true;
    });
    const PatientIndexBuilt again = buildPatientIndex(d);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.patients, 0);
    for (const auto& [i, uid] : uids) EXPECT_EQ(examinationUid(d, i), uid);
}

// The check notices side tables that disagree with the rows.
TEST_F(PatientIndexTest, CheckFindsSideTablesThatDisagreeWithTheRows) {
    for (int i = 0; i < 5; ++i) file("病人" + std::to_string(i), 1, at(2024, 1, 1 + i));
    ASSERT_EQ(checkPatientIndex(db().table()), "");
    store.closeExam();
    struct Case {
        const char* damage;
        const char* says;
    };
    const Case cases[] = {
        {"DELETE FROM \"records_检查标识\" WHERE id=(SELECT max(id) FROM \"records_检查标识\")", "检查标识缺失"},
        {"INSERT INTO \"records_检查标识\" (id,uid,patient) VALUES (999,'00000000-0000-4000-8000-000000000000',1)", "不属于任何检查记录"},
        {"UPDATE \"records_检查标识\" SET patient=424242 WHERE id=(SELECT min(id) FROM \"records_检查标识\")", "没有关联到登记的患者"},
        {"UPDATE \"records_检查标识\" SET uid='x' WHERE id=(SELECT min(id) FROM \"records_检查标识\")", "格式不对"},
        {"DROP TRIGGER \"records_检查标识_删除\"", "不完整"},
    };
    const std::string good = test::readFile(dbPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        test::writeFile(dbPath, good);
        ASSERT_TRUE(test::rawSql(dbPath, c.damage));
        EXPECT_NE(checkDatabaseFile(dbPath), "");  // backups and restores are refused too
        RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        const CheckResult r = checkDatabase(*s.exam());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.problem.find(c.says), std::string::npos) << r.problem;
    }
}

// The IT person's corrections: bad input changes nothing; good input moves and is logged.
TEST_F(PatientIndexTest, MergeAndMoveRefuseBadInputAndLogWhoAndWhen) {
    const Patient a = fileAs(form("孙丽", 2, "33"));
    const Patient b = fileAs(form("孙丽", 2, "33"));
    const int third = fileExamination(db(), form("李明", 1, "50", 2, "MZ9"))->examination;
    const Patient c = *patientOfExamination(db(), third);
    ASSERT_NE(a.key, b.key);
    std::string why;
    EXPECT_FALSE(mergePatients(db(), a.key, a.key, "it", why));
    EXPECT_FALSE(mergePatients(db(), a.key, 9999, "it", why));
    EXPECT_FALSE(moveExamination(db(), "no-such-id", a.key, "it", why));
    EXPECT_FALSE(moveExamination(db(), examinationUid(db(), third), c.key, "it", why));
    EXPECT_EQ(listPatients(db()).size(), 3u);

    ASSERT_TRUE(mergePatients(db(), a.key, b.key, "it", why)) << why;
    EXPECT_EQ(patientHistory(db(), a.key).size(), 2u);
    EXPECT_FALSE(patientByKey(db(), b.key));
    ASSERT_TRUE(moveExamination(db(), examinationUid(db(), third), a.key, "it", why)) << why;
    EXPECT_EQ(patientOfExamination(db(), third)->key, a.key);
    EXPECT_EQ(db().table().recordCount(), 5);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db().table().handle(), "SELECT who,time,what FROM \"records_患者变更\" ORDER BY id", -1, &s, nullptr), SQLITE_OK);
    std::vector<std::string> log;
    while (sqlite3_step(s) == SQLITE_ROW) {
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "it");
        EXPECT_EQ(sqlite3_column_bytes(s, 1), 19);
        log.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    }
    sqlite3_finalize(s);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("合并患者")) << log[0];
    EXPECT_TRUE(log[1].starts_with("移动检查")) << log[1];
    EXPECT_EQ(checkPatientIndex(db().table()), "");
}
