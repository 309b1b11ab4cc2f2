// An amended report the PACS already has goes again as new instances of the same study, and what the
// replaced instances reached stays known; one that never arrived simply goes with the correction.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "records/Filing.h"
#include "common/Clock.h"
#include "dicom/DicomAmend.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomServers.h"    // tests/dicom
#include "dicom/DicomTestFiles.h"  // tests/dicom
#include "records/Amend.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"
#include "support/TestSupport.h"
#include "tools/RunTool.h"

using namespace usws;
using namespace usws::dicom;

namespace {

std::string jpegOf(QColor ground) {
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(ground);
    QPainter p(&img);
    p.fillRect(8, 8, 80, 60, Qt::white);
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return b.toStdString();
}

const QDateTime kFiled(QDate(2026, 3, 5), QTime(9, 30));
const QDateTime kSent(QDate(2026, 3, 5), QTime(10, 0));
const QDateTime kAmended(QDate(2026, 3, 6), QTime(8, 15));

class AmendResendTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        // What the window's DICOM controller does on an amendment.
        listener_ = records::addAmendedListener([this](records::ExamDatabase& db, int index, int version) {
            queued_.push_back(queueAmendedReport(db, index, version, Clock::now()));
        });
    }
    void TearDown() override {
        records::removeAmendedListener(listener_);
        TempDirTest::TearDown();
    }
    records::ExamDatabase& db() { return *store_.exam(); }

    // A filed examination with two stills, prepared for sending (its UIDs made).
    SendJob fileAndPrepare() {
        Clock::setFixed(kFiled);
        records::ExamRecord r;
        r.name = "张三";
        r.sex = 2;
        r.age = "45";
        r.department = "内科";
        r.examiner = "王医生";
        r.findings = "肝脏大小形态正常。";
        r.impression = "肝脏未见明显异常";
        r.time = kFiled;
        r.picture = jpegOf(Qt::darkGray);
        const int item = records::fileExamination(db(), r)->examination;
        DicomRecords dr(db().table());
        std::vector<records::Still> stills;
        for (int i = 0; i < 2; ++i) {
            QImage img(160, 120, QImage::Format_RGB32);
            img.fill(i ? Qt::darkBlue : Qt::darkGreen);
            stills.push_back(records::makeStill(img, kFiled.addSecs(60 * (i + 1)), records::StillFormat::Jpeg));
        }
        EXPECT_TRUE(records::storeStills(db(), dr.rowidOf(item), stills));
        std::string err;
        auto job = prepareSend(db(), item, err);
        EXPECT_TRUE(job) << err;
        return *job;
    }
    records::AmendResult amend(int item, const std::string& impression) {
        Clock::setFixed(kAmended);
        records::ExamRecord form = *db().row(item);
        form.impression = impression;
        form.picture = jpegOf(Qt::darkRed);
        return records::amendExamination(db(), item, form, "结论笔误");
    }
    static std::vector<std::string> stillUids(const SendJob& j) {
        std::vector<std::string> out;
        for (const auto& s : j.stills) out.push_back(s.sopUid);
        return out;
    }

    std::string dbPath_;
    records::RecordStore store_;
    int listener_ = 0;
    std::vector<bool> queued_;
};

}  // namespace

// Where the replaced instances got decides: new instances only for what the PACS has; the earlier
// state kept in words; the stills (unchanged by an amendment) never sent twice.
TEST_F(AmendResendTest, OnlyWhatReachedThePacsIsReplacedAndItsStateIsKept) {
    enum class Before { NotSent, Waiting, Sent, PdfRefused, SentByOlderBuild };
    struct Case {
        const char* what;
        Before before;
        bool queued;
        SendState after;
        const char* earlier;  // the replaced instances in words ("" when none)
    };
    const Case cases[] = {
        {"never sent", Before::NotSent, false, SendState::NotSent, ""},
        {"waiting, nothing arrived", Before::Waiting, false, SendState::Retrying, ""},
        {"sent", Before::Sent, true, SendState::Waiting, "第 1 版：已发送 2026-03-05 10:00"},
        {"picture kept, PDF refused", Before::PdfRefused, true, SendState::Waiting,
         "第 1 版：部分已存（报告图像），拒收（PACS 不接收报告单 PDF）"},
        {"sent before the kept list", Before::SentByOlderBuild, true, SendState::Waiting,
         "第 1 版：已发送 2026-03-05 10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SendJob j = fileAndPrepare();
        DicomRecords dr(db().table());
        std::vector<std::string> all = {j.identity.imageUid, j.identity.pdfUid};
        for (const auto& u : stillUids(j)) all.push_back(u);
        NetResult r;
        switch (c.before) {
        case Before::NotSent: break;
        case Before::Waiting:
            dr.enqueue(j.rowid, kSent);
            r.unreachable = true;
            r.message = "无法连接";
            recordOutcome(db(), j.rowid, r, kSent);
            break;
        case Before::Sent:
            dr.enqueue(j.rowid, kSent);
            r.ok = true;
            r.stored = all;
            recordOutcome(db(), j.rowid, r, kSent);
            break;
        case Before::PdfRefused:
            dr.enqueue(j.rowid, kSent);
            r.refused = r.permanent = true;
            r.stored = {j.identity.imageUid, all[2], all[3]};
            r.message = "PACS 不接收报告单 PDF";
            recordOutcome(db(), j.rowid, r, kSent);
            break;
        case Before::SentByOlderBuild: dr.markSent(j.rowid, kSent); break;
        }
        queued_.clear();
        ASSERT_TRUE(amend(j.index, "肝囊肿").ok);
        ASSERT_EQ(queued_, std::vector<bool>{c.queued});

        const StudyIdentity now = *dr.identity(j.rowid);
        EXPECT_EQ(now.studyUid, j.identity.studyUid);
        EXPECT_EQ(now.imageSeriesUid, j.identity.imageSeriesUid);
        EXPECT_EQ(now.pdfSeriesUid, j.identity.pdfSeriesUid);
        EXPECT_EQ(now.imageUid != j.identity.imageUid, c.queued);
        EXPECT_EQ(now.pdfUid != j.identity.pdfUid, c.queued);
        EXPECT_TRUE(test::validUid(now.imageUid) && test::validUid(now.pdfUid));
        EXPECT_EQ(dr.status(j.rowid).state, c.after);
        const auto earlier = earlierInstances(db().table(), j.rowid);
        ASSERT_EQ(earlier.size(), *c.earlier ? 1u : 0u);
        if (*c.earlier) {
            EXPECT_EQ(earlierText(earlier[0]), c.earlier);
            EXPECT_EQ(earlier[0].imageUid, j.identity.imageUid);
            EXPECT_EQ(earlier[0].pdfUid, j.identity.pdfUid);
            // The stills the PACS kept count as kept still; the new picture and PDF do not.
            std::vector<std::string> keptStills = c.before == Before::SentByOlderBuild
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{all[2], all[3]};
            EXPECT_EQ(now.stored, keptStills);
            EXPECT_EQ(dr.status(j.rowid).nextAttempt, kAmended);  // due at once
        }
        // The next send: the corrected report, numbered as its version, the stills as they were.
        std::string err;
        const auto next = prepareSend(db(), j.index, err);
        ASSERT_TRUE(next) << err;
        EXPECT_EQ(stillUids(*next), stillUids(j));
        EXPECT_EQ(next->record.impression, "肝囊肿");
        EXPECT_EQ(next->instanceNumber, 2);
        EXPECT_NE(next->amendmentMark.find("更正报告"), std::string::npos) << next->amendmentMark;
        if (c.before == Before::Sent) {
            // Amended again before the new instances went out: they carry the newer version, and
            // nothing more is replaced.
            queued_.clear();
            ASSERT_TRUE(amend(j.index, "肝囊肿（多发）").ok);
            EXPECT_EQ(queued_, std::vector<bool>{false});
            EXPECT_EQ(dr.identity(j.rowid)->imageUid, now.imageUid);
            EXPECT_EQ(earlierInstances(db().table(), j.rowid).size(), 1u);
            EXPECT_EQ(prepareSend(db(), j.index, err)->instanceNumber, 3);
        }
    }
}

// Against a peer that keeps every file it receives: the amendment adds a picture and a PDF to the same
// study and series, the first ones stay, the stills do not travel again, the PDF says it is amended.
TEST_F(AmendResendTest, AmendedReportReachesThePeerAsNewInstancesOfTheStudy) {
    test::StoreServer peer(QString::fromStdString(path("storescp")),
                           {"SecondaryCaptureImageStorage", "EncapsulatedPDFStorage"});
    ASSERT_TRUE(peer.start());
    DicomServer s;
    s.host = "127.0.0.1";
    s.port = peer.port();
    AppState state;
    const SendJob j = fileAndPrepare();
    ASSERT_TRUE(sendExamination(db(), j.index, s, state, kSent).ok);
    const auto first = test::receivedObjects(peer);
    ASSERT_EQ(first.size(), 4u);

    ASSERT_TRUE(amend(j.index, "肝囊肿").ok);
    ASSERT_EQ(queued_, std::vector<bool>{true});
    EXPECT_EQ(deliverDue(db(), s, state, kAmended.addSecs(1)), 1);
    DicomRecords dr(db().table());
    EXPECT_EQ(dr.status(j.rowid).state, SendState::Sent);
    EXPECT_EQ(dr.outboxSize(), 0);

    const auto all = test::receivedObjects(peer);
    ASSERT_EQ(all.size(), 6u);
    std::set<std::string> before;
    for (const auto& o : first) before.insert(o.sopInstance);
    int newPictures = 0, newPdfs = 0;
    for (const auto& o : all) {
        EXPECT_EQ(o.study, j.identity.studyUid);
        if (before.count(o.sopInstance)) continue;
        SCOPED_TRACE(o.file);
        EXPECT_EQ(o.instanceNumber, "2");
        EXPECT_EQ(test::dciodvfyErrors(o.file).join(QLatin1Char(10)).toStdString(), "");
        if (o.sopClass == UID_SecondaryCaptureImageStorage) {
            ++newPictures;
            EXPECT_EQ(o.series, j.identity.imageSeriesUid);
        } else {
            ++newPdfs;
            EXPECT_EQ(o.series, j.identity.pdfSeriesUid);
            DcmFileFormat ff;
            ASSERT_TRUE(ff.loadFile(o.file.c_str()).good());
            const Uint8* bytes = nullptr;
            unsigned long n = 0;
            ASSERT_TRUE(ff.getDataset()->findAndGetUint8Array(DCM_EncapsulatedDocument, bytes, &n).good());
            test::writeFile(path("amended.pdf"), std::string(reinterpret_cast<const char*>(bytes), n));
        }
    }
    EXPECT_EQ(newPictures, 1);
    EXPECT_EQ(newPdfs, 1);
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(path("amended.pdf")), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("肝囊肿"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("更正报告"))) << text.toStdString();

    // The first send's state stays readable beside the new one, and both sends are in the log.
    const auto earlier = earlierInstances(db().table(), j.rowid);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlierText(earlier[0]), "第 1 版：已发送 2026-03-05 10:00");
    int sends = 0;
    for (const auto& e : readLog(db().table()))
        if (e.what.find("发送项目索引") != std::string::npos && e.status == "成功") ++sends;
    EXPECT_EQ(sends, 2);

    // The command line lists every instance with what became of it, the replaced ones included.
    store_.closeAll();
    const auto out = test::runUswsctl({"dicom", "instances", QString::fromStdString(dbPath_), QString::number(j.index)});
    ASSERT_EQ(out.code, 0) << out.err;
    const auto uid = [&](const std::string& kind) {
        for (const auto& o : all)
            if (!before.count(o.sopInstance) && (o.sopClass == UID_SecondaryCaptureImageStorage) == (kind == "SC"))
                return o.sopInstance;
        return std::string();
    };
    const std::vector<std::string> lines = {
        "类型\t版本\tSOP实例UID\t状态\n",
        "报告图像\t2\t" + uid("SC") + "\t已存\n",
        "报告单 PDF\t2\t" + uid("PDF") + "\t已存\n",
        "静态图像 1\t\t" + j.stills[0].sopUid + "\t已存\n",
        "静态图像 2\t\t" + j.stills[1].sopUid + "\t已存\n",
        "报告图像\t1\t" + j.identity.imageUid + "\t已存（已取代）\n",
        "报告单 PDF\t1\t" + j.identity.pdfUid + "\t已存（已取代）\n",
    };
    std::string want;
    for (const auto& l : lines) want += l;
    EXPECT_EQ(out.out, want);
}

// The program ended between committing an amendment and queueing it (here: nobody listened): the
// outbox's next round finds the amendment newer than the last send and queues it, once; an amended
// examination that never went out is left alone.
TEST_F(AmendResendTest, AnAmendmentWhoseQueueingWasLostIsQueuedByTheOutbox) {
    records::removeAmendedListener(listener_);
    listener_ = 0;
    const SendJob sent = fileAndPrepare();
    const SendJob never = fileAndPrepare();
    DicomRecords dr(db().table());
    NetResult ok;
    ok.ok = true;
    ok.stored = {sent.identity.imageUid, sent.identity.pdfUid};
    recordOutcome(db(), sent.rowid, ok, kSent);
    ASSERT_TRUE(amend(sent.index, "肝囊肿").ok);
    ASSERT_TRUE(amend(never.index, "肝囊肿").ok);
    EXPECT_EQ(dr.identity(sent.rowid)->imageUid, sent.identity.imageUid);
    EXPECT_EQ(dr.outboxSize(), 0);

    EXPECT_EQ(queueMissedAmendments(db(), kAmended.addSecs(30)), 1);
    EXPECT_NE(dr.identity(sent.rowid)->imageUid, sent.identity.imageUid);
    EXPECT_EQ(dr.identity(never.rowid)->imageUid, never.identity.imageUid);
    EXPECT_EQ(dr.status(sent.rowid).state, SendState::Waiting);
    ASSERT_EQ(earlierInstances(db().table(), sent.rowid).size(), 1u);
    EXPECT_EQ(earlierText(earlierInstances(db().table(), sent.rowid)[0]), "第 1 版：已发送 2026-03-05 10:00");
    // Found once: the next rounds (the resend still waiting, or failed) queue nothing more.
    EXPECT_EQ(queueMissedAmendments(db(), kAmended.addSecs(60)), 0);
    NetResult down;
    down.unreachable = true;
    down.message = "无法连接";
    recordOutcome(db(), sent.rowid, down, kAmended.addSecs(61));
    EXPECT_EQ(queueMissedAmendments(db(), kAmended.addSecs(120)), 0);
    EXPECT_EQ(earlierInstances(db().table(), sent.rowid).size(), 1u);
    // Deleting the examination takes its replaced instances along.
    ASSERT_TRUE(db().deleteSubtree(sent.index));
    EXPECT_EQ(records::sql::scalar(db().table().handle(), "SELECT count(*) FROM records_dicom_earlier", -1), 0);
}
