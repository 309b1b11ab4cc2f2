// Modality Performed Procedure Step against a small MPPS server written with DCMTK's DcmSCP
// (tests/dicom/MppsServer.h; no Debian package serves MPPS): the steps wait while the server is away,
// then go in order (N-CREATE before N-SET), carry the order, and end as COMPLETED with the series sent
// or DISCONTINUED with a reason; a step ends once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "dicom/DicomMpps.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "dicom/MppsServer.h"    // tests/dicom
#include "records/ExamDatabase.h"
#include "records/SqlHelpers.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::dicom;

namespace {

class MppsTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        port_ = test::freePort();
    }
    DicomServer server() const {
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = port_;
        s.calledAe = "RIS";
        s.timeoutSeconds = 5;
        return s;
    }
    MppsStep step(const char* accession) const {
        MppsStep s;
        s.uid = newUid();
        s.stepId = "PPS" + std::string(accession);
        s.order.rawName = "阿卜杜热合曼·买买提艾力^吐尔逊江";
        s.order.patientId = "P1003";
        s.order.sexCode = "O";
        s.order.birthDate = "19800230";  // not a date: sent empty
        s.order.accessionNumber = accession;
        s.order.studyInstanceUid = "1.2.826.0.1.3680043.2.9.3";
        s.order.requestedProcedureId = "RP1";
        s.order.scheduledStepId = "SPS1";
        s.order.procedure = "腹部超声";
        s.started = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0));
        s.stationAe = "USWS";
        s.stationName = "US-ROOM-2";
        return s;
    }
    MppsRecords records() { return MppsRecords(store_.exam()->table()); }

    std::string dbPath_;
    records::RecordStore store_;
    int port_ = 0;
};

std::string seqText(const test::MppsServer::Message& m, const DcmTagKey& seq, const DcmTagKey& k) {
    DcmItem* item = nullptr;
    OFString v;
    if (m.data->findAndGetSequenceItem(seq, item, 0).good() && item) item->findAndGetOFString(k, v);
    return v.c_str();
}

}  // namespace

TEST_F(MppsTest, StepsWaitForTheServerThenGoInOrderWithTheOrderAndTheirEnd) {
    const QDateTime t0 = QDateTime::currentDateTime();
    MppsStep done = step("ACC1");
    MppsStep dropped = step("ACC2");
    ASSERT_TRUE(records().start(done, t0));
    ASSERT_TRUE(records().start(dropped, t0));
    // Server away: nothing sent, both wait with the reason.
    std::string error;
    EXPECT_EQ(records().deliver(server(), t0, &error), 0);
    EXPECT_NE(error.find("无法连接"), std::string::npos) << error;
    ASSERT_EQ(records().entries().size(), 2u);
    EXPECT_EQ(records().entries()[0].attempts, 1);

    // Both end before the server returns: still N-CREATE first for each.
    done.ended = t0.addSecs(600);
    done.series = {{"1.2.3.10", "报告图像", {{UID_SecondaryCaptureImageStorage, "1.2.3.10.1"}}},
                   {"1.2.3.20", "超声检查报告单", {{UID_EncapsulatedPDFStorage, "1.2.3.20.1"}}}};
    ASSERT_TRUE(records().finish(done.uid, MppsStatus::Completed, done, 7, t0.addSecs(600)));
    dropped.ended = t0.addSecs(900);
    ASSERT_TRUE(records().finish(dropped.uid, MppsStatus::Discontinued, dropped, 0, t0.addSecs(900)));
    // A step ends once.
    EXPECT_FALSE(records().finish(done.uid, MppsStatus::Discontinued, done, 7, t0.addSecs(901)));

    test::MppsServer ris(port_);
    ASSERT_TRUE(ris.start());
    EXPECT_EQ(records().deliver(server(), t0.addSecs(1000), &error), 2) << error;
    const auto got = ris.messages();
    ASSERT_EQ(got.size(), 4u);
    for (const auto& m : got) EXPECT_EQ(m.answer, 0u) << (m.create ? "N-CREATE " : "N-SET ") << m.uid;
    EXPECT_TRUE(got[0].create);
    EXPECT_EQ(got[0].uid, done.uid);
    EXPECT_FALSE(got[1].create);
    EXPECT_EQ(got[1].uid, done.uid);

    // What the RIS learns at the start: the order, the patient as the worklist said, in progress.
    const auto& created = got[0];
    EXPECT_EQ(created.text(DCM_PerformedProcedureStepStatus), "IN PROGRESS");
    EXPECT_EQ(created.text(DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(created.text(DCM_PatientName), done.order.rawName);
    EXPECT_EQ(created.text(DCM_PatientSex), "O");
    EXPECT_EQ(created.text(DCM_PatientBirthDate), "");
    EXPECT_EQ(created.text(DCM_PerformedStationAETitle), "USWS");
    EXPECT_EQ(created.text(DCM_PerformedProcedureStepStartDate), "20260305");
    EXPECT_EQ(created.text(DCM_Modality), "US");
    EXPECT_EQ(seqText(created, DCM_ScheduledStepAttributesSequence, DCM_AccessionNumber), "ACC1");
    EXPECT_EQ(seqText(created, DCM_ScheduledStepAttributesSequence, DCM_StudyInstanceUID), done.order.studyInstanceUid);
    EXPECT_EQ(seqText(created, DCM_ScheduledStepAttributesSequence, DCM_ScheduledProcedureStepID), "SPS1");

    // Its end: COMPLETED with both series and their instances.
    const auto& completed = got[1];
    EXPECT_EQ(completed.text(DCM_PerformedProcedureStepStatus), "COMPLETED");
    EXPECT_FALSE(completed.text(DCM_PerformedProcedureStepEndTime).empty());
    DcmItem* series = nullptr;
    ASSERT_TRUE(completed.data->findAndGetSequenceItem(DCM_PerformedSeriesSequence, series, 1).good());
    DcmItem* pdf = nullptr;
    ASSERT_TRUE(series->findAndGetSequenceItem(DCM_ReferencedNonImageCompositeSOPInstanceSequence, pdf, 0).good());
    OFString uid;
    pdf->findAndGetOFString(DCM_ReferencedSOPInstanceUID, uid);
    EXPECT_EQ(std::string(uid.c_str()), "1.2.3.20.1");

    // The abandoned one: DISCONTINUED with a coded reason.
    EXPECT_TRUE(got[2].create);
    EXPECT_EQ(got[3].text(DCM_PerformedProcedureStepStatus), "DISCONTINUED");
    EXPECT_EQ(seqText(got[3], DCM_PerformedProcedureStepDiscontinuationReasonCodeSequence, DCM_CodingSchemeDesignator), "DCM");
    EXPECT_TRUE(records().due(t0.addSecs(5000)).empty());
}

// A refusal keeps the step waiting with the RIS's words, and what was already taken is not sent again.
TEST_F(MppsTest, RefusedSetWaitsAndTheCreateIsNotRepeated) {
    test::MppsServer ris(port_);
    ASSERT_TRUE(ris.start());
    const QDateTime t0 = QDateTime::currentDateTime();
    MppsStep s = step("ACC3");
    ASSERT_TRUE(records().start(s, t0));
    EXPECT_EQ(records().deliver(server(), t0), 1);
    // The RIS closes the step on its own (another station said COMPLETED): our N-SET is refused.
    MppsStep other = s;
    ASSERT_TRUE(mppsSet(server(), other, MppsStatus::Completed).ok);
    s.ended = t0.addSecs(60);
    ASSERT_TRUE(records().finish(s.uid, MppsStatus::Discontinued, s, 0, t0.addSecs(60)));
    std::string error;
    EXPECT_EQ(records().deliver(server(), t0.addSecs(60), &error), 0);
    EXPECT_NE(error.find("拒绝"), std::string::npos) << error;
    EXPECT_NE(error.find("0x0110"), std::string::npos) << error;
    const auto e = records().entry(s.uid);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->createSent);
    EXPECT_FALSE(e->finalSent);
    EXPECT_EQ(e->attempts, 1);
    int creates = 0;
    for (const auto& m : ris.messages()) creates += m.create;
    EXPECT_EQ(creates, 1);
}

// The window sends on a worker thread: a step that ends while its N-CREATE is on the way keeps its end.
TEST_F(MppsTest, AnEndArrivingDuringTheCreateIsNotLost) {
    test::MppsServer ris(port_);
    ASSERT_TRUE(ris.start());
    const QDateTime t0 = QDateTime::currentDateTime();
    MppsStep s = step("ACC4");
    ASSERT_TRUE(records().start(s, t0));
    auto due = records().due(t0);
    ASSERT_EQ(due.size(), 1u);
    MppsRecords::Entry inFlight = due[0];
    const NetResult r = MppsRecords::send(server(), inFlight);  // the worker's part
    ASSERT_TRUE(r.ok) << r.message;
    s.ended = t0.addSecs(5);
    ASSERT_TRUE(records().finish(s.uid, MppsStatus::Discontinued, s, 0, t0.addSecs(5)));  // meanwhile, 新建
    ASSERT_TRUE(records().record(inFlight, r, t0.addSecs(6)));
    const auto e = records().entry(s.uid);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->wanted, MppsStatus::Discontinued);
    EXPECT_TRUE(e->createSent);
    EXPECT_EQ(records().deliver(server(), t0.addSecs(6)), 1);
    ASSERT_EQ(ris.messages().size(), 2u);
    EXPECT_EQ(ris.messages()[1].text(DCM_PerformedProcedureStepStatus), "DISCONTINUED");
}

// The table holds only what the RIS still lacks: a step whose start and end it has leaves it (also
// one an older version left behind), a step still in progress or refused stays.
TEST_F(MppsTest, StepsTheRisHasWholeLeaveTheTable) {
    test::MppsServer ris(port_);
    ASSERT_TRUE(ris.start());
    const QDateTime t0 = QDateTime::currentDateTime();
    sqlite3* h = store_.exam()->table().handle();
    ASSERT_TRUE(records().ensureTable());
    // Left by an older version: sent whole, never removed.
    ASSERT_TRUE(records::sql::exec(h, "INSERT INTO records_dicom_mpps (uid, step, wanted, create_sent, final_sent,"
                                      " next_attempt, created_at) VALUES ('1.2.3.99', '{}', 1, 1, 1, '', '')"));
    MppsStep done = step("ACC5");
    MppsStep running = step("ACC6");
    MppsStep refused = step("ACC7");
    for (const MppsStep* s : {&done, &running, &refused}) ASSERT_TRUE(records().start(*s, t0));
    done.ended = t0.addSecs(60);
    ASSERT_TRUE(records().finish(done.uid, MppsStatus::Completed, done, 3, t0.addSecs(60)));
    // The RIS ends this one itself first, so our end is refused and must stay queued.
    ASSERT_EQ(records().deliver(server(), t0.addSecs(60)), 3);
    ASSERT_TRUE(mppsSet(server(), refused, MppsStatus::Completed).ok);
    refused.ended = t0.addSecs(61);
    ASSERT_TRUE(records().finish(refused.uid, MppsStatus::Discontinued, refused, 0, t0.addSecs(61)));
    EXPECT_EQ(records().deliver(server(), t0.addSecs(61)), 0);

    std::vector<std::string> left;
    for (const auto& e : records().entries()) left.push_back(e.uid);
    EXPECT_EQ(left, (std::vector<std::string>{running.uid, refused.uid}));

    // The running step ends; once the RIS has the end, it leaves too.
    running.ended = t0.addSecs(120);
    ASSERT_TRUE(records().finish(running.uid, MppsStatus::Completed, running, 4, t0.addSecs(120)));
    EXPECT_EQ(records().deliver(server(), t0.addSecs(120)), 1);
    ASSERT_EQ(records().entries().size(), 1u);
    EXPECT_EQ(records().entries()[0].uid, refused.uid);
    // Ended and gone: it cannot be ended again.
    EXPECT_FALSE(records().finish(done.uid, MppsStatus::Discontinued, done, 3, t0.addSecs(130)));
}
