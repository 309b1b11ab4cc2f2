// uswsctl patient list|history|merge|move as processes: the tab-separated lines scripts read, and
// refusals that leave the file exactly as it was.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "RunTool.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

namespace {

using usws::test::runUswsctl;
using namespace usws::records;

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ExamRecord visit(const std::string& name, int sex, int kind, const std::string& number, int year, const std::string& impression) {
    ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.age = "50";
    r.addressKind = kind;
    r.address = number;
    r.impression = impression;
    r.examiner = "陈静";
    r.time = QDateTime(QDate(year, 3, 5), QTime(9, 0));
    return r;
}

class UswsctlPatient : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.path().toStdString() + "/门诊.edb";
        ASSERT_TRUE(RecordEngine::create(db));
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        ExamDatabase& d = *s.exam();
        setStationIssuers(Issuers{});  // what uswsctl, without the station's settings, uses
        ASSERT_GE(fileExamination(d, visit("李明", 1, 2, "MZ001", 2023, "脂肪肝\n胆囊结石"))->examination, 0);
        ASSERT_GE(fileExamination(d, visit("李明", 1, 2, "MZ001", 2025, "胆囊结石"))->examination, 0);
        ASSERT_GE(fileExamination(d, visit("赵强", 1, 1, "MZ001", 2024, "肝囊肿"))->examination, 0);  // the same number, the other series
        walkInExam = fileExamination(d, visit("孙丽", 2, 0, "", 2025, "未见异常"))->examination;
        ASSERT_GE(walkInExam, 0);
        walkInUid = examinationUid(d, walkInExam);
        walkInId = patientOfExamination(d, walkInExam)->id;
    }
    QTemporaryDir dir;
    std::string db, walkInUid, walkInId;
    int walkInExam = -1;
};

}  // namespace

TEST_F(UswsctlPatient, ListAndHistoryPrintTabSeparatedLines) {
    auto all = runUswsctl({"patient", "list", q(db)});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.out, "MZ001\t住院号\t赵强\t男\t\t1\nMZ001\t门诊号\t李明\t男\t\t2\n" + walkInId + "\tUSWS\t孙丽\t女\t\t1\n");
    EXPECT_EQ(runUswsctl({"patient", "list", q(db), "--name", "孙"}).out, walkInId + "\tUSWS\t孙丽\t女\t\t1\n");
    EXPECT_EQ(runUswsctl({"patient", "list", q(db), "--id", "MZ001", "--name", "李明"}).out, "MZ001\t门诊号\t李明\t男\t\t2\n");
    EXPECT_EQ(runUswsctl({"patient", "list", q(db), "--name", "没有"}).out, "");

    auto history = runUswsctl({"patient", "history", q(db), "MZ001", "--issuer", "门诊号"});
    ASSERT_EQ(history.code, 0) << history.err;
    std::vector<std::string> lines;
    std::stringstream in(history.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("2025-03-05\t2025年\\3月\\5—李明\t")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("\t胆囊结石")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("2023-03-05\t2023年\\3月\\5—李明\t")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\t脂肪肝")) << lines[1];  // the first line of the impression only
    EXPECT_NE(runUswsctl({"patient", "history", q(db), q(walkInId)}).out.find(walkInUid), std::string::npos);
}

TEST_F(UswsctlPatient, BadInputIsRefusedAndChangesNothing) {
    const std::string before = bytesOf(db);
    struct Case {
        QStringList args;
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"patient", "list"}, 2, "用法"},
        {{"patient", "list", q(db), "--sex", "男"}, 2, "选项有误"},
        {{"patient", "list", q(db), "--name"}, 2, "选项有误"},
        {{"patient", "list", q(dir.path().toStdString() + "/没有.edb")}, 2, ""},
        {{"patient", "history", q(db), "MZ001"}, 2, "多个发号方"},
        {{"patient", "history", q(db), "NOBODY"}, 1, "没有编号为NOBODY的患者"},
        {{"patient", "merge", q(db), "MZ001", q(walkInId), "--yes"}, 2, "多个发号方"},
        {{"patient", "merge", q(db), q(walkInId), q(walkInId), "--yes"}, 2, "同一位患者"},
        {{"patient", "merge", q(db), q(walkInId), "NOBODY", "--yes"}, 1, "没有编号为NOBODY的患者"},
        {{"patient", "move", q(db), "not-an-id", q(walkInId), "--yes"}, 1, "没有标识为not-an-id的检查"},
        {{"patient", "move", q(db), q(walkInUid), q(walkInId), "--yes"}, 2, "已属于"},
        {{"patient", "move", q(db), q(walkInUid), "NOBODY", "--yes"}, 1, "没有编号为NOBODY的患者"},
        {{"patient", "move", q(db), q(walkInUid)}, 2, "用法"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runUswsctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(bytesOf(db), before);
    }
}

TEST_F(UswsctlPatient, MergeAndMoveAskForYesThenChangeTheRegister) {
    std::string other, qian;
    {
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        const int i = fileExamination(*s.exam(), visit("孙丽", 2, 0, "", 2026, "未见异常"))->examination;
        other = patientOfExamination(*s.exam(), i)->id;
        const int j = fileExamination(*s.exam(), visit("钱进", 1, 0, "", 2026, "未见异常"))->examination;
        qian = patientOfExamination(*s.exam(), j)->id;
    }
    const std::string before = bytesOf(db);
    for (const QStringList& args : {QStringList{"patient", "merge", q(db), q(walkInId), q(other)},
                                    QStringList{"patient", "move", q(db), q(walkInUid), q(qian)}}) {
        auto ask = runUswsctl(args);
        EXPECT_EQ(ask.code, 3);
        EXPECT_NE(ask.err.find("确认请加 --yes"), std::string::npos) << ask.err;
        EXPECT_EQ(bytesOf(db), before);
    }

    auto merged = runUswsctl({"patient", "merge", q(db), q(walkInId), q(other), "--yes"});
    ASSERT_EQ(merged.code, 0) << merged.err;
    EXPECT_EQ(runUswsctl({"patient", "list", q(db), "--name", "孙丽"}).out, walkInId + "\tUSWS\t孙丽\t女\t\t2\n");

    auto moved = runUswsctl({"patient", "move", q(db), q(walkInUid), q(qian), "--yes"});
    ASSERT_EQ(moved.code, 0) << moved.err;
    auto lines = [&](const std::string& id) {
        const std::string out = runUswsctl({"patient", "history", q(db), q(id)}).out;
        return std::count(out.begin(), out.end(), '\n');
    };
    EXPECT_EQ(lines(walkInId), 1);
    EXPECT_EQ(lines(qian), 2);
    EXPECT_NE(runUswsctl({"patient", "history", q(db), q(qian)}).out.find(walkInUid), std::string::npos);
    EXPECT_EQ(runUswsctl({"db", "check", q(db)}).code, 0);
}
