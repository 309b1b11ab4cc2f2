// DICOM over TLS against Orthanc with DicomTlsEnabled on 127.0.0.1: the hospital's CA checks the
// server, the station's certificate satisfies a server that asks for one, and every way the TLS
// settings can be wrong fails in Chinese before or during the handshake, never silently in clear.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "records/Filing.h"
#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "dicom/DicomTls.h"
#include "records/ExamDatabase.h"
#include "support/TestSupport.h"
#include "tools/RunTool.h"

using namespace usws;
using namespace usws::dicom;

namespace {

// One Orthanc with TLS and the worklist plug-in serves every test of the suite. The certificates
// are made once, in a directory that lives as long as the suite.
class TlsTest : public test::TempDirTest {
protected:
    // Failures here are only recorded in started_, because SetUpTestSuite cannot fail a test. Each
    // test's SetUp then reports them.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        certs_ = new test::TestCertificates(dir_->path() + "/certs");
        orthanc_ = new test::OrthancServer(dir_->path() + "/orthanc");
        // A worklist served over the same TLS port, by Orthanc's own worklist plug-in (which answers
        // only stations it knows).
        const QString wl = dir_->path() + "/worklists";
        // The worklist directory and its one file exist before the configuration points Orthanc's
        // worklist database at them.
        QDir().mkpath(wl);
        writeWorklist(wl + "/a.wl");
        orthanc_->addConfig(QStringLiteral(R"("DicomTlsEnabled": true,
  "DicomTlsCertificate": "%1",
  "DicomTlsPrivateKey": "%2",
  "DicomTlsTrustedCertificates": "%3",
  "DicomTlsRemoteCertificateRequired": true,
  "Plugins": ["/usr/share/orthanc/plugins/libModalityWorklists.so"],
  "Worklists": {"Enable": true, "Database": "%4"},
  "DicomModalities": {"station": {"AET": "USWS", "Host": "127.0.0.1", "Port": 104}},
  "DefaultEncoding": "Utf8")")
                                .arg(certs_->server, certs_->serverKey, certs_->ca, wl));
        // Because && stops at the first false value, Orthanc is not started when openssl failed to
        // make the certificates.
        started_ = certs_->ok && orthanc_->start();
    }
    // The objects are deleted in the reverse order of creation: the server first, then the
    // certificates, then the directory that holds them.
    static void TearDownTestSuite() {
        delete orthanc_;
        delete certs_;
        delete dir_;
    }
    // Every test stops with a readable reason when the suite's setup failed, instead of timing out
    // against a missing server.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(certs_->ok) << "openssl could not make the test certificates";
        ASSERT_TRUE(started_) << "Orthanc with TLS did not start";
    }
    // Writes one UTF-8 worklist item for AE USWS, modality US, scheduled for today at 09:00. Using
    // today lets findWorklist(QDate::currentDate()) match it whenever the test runs.
    static void writeWorklist(const QString& path) {
        DcmFileFormat ff;
        DcmDataset* d = ff.getDataset();
        d->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
        d->putAndInsertString(DCM_PatientName, "加密^患者");
        d->putAndInsertString(DCM_PatientID, "TLS001");
        d->putAndInsertString(DCM_AccessionNumber, "ACCTLS");
        d->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.9.1");
        DcmItem* sps = nullptr;
        // Index 0 creates the sequence and its first item inside d. sps points into the dataset
        // that ff owns, so it needs no delete.
        d->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, sps, 0);
        sps->putAndInsertString(DCM_ScheduledStationAETitle, "USWS");
        sps->putAndInsertString(DCM_ScheduledProcedureStepStartDate,
                                QDate::currentDate().toString("yyyyMMdd").toStdString().c_str());
        sps->putAndInsertString(DCM_ScheduledProcedureStepStartTime, "0900");
        sps->putAndInsertString(DCM_Modality, "US");
        sps->putAndInsertString(DCM_ScheduledProcedureStepID, "SPSTLS");
        ff.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit);
    }
    // The station as a hospital would set it up: CA, its own certificate and key, verification on.
    static DicomServer server() {
        // This is the base every case starts from: verification left at its default, the CA, and
        // the station's certificate and key, with a 10-second timeout.
        DicomServer s;
        s.host = "127.0.0.1";
        s.port = orthanc_->dicomPort();
        s.calledAe = "ORTHANC";
        s.timeoutSeconds = 10;
        s.tls.enabled = true;
        s.tls.caFile = certs_->ca.toStdString();
        s.tls.certFile = certs_->station.toStdString();
        s.tls.keyFile = certs_->stationKey.toStdString();
        return s;
    }

    // Inline static members (C++17) need no definition outside the class.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline test::TestCertificates* certs_ = nullptr;
    static inline test::OrthancServer* orthanc_ = nullptr;
    static inline bool started_ = false;
};

}  // namespace

TEST_F(TlsTest, EveryWrongSettingFailsAndOnlyTheRightOneConnects) {
    // This is a copy of the station key that group and others can read. The expected message names
    // 0600, meaning the key file must be readable by its owner alone.
    const std::string readableKey = path("readable.key");
    ASSERT_TRUE(QFile::copy(certs_->stationKey, QString::fromStdString(readableKey)));
    QFile::setPermissions(QString::fromStdString(readableKey),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    struct Case {
        const char* what;
        std::function<void(DicomServer&)> change;
        bool connects;
        const char* says;  // part of the message when it fails
    };
    // Each case makes one change to a fresh copy of server() and says whether an echo connects.
    // For a failure it gives a fragment the message must contain. An empty fragment is always
    // found, so the in-clear case only needs some message.
    const Case cases[] = {
        {"hospital set-up", [](DicomServer&) {}, true, ""},
        {"in clear to a TLS port", [](DicomServer& s) { s.tls.enabled = false; }, false, ""},
        {"server signed by another CA", [](DicomServer& s) { s.tls.caFile = certs_->otherCa.toStdString(); }, false, "TLS"},
        {"no station certificate for a server that wants one",
         [](DicomServer& s) { s.tls.certFile.clear(), s.tls.keyFile.clear(); }, false, "TLS"},
        {"verification off accepts any server", [](DicomServer& s) { s.tls.caFile = certs_->otherCa.toStdString(), s.tls.verifyPeer = false; },
         true, ""},
        {"no CA while verifying", [](DicomServer& s) { s.tls.caFile.clear(); }, false, "CA 证书"},
        {"key readable by others", [&](DicomServer& s) { s.tls.keyFile = readableKey; }, false, "0600"},
        {"certificate without its key", [](DicomServer& s) { s.tls.keyFile.clear(); }, false, "同时选择"},
        {"key of another certificate", [](DicomServer& s) { s.tls.keyFile = certs_->serverKey.toStdString(); }, false, "不匹配"},
        {"missing CA file", [&](DicomServer& s) { s.tls.caFile = path("none.pem"); }, false, "找不到"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DicomServer s = server();
        c.change(s);
        const NetResult r = echo(s);
        EXPECT_EQ(r.ok, c.connects) << r.message;
        if (!c.connects) {
            EXPECT_FALSE(r.message.empty());
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
            // No English wording from the network or TLS layers may reach the message.
            for (const char* english : {"Peer", "Association", "TLS error", "DUL", "SSL"})
                EXPECT_EQ(r.message.find(english), std::string::npos) << r.message;
        }
    }
}

// An examination sent over TLS, and a worklist query over TLS, both reach the same Orthanc.
TEST_F(TlsTest, ExaminationAndWorklistTravelEncrypted) {
    const std::string dbPath = path("检查.edb");
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    records::RecordStore store;
    ASSERT_TRUE(store.openExam(dbPath));
    records::ExamRecord r;
    r.name = "加密";
    r.sex = 1;
    r.age = "40";
    r.time = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0));
    r.findings = "肝脏大小形态正常。";
    const int item = records::fileExamination(*store.exam(), r)->examination;
    ASSERT_GE(item, 0);
    // The instance count is taken before the send, because the shared server keeps what earlier
    // tests stored.
    const int before = orthanc_->json("/instances").array().size();
    const NetResult sent = sendExamination(*store.exam(), item, server(), AppState{}, QDateTime::currentDateTime());
    ASSERT_TRUE(sent.ok) << sent.message;
    // The count grows by exactly one because no picture was filed, so only the report PDF goes.
    EXPECT_EQ(orthanc_->json("/instances").array().size(), before + 1);  // the report PDF (no picture)

    std::vector<WorklistEntry> entries;
    const NetResult found = findWorklist(server(), QDate::currentDate(), entries);
    ASSERT_TRUE(found.ok) << found.message;
    ASSERT_EQ(entries.size(), 1u);
    // The stored name "加密^患者" is returned in its form spelling, with the caret removed.
    EXPECT_EQ(entries[0].patientName, "加密患者");
    EXPECT_EQ(entries[0].accessionNumber, "ACCTLS");

    // The command line: the files from set.dll, TLS switched on per server there or by --tls.
    store.closeAll();
    const std::string setDll = path("set.dll");
    DicomSettings set;
    // Both servers share host, port, AE and set.tls, but only pacsTls is on. On read-back, pacs()
    // therefore has TLS enabled and worklist() does not.
    set.pacsHost = set.worklistHost = "127.0.0.1";
    set.pacsPort = set.worklistPort = orthanc_->dicomPort();
    set.pacsAe = set.worklistAe = "ORTHANC";
    set.pacsTls = true;
    set.tls = server().tls;
    ASSERT_TRUE(writeDicomSettings(setDll, set));
    const DicomSettings back = readDicomSettings(setDll);
    EXPECT_TRUE(back.pacs().tls.enabled);
    EXPECT_FALSE(back.worklist().tls.enabled);
    EXPECT_TRUE(back.pacs().tls.verifyPeer);
    EXPECT_EQ(back.pacs().tls.keyFile, certs_->stationKey.toStdString());
    const QString settings = QString::fromStdString(setDll);
    // The send goes to the PACS entry, which has TLS on, so it succeeds without --tls.
    auto out = test::runUswsctl({"dicom", "send", QString::fromStdString(dbPath), QString::number(item), "--settings", settings});
    EXPECT_EQ(out.code, 0) << out.err;
    out = test::runUswsctl({"dicom", "worklist", "--settings", settings});
    EXPECT_EQ(out.code, 1) << "the worklist's TLS switch is off: in clear to a TLS port";
    out = test::runUswsctl({"dicom", "worklist", "--settings", settings, "--tls"});
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("加密患者"), std::string::npos) << out.out;
    // --ca with the other CA replaces the settings' CA, so verification of Orthanc's certificate
    // fails and the error mentions TLS.
    out = test::runUswsctl({"dicom", "echo", "127.0.0.1", QString::number(orthanc_->dicomPort()), "--called", "ORTHANC",
                            "--settings", settings, "--tls", "--ca", certs_->otherCa});
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.err.find("TLS"), std::string::npos) << out.err;
}

// A fresh set.dll checks servers; only an explicit switch turns it off.
TEST(DicomTlsSettings, VerificationIsOnUnlessSwitchedOff) {
    // Reading a set.dll that does not exist yet gives defaults with verification on. Writing
    // verifyPeer = false and reading it back shows the switch off in pacs().
    QTemporaryDir dir;
    const std::string f = (dir.path() + "/set.dll").toStdString();
    EXPECT_TRUE(readDicomSettings(f).tls.verifyPeer);
    DicomSettings s;
    s.tls.verifyPeer = false;
    ASSERT_TRUE(writeDicomSettings(f, s));
    EXPECT_FALSE(readDicomSettings(f).pacs().tls.verifyPeer);
}
