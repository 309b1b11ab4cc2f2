// Storage commitment against Orthanc on 127.0.0.1: after a send the PACS is asked to commit, the
// examination waits as "已发送，待确认", and the report Orthanc sends back on its own association to
// the station's listener settles every object, committed or failed with its reason.
#include <QJsonArray>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "records/Filing.h"
#include "dicom/DicomCommit.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "dicom/DicomSettings.h"
#include "records/ExamDatabase.h"
#include "records/SqlHelpers.h"
#include "support/TestSupport.h"
#include "tools/RunTool.h"

using namespace usws;
using namespace usws::dicom;

namespace {

// What the listener received, handed over to the test's thread.
struct Inbox {
    std::mutex m;
    std::vector<CommitReport> reports;
    std::string callingAe, peer;
    CommitListener::Handler handler() {
        return [this](const CommitReport& r, const std::string& ae, const std::string& p) {
            std::lock_guard<std::mutex> l(m);
            reports.push_back(r);
            callingAe = ae;
            peer = p;
        };
    }
    // The next report, waiting up to 30 s for it.
    std::optional<CommitReport> next() {
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> l(m);
                if (!reports.empty()) {
                    CommitReport r = reports.front();
                    reports.erase(reports.begin());
                    return r;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }
};

class CommitTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        listenPort_ = test::freePort();
        orthanc_ = std::make_unique<test::OrthancServer>(QString::fromStdString(path("orthanc")));
        // Orthanc answers a commitment request on a new association to the modality that asked.
        orthanc_->addConfig(QStringLiteral(R"("DicomModalities": {"station": {"AET": "USWS", "Host": "127.0.0.1", "Port": %1}})")
                                .arg(listenPort_));
        ASSERT_TRUE(orthanc_->start());
        std::string error;
        ASSERT_TRUE(listener_.start(listenPort_, "USWS", {}, inbox_.handler(), error)) << error;
    }
    void TearDown() override {
        listener_.stop();
        orthanc_.reset();
        TempDirTest::TearDown();
    }
    records::ExamDatabase& db() { return *store_.exam(); }
    DicomServer pacs() const {
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = orthanc_->dicomPort();
        s.calledAe = "ORTHANC";
        s.commitment = true;
        return s;
    }
    int fileExam(const char* name) {
        records::ExamRecord r;
        r.name = name;
        r.sex = 1;
        r.age = "50";
        r.time = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0));
        r.findings = "胆囊大小正常。";
        return records::fileExamination(db(), r)->examination;
    }

    std::string dbPath_;
    records::RecordStore store_;
    std::unique_ptr<test::OrthancServer> orthanc_;
    int listenPort_ = 0;
    Inbox inbox_;
    CommitListener listener_;
};

}  // namespace

TEST_F(CommitTest, SentExaminationWaitsThenIsArchivedWhenTheReportArrives) {
    const int item = fileExam("归档");
    const QDateTime t0 = QDateTime::currentDateTime();
    const NetResult r = sendExamination(db(), item, pacs(), AppState{}, t0);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_FALSE(r.commitTransaction.empty()) << r.commitError;
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    CommitRecords cr(db().table());
    EXPECT_EQ(commitStateText(cr.status(rowid)), "已发送，待确认");
    EXPECT_EQ(dr.status(rowid).state, SendState::Sent);

    const auto report = inbox_.next();
    ASSERT_TRUE(report) << "no commitment report within 30 s";
    EXPECT_EQ(report->transactionUid, r.commitTransaction);
    EXPECT_EQ(inbox_.callingAe, "ORTHANC");
    ASSERT_EQ(report->committed.size(), 1u);  // the report PDF (no picture on this examination)
    EXPECT_TRUE(report->failed.empty());
    EXPECT_EQ(recordCommitReport(db().table(), *report, inbox_.callingAe, inbox_.peer, t0.addSecs(2)), 1);
    const CommitStatus st = cr.status(rowid);
    EXPECT_EQ(st.state, CommitState::Committed);
    EXPECT_EQ(commitStateText(st), "已归档");
    // The same report again settles nothing more.
    EXPECT_EQ(cr.applyReport(*report, t0.addSecs(3)), 0);

    // The log has the request and the report.
    const auto log = readLog(db().table());
    bool asked = false, answered = false;
    for (const LogEntry& e : log) {
        asked |= e.what.find("请求归档确认") != std::string::npos && e.status == "成功";
        answered |= e.what.find("收到归档确认") != std::string::npos && e.status == "成功";
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answered);
}

// Objects the PACS does not hold come back failed with the reason in words; a report for a
// transaction nobody here asked for changes nothing.
TEST_F(CommitTest, ObjectsThePacsLacksFailWithTheirReason) {
    const int item = fileExam("缺失");
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    const std::string txn = newUid();
    const std::vector<CommitObject> objects{{UID_SecondaryCaptureImageStorage, newUid()},
                                            {UID_EncapsulatedPDFStorage, newUid()}};
    const NetResult asked = requestCommitment(pacs(), txn, objects);
    ASSERT_TRUE(asked.ok) << asked.message;
    CommitRecords cr(db().table());
    ASSERT_TRUE(cr.addRequest(rowid, txn, objects, QDateTime::currentDateTime()));
    const auto report = inbox_.next();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->committed.empty());
    ASSERT_EQ(report->failed.size(), 2u);

    CommitReport stranger = *report;
    stranger.transactionUid = newUid();
    EXPECT_EQ(recordCommitReport(db().table(), stranger, "ORTHANC", "127.0.0.1", QDateTime::currentDateTime()), 0);
    EXPECT_EQ(cr.status(rowid).state, CommitState::Pending);

    EXPECT_EQ(recordCommitReport(db().table(), *report, "ORTHANC", "127.0.0.1", QDateTime::currentDateTime()), 2);
    const CommitStatus st = cr.status(rowid);
    EXPECT_EQ(st.state, CommitState::Failed);
    EXPECT_EQ(st.failed, 2);
    EXPECT_NE(commitStateText(st).find("PACS 没有这个对象"), std::string::npos) << commitStateText(st);
    for (const auto& row : cr.rows(rowid)) EXPECT_EQ(row.state, "失败");
}

// A PACS without commitment: the send still counts, and the examination says the request failed
// instead of waiting for ever.
TEST(DicomCommitment, PacsWithoutCommitmentSaysSo) {
    QTemporaryDir dir;
    test::StoreServer pacs(dir.path() + "/storescp", {"EncapsulatedPDFStorage"});
    ASSERT_TRUE(pacs.start());
    const std::string dbPath = (dir.path() + "/检查.edb").toStdString();
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    records::RecordStore store;
    ASSERT_TRUE(store.openExam(dbPath));
    records::ExamRecord r;
    r.name = "无确认";
    r.time = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0));
    r.findings = "正常。";
    const int item = records::fileExamination(*store.exam(), r)->examination;
    DicomServer s;
    s.host = "127.0.0.1";
    s.port = pacs.port();
    s.commitment = true;
    const NetResult sent = sendExamination(*store.exam(), item, s, AppState{}, QDateTime::currentDateTime());
    ASSERT_TRUE(sent.ok) << sent.message;
    EXPECT_NE(sent.commitError.find("不支持归档确认"), std::string::npos) << sent.commitError;
    DicomRecords dr(store.exam()->table());
    CommitRecords cr(store.exam()->table());
    const CommitStatus st = cr.status(dr.rowidOf(item));
    EXPECT_EQ(st.state, CommitState::Failed);
    EXPECT_NE(commitStateText(st).find("不支持归档确认"), std::string::npos) << commitStateText(st);
}

// From cron: deliver the outbox, wait on set.dll's port for the reports, and list what is left.
TEST_F(CommitTest, CommandLineDeliversWaitsForTheReportAndListsUnsettledObjects) {
    listener_.stop();  // the command listens on that port itself
    const std::string setDll = path("set.dll");
    DicomSettings set;
    set.pacsHost = "127.0.0.1";
    set.pacsPort = orthanc_->dicomPort();
    set.pacsAe = "ORTHANC";
    set.commitment = true;
    set.commitPort = listenPort_;
    ASSERT_TRUE(writeDicomSettings(setDll, set));
    const int item = fileExam("定时");
    const int lacking = fileExam("缺失");
    DicomRecords dr(db().table());
    ASSERT_TRUE(dr.markFailed(dr.rowidOf(item), QDateTime::currentDateTime().addSecs(-3600), "无法连接 PACS"));
    // Another examination waits for an object the PACS never got.
    CommitRecords cr(db().table());
    const std::string missing = newUid();
    ASSERT_TRUE(cr.addRequest(dr.rowidOf(lacking), newUid(), {{UID_EncapsulatedPDFStorage, missing}},
                              QDateTime::currentDateTime()));
    const std::string lackingName = db().row(lacking, true)->itemName;  // as the record tree names it
    store_.closeAll();
    const QString dbArg = QString::fromStdString(dbPath_);
    const QString settings = QString::fromStdString(setDll);

    auto out = test::runUswsctl({"dicom", "outbox", dbArg, "--send", "--wait", "8", "--settings", settings});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("已发送 1 个检查"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("收到归档确认 1 个对象，仍在等待 1 个"), std::string::npos) << out.out;

    out = test::runUswsctl({"dicom", "outbox", dbArg});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("待发送队列为空"), std::string::npos) << out.out;
    // Only the object nobody answered for is listed, waiting.
    EXPECT_NE(out.out.find(std::to_string(lacking) + "\t" + lackingName + "\t报告单 PDF " + missing), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("\t待确认\t"), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("定时"), std::string::npos) << out.out;

    out = test::runUswsctl({"dicom", "outbox", dbArg, "--send", "--wait", "0", "--settings", settings});
    EXPECT_EQ(out.code, 2);
}

// The window records a send's outcome on its own thread while the listener may already have the
// report: a report that comes before its request is applied when the request is written.
TEST(DicomCommitment, ReportBeforeItsRequestIsNotLost) {
    QTemporaryDir dir;
    const std::string dbPath = (dir.path() + "/检查.edb").toStdString();
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    records::RecordStore store;
    ASSERT_TRUE(store.openExam(dbPath));
    records::ExamRecord r;
    r.name = "抢先";
    r.time = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0));
    const int item = records::fileExamination(*store.exam(), r)->examination;
    DicomRecords dr(store.exam()->table());
    const long long rowid = dr.rowidOf(item);
    CommitRecords cr(store.exam()->table());
    const std::string txn = newUid();
    const std::vector<CommitObject> objects{{UID_SecondaryCaptureImageStorage, newUid()}, {UID_EncapsulatedPDFStorage, newUid()}};
    CommitReport report;
    report.transactionUid = txn;
    report.committed = {objects[0]};
    report.failed = {{objects[1], 0x0110}};
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(recordCommitReport(store.exam()->table(), report, "PACS", "127.0.0.1", now), 0);
    ASSERT_TRUE(cr.addRequest(rowid, txn, objects, now.addSecs(1)));
    const CommitStatus st = cr.status(rowid);
    EXPECT_EQ(st.committed, 1);
    EXPECT_EQ(st.failed, 1);
    EXPECT_NE(commitStateText(st).find("PACS 处理失败"), std::string::npos) << commitStateText(st);
}

// Reports of transactions this station never asked for are kept a day for their request, then go,
// even when no request of this station comes to clear them.
TEST(DicomCommitment, UnaskedReportsLeaveAfterADay) {
    QTemporaryDir dir;
    const std::string dbPath = (dir.path() + "/检查.edb").toStdString();
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    records::RecordStore store;
    ASSERT_TRUE(store.openExam(dbPath));
    records::Table& t = store.exam()->table();
    const QDateTime t0 = QDateTime::currentDateTime();
    struct Step {
        int hoursLater;
        long long kept;  // unasked reports still held afterwards
    };
    for (const Step& s : {Step{0, 1}, Step{12, 2}, Step{25, 2}, Step{50, 1}}) {
        CommitReport stranger;
        stranger.transactionUid = newUid();
        stranger.committed = {{UID_EncapsulatedPDFStorage, newUid()}};
        EXPECT_EQ(recordCommitReport(t, stranger, "PACS", "127.0.0.1", t0.addSecs(s.hoursLater * 3600)), 0);
        EXPECT_EQ(records::sql::scalar(t.handle(), "SELECT count(*) FROM records_dicom_commit_early", -1), s.kept)
            << s.hoursLater << " h";
    }
}
