// What the objects sent to the PACS say: checked by dicom3tools' dciodvfy (an independent reading of
// the standard's modules), and the attributes that come from the form and the worklist.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>


#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "records/Filing.h"
#include "output/ReportRecord.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::dicom;

namespace {

std::string jpegOf(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGray);
    QPainter p(&img);
    p.fillRect(4, 4, w / 3, h / 3, Qt::white);
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return b.toStdString();
}

std::string text(DcmItem& d, const DcmTagKey& k) {
    OFString v;
    d.findAndGetOFStringArray(k, v);
    return v.c_str();
}

class DicomObjectsTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(records::RecordEngine::create(path("检查.edb")));
        ASSERT_TRUE(store_.openExam(path("检查.edb")));
    }
    records::ExamDatabase& db() { return *store_.exam(); }
    // A filed examination with its picture; `order` set as the window sets it at filing.
    SendJob job(const std::string& name, int sex, const WorklistIdentity* order, const std::string& sexCode) {
        records::ExamRecord r;
        r.name = name;
        r.sex = sex;
        r.age = "45";
        r.department = "内科";
        r.referrer = "李医生";
        r.time = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
        r.picture = jpegOf(320, 240);
        const int item = records::fileExamination(db(), r)->examination;
        DicomRecords dr(db().table());
        const long long rowid = dr.rowidOf(item);
        if (order) dr.setWorklistIdentity(rowid, *order);
        else dr.setSex(rowid, sexCode);
        std::string err;
        auto j = prepareSend(db(), item, err);
        EXPECT_TRUE(j) << err;
        j->institution = "城南医院";
        j->stationName = "US-ROOM-1";
        return *j;
    }
    std::vector<DicomObject> objects(const SendJob& j) {
        return buildObjects(j, recordPicture(j.record.picture), "%PDF-1.4\n%%EOF\n");
    }
    records::RecordStore store_;
};

WorklistIdentity anOrder() {
    WorklistIdentity w{"1.2.826.0.1.3680043.2.9.77", "ACC077", "P077", "19800305", {}};
    w.order = {"阿卜杜热合曼·买买提艾力·吐尔逊江木", "O", true, "RP077", "SPS077", "肝胆胰脾超声", "Zhao^Li=赵^立"};
    return w;
}

}  // namespace

// dciodvfy knows every module of both IODs: any Error line is a fault in what hospitals receive.
TEST_F(DicomObjectsTest, EveryObjectKindPassesDciodvfy) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dciodvfy"));
    ASSERT_FALSE(tool.isEmpty()) << "dicom3tools is not installed (scripts/setup.sh)";
    const WorklistIdentity order = anOrder();
    struct Case {
        const char* what;
        bool fromWorklist;
    };
    for (const Case& c : {Case{"walk-in", false}, Case{"worklist", true}}) {
        SCOPED_TRACE(c.what);
        const SendJob j = job("张三", 2, c.fromWorklist ? &order : nullptr, "F");
        const auto objs = objects(j);
        ASSERT_EQ(objs.size(), 2u);
        for (const DicomObject& o : objs) {
            const std::string file = path(std::string(c.what) + "-" + o.sopInstanceUid + ".dcm");
            ASSERT_TRUE(saveObjectFile(o, file));
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(tool, {QString::fromStdString(file)});
            ASSERT_TRUE(p.waitForFinished(60000));
            const QString out = QString::fromUtf8(p.readAll());
            for (const QString& line : out.split('\n'))
                EXPECT_FALSE(line.startsWith(QStringLiteral("Error"))) << o.sopClassUid << ": " << line.toStdString();
            // The file says who wrote it: this program, not the toolkit.
            DcmFileFormat ff;
            ASSERT_TRUE(ff.loadFile(file.c_str()).good());
            EXPECT_EQ(text(*ff.getMetaInfo(), DCM_ImplementationClassUID), kImplementationClassUid);
            EXPECT_EQ(text(*ff.getMetaInfo(), DCM_ImplementationVersionName), kImplementationVersion);
        }
    }
}

TEST_F(DicomObjectsTest, OrderAndPictureAttributesAreCarried) {
    const WorklistIdentity order = anOrder();
    const auto objs = objects(job("阿卜杜热合曼·买买提艾力·吐尔", 2, &order, ""));
    ASSERT_EQ(objs.size(), 2u);
    for (const DicomObject& o : objs) {
        SCOPED_TRACE(o.sopClassUid);
        DcmDataset& d = *o.dataset;
        // The worklist's whole name, not the form's cut one.
        EXPECT_EQ(text(d, DCM_PatientName), "阿卜杜热合曼·买买提艾力·吐尔逊江木");
        EXPECT_EQ(text(d, DCM_PatientSex), "O");
        EXPECT_EQ(text(d, DCM_AccessionNumber), "ACC077");
        EXPECT_EQ(text(d, DCM_StudyInstanceUID), "1.2.826.0.1.3680043.2.9.77");
        EXPECT_EQ(text(d, DCM_StudyDescription), "肝胆胰脾超声");
        EXPECT_EQ(text(d, DCM_ReferringPhysicianName), "Zhao^Li=赵^立");
        EXPECT_EQ(text(d, DCM_InstitutionName), "城南医院");
        EXPECT_EQ(text(d, DCM_StationName), "US-ROOM-1");
        DcmItem* req = nullptr;
        ASSERT_TRUE(d.findAndGetSequenceItem(DCM_RequestAttributesSequence, req, 0).good());
        EXPECT_EQ(text(*req, DCM_RequestedProcedureID), "RP077");
        EXPECT_EQ(text(*req, DCM_ScheduledProcedureStepID), "SPS077");
        EXPECT_EQ(text(*req, DCM_AccessionNumber), "ACC077");
        if (o.sopClassUid == UID_SecondaryCaptureImageStorage) {
            EXPECT_EQ(text(d, DCM_BurnedInAnnotation), "YES");
            EXPECT_EQ(text(d, DCM_LossyImageCompression), "01");
            EXPECT_EQ(text(d, DCM_LossyImageCompressionMethod), "ISO_10918_1");
            EXPECT_GT(std::stod(text(d, DCM_LossyImageCompressionRatio)), 1.0);
            EXPECT_TRUE(d.tagExists(DCM_PatientOrientation));
            EXPECT_TRUE(d.tagExists(DCM_Laterality));
        }
    }
    // A walk-in: the study described in the station's words, no request.
    const auto walkIn = objects(job("李四", 1, nullptr, "M"));
    EXPECT_EQ(text(*walkIn[0].dataset, DCM_StudyDescription), "超声检查");
    EXPECT_EQ(text(*walkIn[0].dataset, DCM_ReferringPhysicianName), "李医生");
    EXPECT_FALSE(walkIn[0].dataset->tagExists(DCM_RequestAttributesSequence));
}

// The sex sent is what the physician's box or the worklist said; a birth date only when it is one.
TEST_F(DicomObjectsTest, SexAndBirthDateAreSentOnlyAsSaid) {
    struct Case {
        const char* boxCode;  // what the window recorded from the sex box (walk-in)
        int rowSex;           // the row's 性别 (a blank box files 2)
        const char* sent;
    };
    const Case walkIns[] = {{"M", 1, "M"}, {"F", 2, "F"}, {"", 2, ""}, {"O", 2, "O"}};
    for (const Case& c : walkIns) {
        SCOPED_TRACE(c.boxCode);
        const auto objs = objects(job("王五", c.rowSex, nullptr, c.boxCode));
        EXPECT_EQ(text(*objs[0].dataset, DCM_PatientSex), c.sent);
    }
    struct Birth {
        const char* worklist;
        const char* sent;
    };
    const Birth births[] = {{"19800305", "19800305"}, {"1980", ""}, {"1980.03.05", ""}, {"19800230", ""}, {"", ""}};
    for (const Birth& b : births) {
        SCOPED_TRACE(b.worklist);
        WorklistIdentity w = anOrder();
        w.birthDate = b.worklist;
        const auto objs = objects(job("赵六", 2, &w, ""));
        for (const DicomObject& o : objs) {
            EXPECT_EQ(text(*o.dataset, DCM_PatientBirthDate), b.sent);
            // The bad text is nowhere else in the object either.
            // UIDs are left out: a random one may hold "1980" by chance.
            if (std::string(b.sent).empty() && *b.worklist) {
                DcmStack stack;
                while (o.dataset->nextObject(stack, OFTrue).good()) {
                    auto* e = dynamic_cast<DcmElement*>(stack.top());
                    if (!e || e->ident() == EVR_UI || e->ident() == EVR_SQ || e->isaString() == OFFalse) continue;
                    OFString value;
                    if (e->getOFStringArray(value).good()) {
                        EXPECT_EQ(std::string(value.c_str()).find(b.worklist), std::string::npos) << e->getTag().toString();
                    }
                }
            }
        }
    }
}

// A PACS that will never take one kind: what it kept is remembered, the automatic retries stop, the
// reason is kept in words, and a send by hand tries everything again.
TEST_F(DicomObjectsTest, RefusedKindLeavesTheOutboxUntilSentByHand) {
    const SendJob j = job("张三", 2, nullptr, "F");
    DicomRecords dr(db().table());
    const QDateTime t0(QDate(2026, 3, 5), QTime(10, 0));
    ASSERT_TRUE(dr.enqueue(j.rowid, t0));
    NetResult r;
    r.refused = r.permanent = true;
    r.stored = {j.identity.imageUid};
    r.message = "PACS 不接收报告单 PDF";
    recordOutcome(db(), j.rowid, r, t0);
    const SendStatus s = dr.status(j.rowid);
    EXPECT_EQ(s.state, SendState::Refused);
    EXPECT_EQ(s.lastError, "PACS 不接收报告单 PDF");
    EXPECT_EQ(dr.outboxSize(), 0);
    EXPECT_TRUE(dr.due(t0.addDays(30)).empty());
    EXPECT_EQ(dr.identity(j.rowid)->stored, std::vector<std::string>{j.identity.imageUid});
    // By hand: queued again, and nothing counted as kept any more.
    ASSERT_TRUE(dr.enqueue(j.rowid, t0.addSecs(60)));
    EXPECT_EQ(dr.status(j.rowid).state, SendState::Waiting);
    EXPECT_TRUE(dr.identity(j.rowid)->stored.empty());
}
