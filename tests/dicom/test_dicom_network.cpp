// Against real servers on 127.0.0.1: echo, the worklist from wlmscpfs with Chinese names in UTF-8
// and GB18030, and sending filed examinations to Orthanc (found through its REST interface).
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "common/Text.h"
#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomText.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "support/TestSupport.h"
#include "tools/RunTool.h"

using namespace usws;
using namespace usws::dicom;

namespace {

// Filled by position in the worklist fixture, so the order of these fields is the order of each
// braced list there: charset, name, sex, birth date, patient ID, admission ID, accession, study
// UID, department, referrer, date, then an optional time. nameBytes, department and referrer hold
// bytes already encoded in the charset, which is why the GB18030 entry passes them through
// toGb18030.
struct WlItem {
    std::string charset, nameBytes, sex, birth, patientId, admissionId, accession, studyUid, department, referrer;
    QDate date;
    // The defaults match what the station asks for (station USWS, modality US), so an entry drops
    // out of the query only when a test overrides one of them or the date. Entries that leave the
    // time out are scheduled at 09:30.
    std::string time = "0930", station = "USWS", modality = "US";
};

// Writes one scheduled step as a DICOM file in the worklist server's folder, where wlmscpfs picks
// it up. It returns false only if saving fails; the status of each insert is not checked.
bool writeWorklistFile(const QString& path, const WlItem& w) {
    DcmFileFormat ff;
    DcmDataset* d = ff.getDataset();
    auto put = [](DcmItem* i, const DcmTagKey& k, const std::string& v) { i->putAndInsertString(k, v.c_str()); };
    // An empty charset leaves the Specific Character Set tag out entirely instead of writing it
    // empty.
    if (!w.charset.empty()) put(d, DCM_SpecificCharacterSet, w.charset);
    put(d, DCM_PatientName, w.nameBytes);
    put(d, DCM_PatientID, w.patientId);
    put(d, DCM_PatientBirthDate, w.birth);
    put(d, DCM_PatientSex, w.sex);
    put(d, DCM_AdmissionID, w.admissionId);
    put(d, DCM_AccessionNumber, w.accession);
    put(d, DCM_StudyInstanceUID, w.studyUid);
    put(d, DCM_RequestingService, w.department);
    put(d, DCM_ReferringPhysicianName, w.referrer);
    // The procedure and step IDs come from the accession number. For example, ACC001 gives
    // RPACC001 here and SPSACC001 in the step item.
    put(d, DCM_RequestedProcedureID, "RP" + w.accession);
    put(d, DCM_RequestedProcedureDescription, "US");
    DcmItem* sps = nullptr;
    // Index 0 creates the first item of the scheduled step sequence if there is none yet. The
    // station, date, time and modality the query matches on are written into that item.
    d->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, sps, 0);
    put(sps, DCM_ScheduledStationAETitle, w.station);
    put(sps, DCM_ScheduledProcedureStepStartDate, w.date.toString("yyyyMMdd").toStdString());
    put(sps, DCM_ScheduledProcedureStepStartTime, w.time);
    put(sps, DCM_Modality, w.modality);
    put(sps, DCM_ScheduledPerformingPhysicianName, "");
    put(sps, DCM_ScheduledProcedureStepDescription, "US");
    put(sps, DCM_ScheduledProcedureStepID, "SPS" + w.accession);
    // Saved as a DICOM file with explicit VR little endian.
    return ff.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit).good();
}

// Builds a black w×h JPEG (quality 75) with a white rectangle whose corner is at (10,10) and whose
// size is w/2 by h/2. At 640×480 the rectangle covers x 10–329 and y 10–249, which the preview
// checks rely on.
std::string jpeg(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.fillRect(10, 10, w / 2, h / 2, Qt::white);
    // The painter is ended before the image is saved, so the rectangle is in the pixels that get
    // encoded.
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 75);
    return b.toStdString();
}

// Each test gets a fresh examination database and its own Orthanc instance under the temporary
// directory. Orthanc is only constructed here; each test starts it itself, so one test can send
// before the PACS is up.
class PacsTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        orthanc_ = std::make_unique<test::OrthancServer>(QString::fromStdString(path("orthanc")));
    }
    // Orthanc is destroyed before the base class tears down the temporary directory that holds its
    // storage.
    void TearDown() override {
        orthanc_.reset();
        TempDirTest::TearDown();
    }
    records::ExamDatabase& db() { return *store_.exam(); }
    // Each call files a new examination with the same details and returns its index. The checks on
    // the PACS side trace back to these values: sex 2 arrives as F, age 45 with unit 0 as 045Y,
    // and address kind 1 with ZY2026001 as the patient ID.
    int fileExam() {
        records::ExamRecord r;
        r.name = "张三";
        r.sex = 2;
        r.age = "45";
        r.ageUnit = 0;
        r.addressKind = 1;
        r.address = "ZY2026001";
        r.department = "内科";
        r.referrer = "李医生";
        r.examiner = "王医生";
        r.findings = "肝脏大小形态正常。";
        r.impression = "肝脏未见明显异常";
        r.time = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0));
        r.picture = jpeg(640, 480);
        return records::fileExamination(db(), r)->examination;
    }
    // No calling AE is set, so the send uses the default calling title.
    DicomServer pacs() const {
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = orthanc_->dicomPort();
        s.calledAe = "ORTHANC";
        return s;
    }
    // Runs a GET on an Orthanc REST path such as /studies, which answers with an array of IDs.
    QJsonArray list(const QString& what) { return orthanc_->json(what).array(); }

    std::string dbPath_;
    records::RecordStore store_;
    std::unique_ptr<test::OrthancServer> orthanc_;
    // A default AppState, passed to every send and delivery in these tests.
    AppState state_;
};

}  // namespace

TEST_F(PacsTest, EchoAnswersAndFailuresSayWhy) {
    ASSERT_TRUE(orthanc_->start());
    NetResult r = echo(pacs());
    EXPECT_TRUE(r.ok) << r.message;
    // A successful echo carries an empty message.
    EXPECT_EQ(r.message, "");

    // Nobody listening: refused at once, reported as unreachable.
    DicomServer closed = pacs();
    // Nothing listens on a free port, so the connection is refused at once. That case is flagged
    // as unreachable.
    closed.port = test::freePort();
    r = echo(closed);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unreachable);
    EXPECT_NE(r.message.find("无法连接"), std::string::npos) << r.message;

    // A server that accepts the connection and never speaks: given up after the timeout.
    QTcpServer silent;
    // Port 0 lets the system pick the port. The TCP connection is accepted, but no DICOM reply
    // ever comes.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    DicomServer mute = pacs();
    mute.port = silent.serverPort();
    // A short timeout keeps the test quick. Giving up on a silent peer is also reported as
    // unreachable.
    mute.timeoutSeconds = 2;
    r = echo(mute);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unreachable);

    // The command line: exit 0 and a Chinese line; non-zero with the reason.
    auto out = test::runUswsctl({"dicom", "echo", "127.0.0.1", QString::number(orthanc_->dicomPort()), "--called", "ORTHANC"});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("已应答"), std::string::npos);
    out = test::runUswsctl({"dicom", "echo", "127.0.0.1", QString::number(closed.port)});
    EXPECT_NE(out.code, 0);
    EXPECT_NE(out.err.find("无法连接"), std::string::npos) << out.err;
    // 70000 is above the largest TCP port (65535). It is rejected as a usage error (exit 2) with a
    // message about the port, before any network use.
    out = test::runUswsctl({"dicom", "echo", "127.0.0.1", "70000"});
    EXPECT_EQ(out.code, 2);
    EXPECT_NE(out.err.find("端口"), std::string::npos);
}

TEST_F(PacsTest, FiledExaminationArrivesWithItsTagsPictureAndReport) {
    ASSERT_TRUE(orthanc_->start());
    const int item = fileExam();
    ASSERT_GE(item, 0);
    const NetResult r = sendExamination(db(), item, pacs(), state_, QDateTime::currentDateTime());
    ASSERT_TRUE(r.ok) << r.message;
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    // The identity holds the study, picture and PDF UIDs the send used. The checks below compare
    // them with what Orthanc stored.
    const StudyIdentity id = *dr.identity(rowid);
    EXPECT_EQ(dr.status(rowid).state, SendState::Sent);

    const QJsonArray studies = list("/studies");
    ASSERT_EQ(studies.size(), 1);
    const QJsonObject study = orthanc_->json("/studies/" + studies[0].toString()).object();
    EXPECT_EQ(study["MainDicomTags"].toObject()["StudyInstanceUID"].toString().toStdString(), id.studyUid);
    EXPECT_EQ(study["MainDicomTags"].toObject()["StudyDate"].toString(), "20260305");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientName"].toString(), QStringLiteral("张三"));
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientID"].toString(), "ZY2026001");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientSex"].toString(), "F");

    const QJsonArray instances = list("/instances");
    // Two instances: the picture and the report PDF.
    ASSERT_EQ(instances.size(), 2);
    bool sawImage = false, sawPdf = false;
    for (const auto& v : instances) {
        const QString inst = v.toString();
        const QJsonObject tags = orthanc_->json("/instances/" + inst + "/simplified-tags").object();
        // Every instance declares ISO_IR 192 (UTF-8), so the Chinese names come back unchanged
        // through the REST interface.
        EXPECT_EQ(tags["SpecificCharacterSet"].toString(), "ISO_IR 192");
        EXPECT_EQ(tags["ReferringPhysicianName"].toString(), QStringLiteral("李医生"));
        EXPECT_EQ(tags["PatientAge"].toString(), "045Y");
        // The image branch is the one whose SOP Instance UID matches id.imageUid. The other branch
        // matches id.pdfUid.
        if (tags["SOPClassUID"].toString() == "1.2.840.10008.5.1.4.1.1.7") {
            sawImage = true;
            EXPECT_EQ(tags["SOPInstanceUID"].toString().toStdString(), id.imageUid);
            EXPECT_EQ(tags["Modality"].toString(), "US");
            EXPECT_EQ(tags["Rows"].toString(), "480");
            EXPECT_EQ(tags["Columns"].toString(), "640");
            // The pixels decode: Orthanc renders a preview of them.
            int status = 0;
            // A rendered preview at the original 640×480 shows that the stored pixel data decodes,
            // not just that the tags arrived.
            const QByteArray png = orthanc_->get("/instances/" + inst + "/preview", &status);
            EXPECT_EQ(status, 200);
            const QImage preview = QImage::fromData(png);
            EXPECT_EQ(preview.size(), QSize(640, 480));
            // (20,20) lies inside the white rectangle drawn by jpeg() and (600,400) outside it.
            // The thresholds 200 and 50 leave room for JPEG artefacts.
            EXPECT_GT(qGray(preview.pixel(20, 20)), 200);    // the white block
            EXPECT_LT(qGray(preview.pixel(600, 400)), 50);   // the black ground
        } else if (tags["SOPClassUID"].toString() == "1.2.840.10008.5.1.4.1.1.104.1") {
            sawPdf = true;
            EXPECT_EQ(tags["SOPInstanceUID"].toString().toStdString(), id.pdfUid);
            EXPECT_EQ(tags["MIMETypeOfEncapsulatedDocument"].toString(), "application/pdf");
            // The raw value of that attribute is fetched and must begin with %PDF. It is written
            // to disk so pdftotext can read it below.
            const QByteArray pdf = orthanc_->get("/instances/" + inst + "/content/0042-0011");
            EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.left(16).toStdString();
            test::writeFile(path("report.pdf"), pdf.toStdString());
        }
    }
    EXPECT_TRUE(sawImage);
    EXPECT_TRUE(sawPdf);

    // The report is the examination's: the PDF holds its name and department.
    QProcess p;
    // With "-" as its output, pdftotext prints the text on stdout. The test allows it up to 30
    // seconds.
    p.start("pdftotext", {QString::fromStdString(path("report.pdf")), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("张三"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("内科"))) << text.toStdString();

    // A resend (here from the command line) replaces: still one study of two instances.
    store_.closeAll();
    const auto out = test::runUswsctl({"dicom", "send", QString::fromStdString(dbPath_), QString::number(item),
                                       "127.0.0.1", QString::number(orthanc_->dicomPort()), "--called", "ORTHANC"});
    EXPECT_EQ(out.code, 0) << out.err;
    // The counts stay at one study and two instances, which shows the resend reuses the same study
    // and instance UIDs instead of adding new ones.
    EXPECT_EQ(list("/studies").size(), 1);
    EXPECT_EQ(list("/instances").size(), 2);
}

// The PACS gets the register's patient: one id per person under its issuer, the worklist's person name
// as it came, a walk-in's local id; two people who typed the same number stay two patients.
TEST_F(PacsTest, PatientsAreTheRegistersWithIssuerAndTheWorklistsName) {
    ASSERT_TRUE(orthanc_->start());
    records::setStationIssuers(records::defaultIssuers("城南医院超声影像报告单"));
    // kind and number become the examination's address kind and address, and who is the patient
    // chosen at filing. id is the expected prefix of the sent Patient ID, and sentName is the
    // exact Patient Name expected.
    struct Case {
        const char* name;
        int sex;
        int kind;
        const char* number;
        records::PatientChoice who;
        std::string id, issuer, sentName;  // id "USWS-": a station-local id
    };
    // 张三 and 李四 both typed outpatient number 1001. Only the first keeps it under the hospital
    // issuer; the second gets a USWS- id, so they stay two patients. The HIS choices send their
    // own ID, issuer and name as given, including three component groups. 钱进, with no number, gets
    // a local id.
    const Case cases[] = {
        {"张三", 2, 2, "1001", {}, "1001", "城南医院门诊号", "张三"},
        {"李四", 1, 2, "1001", {}, "USWS-", "USWS", "李四"},
        {"王芳", 2, 0, "", {0, "P77", "HIS", "Wang^Fang=王^芳=wang^fang", "19800101"}, "P77", "HIS", "Wang^Fang=王^芳=wang^fang"},
        {"MÜLLERHANS", 1, 0, "", {0, "P78", "HIS", "MÜLLER^HANS", ""}, "P78", "HIS", "MÜLLER^HANS"},
        {"钱进", 1, 0, "", {}, "USWS-", "USWS", "钱进"},
    };
    // Orthanc lists studies in its own order, so each case is found again by the study UID its
    // send used.
    std::map<std::string, const Case*> byStudy;
    for (const auto& c : cases) {
        records::ExamRecord r;
        r.name = c.name;
        r.sex = c.sex;
        r.age = "45";
        r.addressKind = c.kind;
        r.address = c.number;
        r.time = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0));
        r.picture = jpeg(64, 48);
        const int item = records::fileExamination(db(), r, c.who)->examination;
        ASSERT_GE(item, 0) << c.name;
        const NetResult sent = sendExamination(db(), item, pacs(), state_, QDateTime::currentDateTime());
        ASSERT_TRUE(sent.ok) << sent.message;
        DicomRecords dr(db().table());
        byStudy[dr.identity(dr.rowidOf(item))->studyUid] = &c;
    }
    records::setStationIssuers(records::defaultIssuers(""));
    // Five patients means no two cases were merged.
    EXPECT_EQ(list("/patients").size(), 5);
    std::set<QString> ids;
    for (const auto& v : list("/studies")) {
        const QJsonObject study = orthanc_->json("/studies/" + v.toString()).object();
        const Case* c = byStudy[study["MainDicomTags"].toObject()["StudyInstanceUID"].toString().toStdString()];
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->name);
        const QJsonObject patient = study["PatientMainDicomTags"].toObject();
        const QString id = patient["PatientID"].toString();
        // Station-local IDs carry something after the USWS- prefix, so only the prefix is
        // compared.
        EXPECT_TRUE(id.toStdString().starts_with(c->id)) << id.toStdString();
        // The insert fails on a repeated ID, which would mean two people share a Patient ID.
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_EQ(patient["PatientName"].toString().toStdString(), c->sentName);
        const QString instance = orthanc_->json("/studies/" + v.toString() + "/instances").array()[0].toObject()["ID"].toString();
        const QJsonObject tags = orthanc_->json("/instances/" + instance + "/simplified-tags").object();
        EXPECT_EQ(tags["IssuerOfPatientID"].toString().toStdString(), c->issuer);
        // The birth date is checked only where the patient choice supplied one.
        if (!c->who.birthDate.empty()) {
            EXPECT_EQ(tags["PatientBirthDate"].toString().toStdString(), c->who.birthDate);
        }
    }
}

TEST_F(PacsTest, SendWhilePacsIsDownStaysInTheOutboxUntilItStarts) {
    const int item = fileExam();
    ASSERT_GE(item, 0);
    const QDateTime t0 = QDateTime::currentDateTime();
    // With Orthanc not yet running, the send fails as unreachable and the examination waits in the
    // outbox with one attempt.
    NetResult r = sendExamination(db(), item, pacs(), state_, t0);  // Orthanc not started yet
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unreachable);
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    EXPECT_EQ(dr.status(rowid).state, SendState::Retrying);
    EXPECT_EQ(dr.outboxSize(), 1);
    // Not before its back-off.
    std::string err;
    // Five seconds later the back-off has not passed, so deliverDue sends nothing and the attempt
    // count stays at 1.
    EXPECT_EQ(deliverDue(db(), pacs(), state_, t0.addSecs(5), &err), 0);
    EXPECT_EQ(dr.status(rowid).attempts, 1);

    ASSERT_TRUE(orthanc_->start());
    // At t0 plus the back-off after one failure, the examination is due and is delivered.
    EXPECT_EQ(deliverDue(db(), pacs(), state_, t0.addSecs(backoffSeconds(1)), &err), 1) << err;
    EXPECT_EQ(dr.status(rowid).state, SendState::Sent);
    EXPECT_EQ(dr.outboxSize(), 0);
    EXPECT_EQ(list("/studies").size(), 1);
    EXPECT_EQ(list("/instances").size(), 2);
}

TEST_F(PacsTest, CommandLineSendToNoServerFailsInChineseAndKeepsTheExamination) {
    const int item = fileExam();
    store_.closeAll();
    const auto out = test::runUswsctl({"dicom", "send", QString::fromStdString(dbPath_), QString::number(item),
                                       "127.0.0.1", QString::number(test::freePort())});
    // A network failure exits with 1, as opposed to 2 for bad arguments elsewhere. The examination
    // is still recorded as retrying.
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.err.find("无法连接"), std::string::npos) << out.err;
    // The store is reopened only to read the send state the command line left.
    ASSERT_TRUE(store_.openExam(dbPath_));
    DicomRecords dr(db().table());
    EXPECT_EQ(dr.status(dr.rowidOf(item)).state, SendState::Retrying);
    // A folder is not an examination.
    store_.closeAll();
    // Index 0 is a folder in the record tree, not an examination. The command refuses it with exit
    // 1 and a message naming the folder.
    const auto folder = test::runUswsctl({"dicom", "send", QString::fromStdString(dbPath_), "0", "127.0.0.1", "104"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.err.find("文件夹"), std::string::npos) << folder.err;
}

namespace {

// Five worklist files are written before the server starts. Only a.wl and b.wl match today,
// ultrasound and station USWS: c.wl is tomorrow, d.wl is CT, and e.wl belongs to station OTHER.
class WorklistTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        server_ = std::make_unique<test::WorklistServer>(QString::fromStdString(path("wl")), "WLSCP");
        today_ = QDate::currentDate();
        const QString f = server_->folder();
        // A UTF-8 entry scheduled at 10:30.
        ASSERT_TRUE(writeWorklistFile(f + "/a.wl", {"ISO_IR 192", "张^三", "F", "19800305", "P1001", "ZY001", "ACC001",
                                                   "1.2.826.0.1.3680043.2.1.1", "消化内科", "李^医生", today_,
                                                   "1030"}));
        ASSERT_TRUE(writeWorklistFile(f + "/b.wl", {"GB18030", toGb18030("Wang^Xiaoming=王^小明"), "M",
                                                   today_.addMonths(-7).toString("yyyyMMdd").toStdString(), "P1002",
                                                   "", "ACC002", "1.2.826.0.1.3680043.2.1.2", toGb18030("儿科"),
                                                   toGb18030("赵^医生"), today_, "0815"}));
        // Not for us: another day, another modality, another station.
        ASSERT_TRUE(writeWorklistFile(f + "/c.wl", {"ISO_IR 192", "明^天", "M", "19700101", "P1003", "", "ACC003",
                                                   "1.2.3.3", "外科", "", today_.addDays(1)}));
        WlItem ct{"ISO_IR 192", "C^T", "M", "19700101", "P1004", "", "ACC004", "1.2.3.4", "外科", "", today_};
        ct.modality = "CT";
        ASSERT_TRUE(writeWorklistFile(f + "/d.wl", ct));
        WlItem other{"ISO_IR 192", "别^台", "M", "19700101", "P1005", "", "ACC005", "1.2.3.5", "外科", "", today_};
        other.station = "OTHER";
        ASSERT_TRUE(writeWorklistFile(f + "/e.wl", other));
        ASSERT_TRUE(server_->start());
    }
    DicomServer server() const {
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = server_->port();
        s.calledAe = "WLSCP";
        return s;
    }
    std::unique_ptr<test::WorklistServer> server_;
    QDate today_;
};

}  // namespace

// Only the two matching steps come back, ordered by scheduled time, so 08:15 comes before 10:30.
TEST_F(WorklistTest, TodaysUltrasoundStepsForThisStationWithChineseNames) {
    EXPECT_TRUE(echo(server()).ok);
    std::vector<WorklistEntry> entries;
    const NetResult r = findWorklist(server(), today_, entries);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(entries.size(), 2u);
    // In order of the scheduled time.
    const WorklistEntry& gb = entries[0];
    EXPECT_EQ(gb.patientName, "王小明");
    EXPECT_EQ(gb.sex, "男");
    EXPECT_EQ(gb.department, "儿科");
    EXPECT_EQ(gb.referringPhysician, "赵医生");
    EXPECT_EQ(gb.accessionNumber, "ACC002");
    EXPECT_EQ(gb.scheduledTime.substr(0, 4), "0815");
    // A birth date seven months ago gives the age text 7 with unit 1, which is months rather than
    // years.
    const Age gbAge = ageAt(dateFromDicom(gb.birthDate), today_);
    EXPECT_EQ(gbAge.text, "7");
    EXPECT_EQ(gbAge.unit, 1);
    const WorklistEntry& utf = entries[1];
    EXPECT_EQ(utf.patientName, "张三");
    EXPECT_EQ(utf.sex, "女");
    EXPECT_EQ(utf.patientId, "P1001");
    EXPECT_EQ(utf.admissionId, "ZY001");
    EXPECT_EQ(utf.studyInstanceUid, "1.2.826.0.1.3680043.2.1.1");
    EXPECT_EQ(utf.department, "消化内科");
    // The component separator is dropped: 李^医生 becomes 李医生.
    EXPECT_EQ(utf.referringPhysician, "李医生");

    // Another station's AE title sees its own step only.
    DicomServer other = server();
    // With OTHER as the calling AE title, only e.wl (scheduled for station OTHER) is returned. So
    // the query asks for the caller's own steps.
    other.callingAe = "OTHER";
    ASSERT_TRUE(findWorklist(other, today_, entries).ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].patientName, "别台");
}

TEST_F(WorklistTest, CommandLinePrintsOneEntryALineAndRefusalsFail) {
    auto out = test::runUswsctl({"dicom", "worklist", "127.0.0.1", QString::number(server_->port()), "--called", "WLSCP"});
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("王小明\t男\t"), std::string::npos) << out.out;
    // Each line holds name, sex, birth date as yyyy-MM-dd, patient ID, accession, department,
    // referrer, then the date and time, separated by tabs.
    EXPECT_NE(out.out.find("张三\t女\t1980-03-05\tP1001\tACC001\t消化内科\t李医生\t" +
                           today_.toString("yyyy-MM-dd").toStdString() + " 10:30\n"),
              std::string::npos)
        << out.out;
    // --date selects another day. Tomorrow brings c.wl, whose name 明^天 is printed as 明天.
    out = test::runUswsctl({"dicom", "worklist", "127.0.0.1", QString::number(server_->port()), "--called", "WLSCP",
                            "--date", today_.addDays(1).toString("yyyy-MM-dd")});
    EXPECT_EQ(out.code, 0);
    EXPECT_NE(out.out.find("明天"), std::string::npos) << out.out;
    // An unknown called AE title is refused by the server.
    out = test::runUswsctl({"dicom", "worklist", "127.0.0.1", QString::number(server_->port()), "--called", "NOBODY"});
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.err.find("拒绝"), std::string::npos) << out.err;
    // A day without appointments says so.
    out = test::runUswsctl({"dicom", "worklist", "127.0.0.1", QString::number(server_->port()), "--called", "WLSCP",
                            "--date", today_.addDays(30).toString("yyyy-MM-dd")});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("没有预约的检查"), std::string::npos) << out.out;
    // Month 13 is not a date, so this is a usage error with exit 2.
    out = test::runUswsctl({"dicom", "worklist", "127.0.0.1", QString::number(server_->port()), "--date", "2026-13-01"});
    EXPECT_EQ(out.code, 2);
}

// A PACS that does not take Encapsulated PDF: the picture is stored and remembered, the report's
// refusal is said in words and is final (no hourly retries, no picture sent again), and a send by
// hand tries once more.
TEST_F(PacsTest, PacsWithoutThePdfClassRefusesForGoodAndKeepsThePicture) {
    // This storage server accepts only Secondary Capture, so the picture is stored and the PDF is
    // refused.
    test::StoreServer pacs(QString::fromStdString(path("storescp")), {"SecondaryCaptureImageStorage"});
    ASSERT_TRUE(pacs.start());
    DicomServer s;
    s.host = "127.0.0.1";
    s.port = pacs.port();
    const int item = fileExam();
    const QDateTime t0 = QDateTime::currentDateTime();
    const NetResult r = sendExamination(db(), item, s, state_, t0);
    EXPECT_FALSE(r.ok);
    // The refusal is permanent, not a retryable failure. The message is in words and contains no
    // UID.
    EXPECT_TRUE(r.permanent);
    EXPECT_NE(r.message.find("PACS 不接收报告单 PDF"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("1.2.840"), std::string::npos) << r.message;
    ASSERT_EQ(pacs.received().size(), 1);
    // The one file received is the picture.
    EXPECT_TRUE(pacs.received()[0].startsWith("SC")) << pacs.received()[0].toStdString();

    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    // A refused examination leaves the outbox instead of waiting for a retry.
    EXPECT_EQ(dr.status(rowid).state, SendState::Refused);
    EXPECT_EQ(dr.outboxSize(), 0);
    // Hours later the outbox has nothing for that PACS.
    EXPECT_EQ(deliverDue(db(), s, state_, t0.addSecs(7200)), 0);
    EXPECT_EQ(pacs.received().size(), 1);

    // By hand, from the command line: tried again, refused again in words.
    store_.closeAll();
    const auto out = test::runUswsctl({"dicom", "send", QString::fromStdString(dbPath_), QString::number(item),
                                       "127.0.0.1", QString::number(pacs.port())});
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.err.find("PACS 不接收报告单 PDF"), std::string::npos) << out.err;
    // Both associations are in the log, with the peer and the refusal.
    const auto log = test::runUswsctl({"dicom", "log", QString::fromStdString(dbPath_)});
    EXPECT_EQ(log.code, 0) << log.err;
    // Log columns: peer, calling AE, called AE, action, status, reason. ANY-SCP appears as the
    // called title because this server definition sets none.
    const std::string line = "127.0.0.1:" + std::to_string(pacs.port()) + "\tUSWS\tANY-SCP\t发送项目索引 " +
                             std::to_string(item) + " 的检查\t拒绝\tPACS 不接收报告单 PDF";
    // The same line must appear twice: once for the window's send and once for the send by hand.
    const std::size_t first = log.out.find(line);
    EXPECT_NE(first, std::string::npos) << log.out;
    EXPECT_NE(log.out.find(line, first + 1), std::string::npos) << log.out;
}

// The command line takes its PACS, station and title from set.dll, lists the outbox and delivers
// what is due (for cron while the window is closed).
TEST_F(PacsTest, CommandLineUsesSetDllAndWorksTheOutbox) {
    ASSERT_TRUE(orthanc_->start());
    const std::string setDll = path("set.dll");
    DicomSettings set;
    set.pacsHost = "127.0.0.1";
    set.pacsPort = orthanc_->dicomPort();
    set.pacsAe = "ORTHANC";
    set.stationName = "US-ROOM-2";
    // set.dll supplies the PACS address, title and station name, so the commands below need no
    // host or port arguments.
    ASSERT_TRUE(writeDicomSettings(setDll, set));
    const int waiting = fileExam();
    const int byHand = fileExam();
    DicomRecords dr(db().table());
    // One examination failed an hour ago: due again now.
    ASSERT_TRUE(dr.markFailed(dr.rowidOf(waiting), QDateTime::currentDateTime().addSecs(-3600), "无法连接 PACS"));
    store_.closeAll();
    const QString db = QString::fromStdString(dbPath_);

    auto out = test::runUswsctl({"dicom", "outbox", db});
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find(std::to_string(waiting) + "\t"), std::string::npos) << out.out;
    // The listing shows one failed attempt.
    EXPECT_NE(out.out.find("\t1\t"), std::string::npos) << out.out;  // one failed attempt
    EXPECT_NE(out.out.find("无法连接 PACS"), std::string::npos) << out.out;

    out = test::runUswsctl({"dicom", "outbox", db, "--send", "--settings", QString::fromStdString(setDll)});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("已发送 1 个检查"), std::string::npos) << out.out;
    EXPECT_EQ(list("/studies").size(), 1);
    out = test::runUswsctl({"dicom", "outbox", db});
    EXPECT_NE(out.out.find("待发送队列为空"), std::string::npos) << out.out;

    out = test::runUswsctl({"dicom", "send", db, QString::number(byHand), "--settings", QString::fromStdString(setDll)});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(list("/studies").size(), 2);
    const QString inst = list("/instances")[0].toString();
    // The station name from set.dll is written into the sent instances.
    EXPECT_EQ(orthanc_->json("/instances/" + inst + "/simplified-tags").object()["StationName"].toString(), "US-ROOM-2");

    // No PACS anywhere: said, not guessed.
    out = test::runUswsctl({"dicom", "send", db, QString::number(byHand), "--settings", QString::fromStdString(path("none.dll"))});
    EXPECT_EQ(out.code, 2);
    EXPECT_NE(out.err.find("设置文件"), std::string::npos) << out.err;
}

TEST(DicomCommandLine, TimeoutIsAWholeNumberOfSeconds) {
    // Each value is rejected with exit 2 and a message about the timeout. They cover trailing
    // characters, 4294967299 (more than 32 bits hold, which would read as 3 if wrapped), 0 and
    // 601, a negative number, an empty string, a leading space and a fraction.
    for (const char* bad : {"5abc", "4294967299", "0", "601", "-3", "", " 5", "3.5"}) {
        SCOPED_TRACE(bad);
        const auto out = test::runUswsctl({"dicom", "echo", "127.0.0.1", "104", "--timeout", bad});
        EXPECT_EQ(out.code, 2);
        EXPECT_NE(out.err.find("超时"), std::string::npos) << out.err;
    }
}

namespace {
// A peer that answers every connection with `reply` (nothing: closes at once) and then hangs up.
class OddPeer {
public:
    // Binds a loopback socket to port 0, reads back the port the system chose, and serves exactly
    // one connection on a background thread.
    explicit OddPeer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            // The write's result is discarded on purpose; the peer only needs to send the bytes
            // and hang up.
            if (!reply_.empty()) (void)!::write(c, reply_.data(), reply_.size());
            ::shutdown(c, SHUT_RDWR);
            ::close(c);
        });
    }
    // Shutting down and closing the listening socket makes accept return an error in a thread that
    // never got a client, so the join cannot hang.
    ~OddPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::string reply_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
};
}  // namespace

// What the user reads when a peer is not a DICOM server, or hangs up: Chinese, and not a timeout.
TEST(DicomPeers, OddPeersAreReportedForWhatTheyAre) {
    struct Case {
        const char* what;
        std::string reply;
        const char* says;
    };
    // A peer that sends an HTTP answer is reported as not speaking DICOM. A peer that closes
    // without a word is reported as unreachable.
    const Case cases[] = {
        {"web server", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", "不符合 DICOM 协议"},
        {"hangs up", "", "无法连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OddPeer peer(c.reply);
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = peer.port();
        s.timeoutSeconds = 5;
        const NetResult r = echo(s);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        // The message must contain none of these words, which come from the network library's own
        // error messages.
        for (const char* english : {"Peer", "Association", "PDU", "DUL"})
            EXPECT_EQ(r.message.find(english), std::string::npos) << r.message;
    }
}

// --timeout is one deadline for the whole exchange, and the message names it.
TEST(DicomPeers, SilentServerIsGivenUpAtTheDeadline) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer t;
    t.start();
    const auto out = test::runUswsctl({"dicom", "echo", "127.0.0.1", QString::number(silent.serverPort()), "--timeout", "3"});
    const qint64 ms = t.elapsed();
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.err.find("3 秒"), std::string::npos) << out.err;
    // Three seconds and the program's own start, not two timeouts one after the other.
    EXPECT_LT(ms, 5500);
}
