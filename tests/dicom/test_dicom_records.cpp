// The examination's DICOM identity and send state in the side tables of its database.
#include <gtest/gtest.h>

#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "dicom/DicomLog.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "records/Filing.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::dicom;

namespace {

// Each test gets a new examination database in its own temporary directory, created and then
// opened through store_.
class DicomRecordsTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The file must be created before openExam can open it, and a failure at either step stops
        // the test in SetUp.
        ASSERT_TRUE(records::RecordEngine::create(path("检查.edb")));
        ASSERT_TRUE(store_.openExam(path("检查.edb")));
    }
    // db() dereferences store_.exam() without a check, so it is usable only between a successful
    // openExam and closeAll.
    records::ExamDatabase& db() { return *store_.exam(); }
    // Files one examination at 09:00 on the given day of March 2026 with sex 2. It returns the
    // examination number from fileExamination's result, which is dereferenced without a check.
    int file(const std::string& name, int day) {
        records::ExamRecord r;
        r.name = name;
        r.sex = 2;
        r.time = QDateTime(QDate(2026, 3, day), QTime(9, 0));
        return records::fileExamination(db(), r)->examination;
    }
    records::RecordStore store_;
};

}  // namespace

// The loop draws 200 UIDs. Each must be at most 64 characters, begin with "2.25.", hold only
// digits and dots, and not start its numeric component with 0.
TEST(DicomUid, NewUidsAreValidAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = newUid();
        EXPECT_LE(u.size(), 64u);
        EXPECT_EQ(u.rfind("2.25.", 0), 0u);
        // u[5] is the first character after the five-character "2.25." prefix.
        EXPECT_NE(u[5], '0');  // no leading zero in a component
        EXPECT_EQ(u.find_first_not_of("0123456789.", 0), std::string::npos);
        seen.insert(u);
    }
    // A repeated UID would leave fewer than 200 entries in the set.
    EXPECT_EQ(seen.size(), 200u);
}

// The backoff is 30 s for attempt 1 and doubles each time: 30, 60, 120. Attempt 10 would be 30·2^9
// = 15360, so it is capped at 3600. The cap also holds for a very large attempt count.
TEST(DicomUid, BackoffDoublesUpToAnHour) {
    EXPECT_EQ(backoffSeconds(1), 30);
    EXPECT_EQ(backoffSeconds(2), 60);
    EXPECT_EQ(backoffSeconds(3), 120);
    EXPECT_EQ(backoffSeconds(10), 3600);
    EXPECT_EQ(backoffSeconds(1000), 3600);
}

// identityFor makes an identity on its first call. Two examinations get different study UIDs.
// After the database is closed and reopened, a new DicomRecords reads back the same study, image
// and PDF UIDs, so they are stored rather than derived again.
TEST_F(DicomRecordsTest, IdentityIsMadeOnceAndKeptAcrossReopening) {
    const int a = file("张三", 5), b = file("李四", 6);
    DicomRecords dr(db().table());
    const auto first = dr.identityFor(dr.rowidOf(a));
    ASSERT_TRUE(first && first->complete());
    const auto other = dr.identityFor(dr.rowidOf(b));
    ASSERT_TRUE(other);
    EXPECT_NE(first->studyUid, other->studyUid);
    // Closing everything and reopening means the identity can only come back from the database
    // file.
    store_.closeAll();
    ASSERT_TRUE(store_.openExam(path("检查.edb")));
    DicomRecords again(db().table());
    const auto second = again.identityFor(again.rowidOf(a));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->studyUid, first->studyUid);
    EXPECT_EQ(second->imageUid, first->imageUid);
    EXPECT_EQ(second->pdfUid, first->pdfUid);
}

TEST_F(DicomRecordsTest, WorklistIdentityIsKeptAndCompleted) {
    const int a = file("王小明", 5);
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(a);
    // The fields are given in order: study UID, accession number, patient ID, birth date in DICOM
    // form, and an empty fifth member.
    ASSERT_TRUE(dr.setWorklistIdentity(rowid, {"1.2.3.4.5", "ACC001", "P1001", "19800305", {}}));
    // The worklist's study UID, accession and patient ID survive. complete() then holds, so
    // identityFor filled in the UIDs the worklist did not give.
    const auto id = dr.identityFor(rowid);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->studyUid, "1.2.3.4.5");
    EXPECT_EQ(id->accessionNumber, "ACC001");
    EXPECT_EQ(id->patientId, "P1001");
    EXPECT_TRUE(id->complete());
    std::string err;
    // prepareSend reads the same identity, so the job carries the worklist's patient ID.
    const auto job = prepareSend(db(), a, err);
    ASSERT_TRUE(job) << err;
    EXPECT_EQ(patientIdOf(*job), "P1001");
}

TEST_F(DicomRecordsTest, OutboxBacksOffAndForgetsDeletedExaminations) {
    const int a = file("张三", 5);
    file("李四", 6);
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(a);
    const QDateTime t0(QDate(2026, 3, 5), QTime(10, 0));
    EXPECT_EQ(dr.status(rowid).state, SendState::NotSent);
    ASSERT_TRUE(dr.enqueue(rowid, t0));
    EXPECT_EQ(dr.status(rowid).state, SendState::Waiting);
    // A newly queued entry is due at the very time it was queued.
    EXPECT_EQ(dr.due(t0), std::vector<long long>{rowid});
    // Two failures at t0 leave attempts at 2 and the state Retrying. The status keeps the last
    // error text.
    ASSERT_TRUE(dr.markFailed(rowid, t0, "无法连接"));
    ASSERT_TRUE(dr.markFailed(rowid, t0, "无法连接"));
    const SendStatus s = dr.status(rowid);
    EXPECT_EQ(s.state, SendState::Retrying);
    EXPECT_EQ(s.attempts, 2);
    EXPECT_EQ(s.lastError, "无法连接");
    EXPECT_EQ(sendStateText(s), "发送失败（重试中）");
    // The backoff for attempt 2 is 60 s, so the entry is not due 59 s after t0 and is due again at
    // 60 s.
    EXPECT_TRUE(dr.due(t0.addSecs(59)).empty());
    EXPECT_EQ(dr.due(t0.addSecs(60)).size(), 1u);
    ASSERT_TRUE(dr.identityFor(rowid));
    // Deleting the examination's month removes its identity and outbox entry with it.
    ASSERT_TRUE(db().deleteSubtree(1));
    // The identity existed just before this, so its absence afterwards comes from the deletion.
    EXPECT_EQ(dr.outboxSize(), 0);
    EXPECT_FALSE(dr.identity(rowid));
}

// A success after a failure ends in Sent, with sentAt being the time passed to markSent, and
// leaves the outbox empty.
TEST_F(DicomRecordsTest, SentStateAfterSuccess) {
    const int a = file("张三", 5);
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(a);
    ASSERT_TRUE(dr.identityFor(rowid));
    const QDateTime t0(QDate(2026, 3, 5), QTime(10, 0));
    // The result of markFailed is not checked. The call only puts the examination into the outbox
    // before the success.
    dr.markFailed(rowid, t0, "x");
    ASSERT_TRUE(dr.markSent(rowid, t0.addSecs(40)));
    const SendStatus s = dr.status(rowid);
    EXPECT_EQ(s.state, SendState::Sent);
    EXPECT_EQ(s.sentAt, t0.addSecs(40));
    EXPECT_EQ(dr.outboxSize(), 0);
}

// Item 0 is a folder, which prepareSend refuses with a message naming 文件夹. Item 99 does not exist
// and is also refused; its message is not checked.
TEST_F(DicomRecordsTest, FoldersAreNotSent) {
    file("张三", 5);
    std::string err;
    EXPECT_FALSE(prepareSend(db(), 0, err));
    EXPECT_NE(err.find("文件夹"), std::string::npos);
    EXPECT_FALSE(prepareSend(db(), 99, err));
}

// A backslash separates values in DICOM. The typed backslash must come out as "张/三" in both the
// picture and the PDF object, with a value multiplicity of 1.
TEST_F(DicomRecordsTest, TypedBackslashDoesNotSplitAValue) {
    const int a = file("张\\三", 5);
    std::string err;
    const auto job = prepareSend(db(), a, err);
    ASSERT_TRUE(job) << err;
    // An 8x6 grey image and a short PDF byte string are enough for buildObjects to make its two
    // objects.
    QImage still(8, 6, QImage::Format_RGB32);
    still.fill(Qt::gray);
    const auto objects = buildObjects(*job, still, "%PDF-1.4 x");
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& o : objects) {
        OFString name;
        ASSERT_TRUE(o.dataset->findAndGetOFStringArray(DCM_PatientName, name).good());
        EXPECT_EQ(std::string(name.c_str()), "张/三");
        DcmElement* e = nullptr;
        ASSERT_TRUE(o.dataset->findAndGetElement(DCM_PatientName, e).good());
        EXPECT_EQ(e->getVM(), 1u);
    }
}

// With the newest entry at `now`, the entry 91 days older is dropped and the one 89 days older is
// kept. readLog returns the newest first.
TEST_F(DicomRecordsTest, AssociationLogKeepsNinetyDaysNewestFirst) {
    DicomServer pacs;
    pacs.host = "10.0.0.9";
    pacs.port = 11112;
    pacs.calledAe = "PACS";
    const QDateTime now(QDate(2026, 6, 1), QTime(8, 0));
    NetResult ok;
    ok.ok = true;
    NetResult refused;
    refused.refused = true;
    refused.message = "PACS 不接收报告单 PDF";
    ASSERT_TRUE(appendLog(db().table(), logEntry(pacs, "old", ok, now.addDays(-91))));
    ASSERT_TRUE(appendLog(db().table(), logEntry(pacs, "kept", ok, now.addDays(-89))));
    ASSERT_TRUE(appendLog(db().table(), logEntry(pacs, "new", refused, now)));
    const auto log = readLog(db().table());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].what, "new");
    // An ok result reads 成功, a refused one reads 拒绝, and the refusal's message becomes the error
    // text.
    EXPECT_EQ(log[0].status, "拒绝");
    EXPECT_EQ(log[0].error, "PACS 不接收报告单 PDF");
    EXPECT_EQ(log[0].peer, "10.0.0.9:11112");
    // The calling AE is USWS although `pacs` never sets one.
    EXPECT_EQ(log[0].callingAe, "USWS");
    EXPECT_EQ(log[0].calledAe, "PACS");
    EXPECT_EQ(log[1].what, "kept");
    EXPECT_EQ(log[1].status, "成功");
}
