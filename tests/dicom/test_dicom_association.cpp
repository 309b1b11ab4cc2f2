// What travels on the station's own associations, against a small PACS written with DCMTK's DcmSCP
// (tests/dicom/CommitServer.h) on 127.0.0.1: a storage commitment report the PACS sends back on the
// association of the request itself settles the examination, and every association request names
// this program, not the toolkit.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>

#include "dicom/CommitServer.h"  // tests/dicom
#include "dicom/DicomCommit.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "dicom/DicomSettings.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "support/TestSupport.h"
#include "tools/RunTool.h"

using namespace usws;
using namespace usws::dicom;

namespace {

class AssociationTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        port_ = test::freePort();
    }
    records::ExamDatabase& db() { return *store_.exam(); }
    DicomServer pacs() const {
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = port_;
        s.calledAe = "PACS";
        s.timeoutSeconds = 10;
        s.commitment = true;
        return s;
    }
    int fileExam(const char* name) {
        records::ExamRecord r;
        r.name = name;
        r.sex = 1;
        r.age = "50";
        r.time = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0));
        r.findings = "肝脏大小形态正常。";
        return records::fileExamination(db(), r)->examination;
    }

    // Reports noted in the association log as received from the PACS.
    int reportsLogged() {
        int n = 0;
        for (const LogEntry& e : readLog(db().table()))
            n += e.what.find("收到归档确认") != std::string::npos && e.callingAe == "PACS";
        return n;
    }

    std::string dbPath_;
    records::RecordStore store_;
    int port_ = 0;
};

}  // namespace

// The report on the request's own association is answered and applied at once; a PACS that keeps
// quiet leaves the examination waiting for a report on the listener, and a report that names no
// transaction is refused and changes nothing.
TEST_F(AssociationTest, CommitmentReportOnTheSameAssociationSettlesTheExamination) {
    struct Case {
        const char* name;
        test::CommitServer::Report mode;
        bool failPdf;
        std::string state;                 // what the 记录 page says afterwards
        std::vector<unsigned> answers;     // the station's answers to the reports sent to it
        bool logged;                       // the log has the report
    };
    const std::vector<Case> cases{
        {"全部归档", test::CommitServer::Report::SameAssociation, false, "已归档", {0u}, true},
        {"归档失败", test::CommitServer::Report::SameAssociation, true, "归档失败：PACS 没有这个对象", {0u}, true},
        {"不回报", test::CommitServer::Report::Never, false, "已发送，待确认", {}, false},
        {"乱回报", test::CommitServer::Report::Garbage, false, "已发送，待确认", {0x0110u}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CommitServer server(port_, c.mode);
        if (c.failPdf) server.failClasses({UID_EncapsulatedPDFStorage});
        ASSERT_TRUE(server.start());
        const int item = fileExam(c.name);
        const QDateTime now = QDateTime::currentDateTime();
        const int reportsBefore = reportsLogged();
        const NetResult r = sendExamination(db(), item, pacs(), AppState{}, now);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_FALSE(r.commitTransaction.empty()) << r.commitError;
        server.stop();
        EXPECT_EQ(server.reportAnswers(), c.answers);
        DicomRecords dr(db().table());
        const long long rowid = dr.rowidOf(item);
        EXPECT_EQ(dr.status(rowid).state, SendState::Sent);
        CommitRecords cr(db().table());
        EXPECT_EQ(commitStateText(cr.status(rowid)), c.state);
        EXPECT_EQ(reportsLogged(), reportsBefore + (c.logged ? 1 : 0));
        // Applied once: the listener receiving the same report again settles nothing more.
        if (c.logged) {
            CommitReport again;
            again.transactionUid = r.commitTransaction;
            again.committed = r.commitObjects;
            EXPECT_EQ(cr.applyReport(again, now.addSecs(5)), 0);
        }
    }
}

// From cron with --wait: reports that came on the request's own association are counted as received,
// not only those the command's listener took.
TEST_F(AssociationTest, CommandLineCountsReportsFromTheSameAssociation) {
    test::CommitServer server(port_, test::CommitServer::Report::SameAssociation);
    ASSERT_TRUE(server.start());
    const std::string setDll = path("set.dll");
    DicomSettings set;
    set.pacsHost = "127.0.0.1";
    set.pacsPort = port_;
    set.pacsAe = "PACS";
    set.commitment = true;
    set.commitPort = test::freePort();
    ASSERT_TRUE(writeDicomSettings(setDll, set));
    const int item = fileExam("同一连接");
    DicomRecords dr(db().table());
    ASSERT_TRUE(dr.markFailed(dr.rowidOf(item), QDateTime::currentDateTime().addSecs(-3600), "无法连接 PACS"));
    store_.closeAll();
    const auto out = test::runUswsctl({"dicom", "outbox", QString::fromStdString(dbPath_), "--send", "--wait", "5",
                                       "--settings", QString::fromStdString(setDll)});
    server.stop();
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("已发送 1 个检查"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("仍在等待 0 个"), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("收到归档确认 0 个"), std::string::npos) << out.out;
}

// Every kind of association (verification, storage, commitment) announces this program's
// Implementation Class UID and Version Name, the ones its files' meta information carries.
TEST_F(AssociationTest, AssociationsAnnounceThisProgram) {
    test::CommitServer server(port_);
    ASSERT_TRUE(server.start());
    DicomServer s = pacs();
    const NetResult echoed = echo(s);
    ASSERT_TRUE(echoed.ok) << echoed.message;
    const NetResult sent = sendExamination(db(), fileExam("标识"), s, AppState{}, QDateTime::currentDateTime());
    ASSERT_TRUE(sent.ok) << sent.message;
    server.stop();
    const auto seen = server.identities();
    ASSERT_EQ(seen.size(), 3u);  // echo, store, commitment
    for (const auto& id : seen) {
        EXPECT_EQ(id.implementationClassUid, kImplementationClassUid);
        EXPECT_EQ(id.implementationVersion, kImplementationVersion);
    }
}

// The commitment listener's acceptance names this program too: read from the acceptance by a peer
// built on the toolkit's plain association calls.
TEST_F(AssociationTest, CommitmentListenerAnswersAsThisProgram) {
    CommitListener listener;
    std::string error;
    ASSERT_TRUE(listener.start(port_, "USWS", {}, nullptr, error)) << error;
    T_ASC_Network* net = nullptr;
    ASSERT_TRUE(ASC_initializeNetwork(NET_REQUESTOR, 0, 10, &net).good());
    T_ASC_Parameters* params = nullptr;
    ASSERT_TRUE(ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU).good());
    ASC_setAPTitles(params, "PACS", "USWS", nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    ASC_setPresentationAddresses(params, "localhost", address.c_str());
    const char* ts[] = {UID_LittleEndianImplicitTransferSyntax};
    ASSERT_TRUE(ASC_addPresentationContext(params, 1, UID_VerificationSOPClass, ts, 1).good());
    T_ASC_Association* assoc = nullptr;
    const OFCondition c = ASC_requestAssociation(net, params, &assoc);
    ASSERT_TRUE(c.good()) << c.text();
    EXPECT_STREQ(assoc->params->theirImplementationClassUID, kImplementationClassUid);
    EXPECT_STREQ(assoc->params->theirImplementationVersionName, kImplementationVersion);
    ASC_releaseAssociation(assoc);
    ASC_destroyAssociation(&assoc);
    ASC_dropNetwork(&net);
    listener.stop();
}
