// The stills filed with an examination go to the PACS as one Secondary Capture series of its study:
// the objects as dciodvfy and the other objects of the study see them, and as a real PACS keeps them.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "records/Filing.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomServers.h"    // tests/dicom
#include "dicom/DicomTestFiles.h"  // tests/dicom
#include "output/ReportRecord.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::dicom;
using test::tagText;

namespace {

// A still that tells itself apart: its own ground colour, a white block in its top left corner.
QImage stillImage(int n, int w = 320, int h = 240) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((n * 67) % 360, 200, 120));
    QPainter p(&img);
    p.fillRect(8, 8, w / 4, h / 4, Qt::white);
    p.end();
    return img;
}

std::string jpegOf(const QImage& img) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return b.toStdString();
}

// The decoded still as the object's pixel data must hold it: packed 8-bit RGB rows.
std::string packedRgb(const std::string& encoded) {
    const QImage rgb = QImage::fromData(QByteArray::fromStdString(encoded)).convertToFormat(QImage::Format_RGB888);
    std::string out;
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<std::size_t>(rgb.width()) * 3);
    if (out.size() % 2) out.push_back('\0');
    return out;
}

class StillsSendTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
    }
    records::ExamDatabase& db() { return *store_.exam(); }

    // An examination from a worklist order with `n` stills grabbed a minute apart from 09:31.
    int fileWithStills(int n, records::StillFormat format, const std::string& name = "张三") {
        records::ExamRecord r;
        r.name = name;
        r.sex = 2;
        r.age = "45";
        r.department = "内科";
        r.referrer = "李医生";
        r.examiner = "王医生";
        r.findings = "肝脏大小形态正常。";
        r.impression = "肝脏未见明显异常";
        r.time = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
        r.picture = jpegOf(stillImage(99, 640, 480));
        const int item = records::fileExamination(db(), r)->examination;
        DicomRecords dr(db().table());
        const long long rowid = dr.rowidOf(item);
        WorklistIdentity w{newUid(), "ACC-" + name, "P-" + name, "19800305", {}};
        w.order = {"Zhang^San=张^三", "F", true, "RP1", "SPS1", "肝胆胰脾超声", "Li^Yi=李^医"};
        EXPECT_TRUE(dr.setWorklistIdentity(rowid, w));
        std::vector<records::Still> stills;
        for (int i = 0; i < n; ++i)
            stills.push_back(records::makeStill(stillImage(i), r.time.addSecs(60 * (i + 1)), format));
        EXPECT_TRUE(records::storeStills(db(), rowid, stills));
        return item;
    }
    SendJob job(int item) {
        std::string err;
        auto j = prepareSend(db(), item, err);
        EXPECT_TRUE(j) << err;
        j->institution = "城南医院";
        j->stationName = "US-ROOM-1";
        return *j;
    }
    static std::vector<DicomObject> objectsOf(const SendJob& j) {
        return buildObjects(j, recordPicture(j.record.picture), "%PDF-1.4\n%%EOF\n");
    }

    std::string dbPath_;
    records::RecordStore store_;
};

}  // namespace

// Every still is an instance of one series of its own in the examination's study, with the same
// patient and study as the picture and the PDF, its own pixels in the order of the grabs, and nothing
// dciodvfy calls an error.
TEST_F(StillsSendTest, StillsAreOneSecondaryCaptureSeriesOfTheStudy) {
    struct Case {
        int stills;
        records::StillFormat format;
        const char* lossy;
    };
    const Case cases[] = {{0, records::StillFormat::Jpeg, ""},
                          {1, records::StillFormat::Jpeg, "01"},
                          {4, records::StillFormat::Jpeg, "01"},
                          {2, records::StillFormat::Png, "00"}};
    const DcmTagKey shared[] = {DCM_SpecificCharacterSet, DCM_PatientName, DCM_PatientID, DCM_IssuerOfPatientID,
                                DCM_PatientBirthDate, DCM_PatientSex, DCM_PatientAge, DCM_StudyInstanceUID,
                                DCM_StudyDate, DCM_StudyTime, DCM_AccessionNumber, DCM_ReferringPhysicianName,
                                DCM_StudyID, DCM_StudyDescription, DCM_InstitutionName, DCM_StationName};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stills) + " stills, " + c.lossy);
        const int item = fileWithStills(c.stills, c.format, "患者" + std::to_string(++n));
        const SendJob j = job(item);
        const auto objs = objectsOf(j);
        ASSERT_EQ(objs.size(), 2u + c.stills);
        DcmDataset& picture = *objs[0].dataset;
        ASSERT_EQ(objs[0].sopInstanceUid, j.identity.imageUid);
        const std::vector<records::Still> filed = records::stillsOf(db(), j.rowid);
        ASSERT_EQ(filed.size(), static_cast<std::size_t>(c.stills));
        std::set<std::string> uids{j.identity.imageUid, j.identity.pdfUid};
        std::string series;
        for (int i = 0; i < c.stills; ++i) {
            SCOPED_TRACE("still " + std::to_string(i + 1));
            const DicomObject& o = objs[2 + static_cast<std::size_t>(i)];
            DcmDataset& d = *o.dataset;
            EXPECT_EQ(o.sopClassUid, UID_SecondaryCaptureImageStorage);
            EXPECT_EQ(tagText(d, DCM_SOPInstanceUID), o.sopInstanceUid);
            EXPECT_TRUE(test::validUid(o.sopInstanceUid)) << o.sopInstanceUid;
            EXPECT_TRUE(uids.insert(o.sopInstanceUid).second) << "a UID used twice";
            const std::string s = tagText(d, DCM_SeriesInstanceUID);
            EXPECT_TRUE(test::validUid(s)) << s;
            if (i == 0) series = s;
            EXPECT_EQ(s, series);
            EXPECT_NE(s, j.identity.imageSeriesUid);
            EXPECT_NE(s, j.identity.pdfSeriesUid);
            EXPECT_EQ(tagText(d, DCM_InstanceNumber), std::to_string(i + 1));
            EXPECT_EQ(tagText(d, DCM_ContentTime), QTime(9, 31 + i).toString("HHmmss").toStdString());
            for (const DcmTagKey& k : shared) EXPECT_EQ(tagText(d, k), tagText(picture, k)) << DcmTag(k).getTagName();
            EXPECT_EQ(tagText(d, DCM_LossyImageCompression), c.lossy);
            // The pixels are the filed still's, row by row.
            const Uint8* px = nullptr;
            unsigned long count = 0;
            ASSERT_TRUE(d.findAndGetUint8Array(DCM_PixelData, px, &count).good());
            const std::string want = packedRgb(filed[static_cast<std::size_t>(i)].data);
            ASSERT_EQ(count, want.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(px), count), want);

            const std::string file = path("still-" + o.sopInstanceUid + ".dcm");
            ASSERT_TRUE(saveObjectFile(o, file));
            EXPECT_EQ(test::dciodvfyErrors(file).join(QLatin1Char(10)).toStdString(), "");
        }
        // A second send names the same instances, so the PACS replaces them.
        const auto again = objectsOf(job(item));
        ASSERT_EQ(again.size(), objs.size());
        for (std::size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(again[i].sopInstanceUid, objs[i].sopInstanceUid);
    }
}

// A deleted examination's still UIDs go with it.
TEST_F(StillsSendTest, DeletedExaminationTakesItsStillUidsAlong) {
    const int item = fileWithStills(3, records::StillFormat::Jpeg);
    ASSERT_EQ(job(item).stills.size(), 3u);
    const auto count = [&] {
        return records::sql::scalar(db().table().handle(), "SELECT count(*) FROM records_dicom_stills", -1);
    };
    EXPECT_EQ(count(), 3);
    ASSERT_TRUE(db().deleteSubtree(item));
    EXPECT_EQ(count(), 0);
}

// At a real PACS: one study per examination holding the picture, the PDF and, when there are stills,
// one series of them in the order of the grabs, the pixels decodable.
TEST_F(StillsSendTest, StillsArriveAtThePacsInTheStudy) {
    test::OrthancServer orthanc(QString::fromStdString(path("orthanc")));
    ASSERT_TRUE(orthanc.start());
    DicomServer pacs;
    pacs.host = "127.0.0.1";
    pacs.port = orthanc.dicomPort();
    pacs.calledAe = "ORTHANC";
    AppState state;
    for (int stills : {0, 1, 4}) {
        SCOPED_TRACE(std::to_string(stills) + " stills");
        const int item = fileWithStills(stills, records::StillFormat::Jpeg, "病人" + std::to_string(stills));
        const NetResult r = sendExamination(db(), item, pacs, state, QDateTime::currentDateTime());
        ASSERT_TRUE(r.ok) << r.message;
        DicomRecords dr(db().table());
        const StudyIdentity id = *dr.identity(dr.rowidOf(item));
        EXPECT_EQ(id.stored.size(), 2u + stills);  // each instance counted as kept

        QString studyId;
        for (const auto& v : orthanc.json("/studies").array()) {
            const QJsonObject s = orthanc.json("/studies/" + v.toString()).object();
            if (s["MainDicomTags"].toObject()["StudyInstanceUID"].toString().toStdString() == id.studyUid)
                studyId = v.toString();
        }
        ASSERT_FALSE(studyId.isEmpty());
        const QJsonArray series = orthanc.json("/studies/" + studyId + "/series").array();
        ASSERT_EQ(series.size(), stills ? 3 : 2);
        for (const auto& s : series) {
            const QJsonObject tags = s.toObject()["MainDicomTags"].toObject();
            if (tags["SeriesNumber"].toString() != "3") continue;
            EXPECT_EQ(tags["SeriesDescription"].toString(), QStringLiteral("静态图像"));
            EXPECT_EQ(tags["Modality"].toString(), "US");
            const QJsonArray inst = s.toObject()["Instances"].toArray();
            ASSERT_EQ(inst.size(), stills);
            for (const auto& i : inst) {
                const QJsonObject t = orthanc.json("/instances/" + i.toString() + "/simplified-tags").object();
                EXPECT_EQ(t["SOPClassUID"].toString(), "1.2.840.10008.5.1.4.1.1.7");
                EXPECT_EQ(t["PatientName"].toString(), QStringLiteral("Zhang^San=张^三"));
                // Still n's own ground colour, as the preview decodes it.
                const int n = t["InstanceNumber"].toString().toInt() - 1;
                const QImage preview = QImage::fromData(orthanc.get("/instances/" + i.toString() + "/preview"));
                ASSERT_EQ(preview.size(), QSize(320, 240));
                const QColor want = stillImage(n).pixelColor(300, 200), got = preview.pixelColor(300, 200);
                EXPECT_NEAR(got.hue(), want.hue(), 8) << "instance " << n + 1;
                EXPECT_GT(qGray(preview.pixel(20, 20)), 200);
            }
        }
    }
}

// A PACS that takes no images refuses the picture and the stills as one kind, once and for good;
// the PDF it took is counted as kept.
TEST_F(StillsSendTest, PacsWithoutImagesRefusesTheStillsForGood) {
    test::StoreServer peer(QString::fromStdString(path("storescp")), {"EncapsulatedPDFStorage"});
    ASSERT_TRUE(peer.start());
    DicomServer s;
    s.host = "127.0.0.1";
    s.port = peer.port();
    const int item = fileWithStills(3, records::StillFormat::Jpeg);
    const QDateTime t0 = QDateTime::currentDateTime();
    const NetResult r = sendExamination(db(), item, s, AppState(), t0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.permanent);
    EXPECT_EQ(r.message, "PACS 不接收报告图像");
    const auto got = test::receivedObjects(peer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sopClass, UID_EncapsulatedPDFStorage);
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    EXPECT_EQ(dr.status(rowid).state, SendState::Refused);
    EXPECT_EQ(dr.identity(rowid)->stored, std::vector<std::string>{dr.identity(rowid)->pdfUid});
    EXPECT_EQ(deliverDue(db(), s, AppState(), t0.addSecs(7200)), 0);
    EXPECT_EQ(peer.received().size(), 1);
}

// Stills that cannot be read are no reason to call the examination sent: the attempt fails in words
// before any connection and the examination waits in the outbox.
TEST_F(StillsSendTest, UnreadableStillsKeepTheExaminationWaiting) {
    const int item = fileWithStills(2, records::StillFormat::Jpeg);
    ASSERT_TRUE(records::sql::exec(db().table().handle(), "ALTER TABLE \"records_静态图像\" RENAME COLUMN data TO gone"));
    DicomServer nobody;
    nobody.host = "127.0.0.1";
    nobody.port = test::freePort();
    const QDateTime t0 = QDateTime::currentDateTime();
    DicomRecords dr(db().table());
    const long long rowid = dr.rowidOf(item);
    ASSERT_TRUE(dr.enqueue(rowid, t0));
    const NetResult r = sendExamination(db(), item, nobody, AppState(), t0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "无法从数据库读取检查的静态图像");
    EXPECT_EQ(dr.status(rowid).state, SendState::Retrying);
    EXPECT_EQ(deliverDue(db(), nobody, AppState(), t0.addDays(1)), 0);
    EXPECT_EQ(dr.outboxSize(), 1);
    EXPECT_TRUE(dr.identity(rowid)->stored.empty());
}
