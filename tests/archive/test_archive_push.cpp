// Rooms pushing to the archive: the backfill of whole files, two rooms at once, a push killed at
// any point and resumed, the server going away in the middle, and the changes after filing
// (amendment, deletion, a patient merged) reaching the archive through the outbox.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QCryptographicHash>
#include <QImage>

#include <thread>

#include "archive/ArchiveFixture.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/Deletion.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"

using namespace usws;
using archive::param;

namespace {

class ArchivePushTest : public test::ArchiveTest {
protected:
    void TearDown() override {
        archive::setPushStepHook({});
        test::ArchiveTest::TearDown();
    }
};

// The examination a form would file, for the given patient.
records::ExamRecord form(const std::string& name, int sex, const QDateTime& when, const std::string& impression) {
    records::ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.age = "40";
    r.department = "内科";
    r.findings = "肝脏大小形态正常。";
    r.impression = impression;
    r.examiner = "陈静";
    r.time = when;
    return r;
}

// A still of its own pixels (the shade tells them apart).
records::Still still(int shade, int second) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, shade / 2));
    return records::makeStill(image, QDateTime(QDate(2026, 3, 5), QTime(9, 30, second)), records::StillFormat::Jpeg);
}

// The archive's stills of an examination: "seq overlay md5" per still, in order.
std::string archivedStills(archive::PgConnection& pg, const std::string& uid) {
    auto r = pg.exec("SELECT coalesce(string_agg(seq || ' ' || overlay || ' ' || md5(data), ';' ORDER BY seq), '')"
                     " FROM stills WHERE uid = $1",
                     {param(uid)});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.text(0, 0);
}

std::string localStills(records::ExamDatabase& db, long long rowid) {
    std::string out;
    for (const auto& s : records::stillsOf(db, rowid)) {
        if (!out.empty()) out += ";";
        out += std::to_string(s.seq) + " " + s.overlay + " " +
               QCryptographicHash::hash(QByteArray::fromStdString(s.data), QCryptographicHash::Md5).toHex().toStdString();
    }
    return out;
}

}  // namespace

TEST_F(ArchivePushTest, TwoRoomsBackfillAtOnceAndTheArchiveHoldsBothExactly) {
    auto one = room("一室", 120, 11);
    auto two = room("二室", 90, 22);
    archive::PushResult r1, r2;
    std::vector<std::pair<long long, long long>> progress;
    std::thread a([&] {
        archive::PgConnection c;
        ASSERT_TRUE(c.open(server_));
        r1 = archive::pushOutbox(one->db(), c, {"一室", 25},
                                 [&](long long done, long long total) { progress.emplace_back(done, total); });
    });
    std::thread b([&] {
        archive::PgConnection c;
        ASSERT_TRUE(c.open(server_));
        r2 = archive::pushOutbox(two->db(), c, {"二室", 16});
    });
    a.join();
    b.join();
    ASSERT_TRUE(r1.ok) << r1.why;
    ASSERT_TRUE(r2.ok) << r2.why;
    EXPECT_EQ(r1.sent, 120);
    EXPECT_EQ(r1.left, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<long long, long long>(120, 120)));
    test::expectArchiveHoldsRoom(pg_, *one, "一室");
    test::expectArchiveHoldsRoom(pg_, *two, "二室");
    EXPECT_EQ(count("SELECT count(*) FROM examinations"), 210);
    EXPECT_EQ(count("SELECT count(DISTINCT room) FROM stations"), 2);
    // The rooms' audit trails went with them.
    EXPECT_EQ(count("SELECT count(*) FROM room_audit WHERE station = $1", {param(archive::roomStation(one->db()))}),
              records::sql::scalar(one->db().table().handle(), "SELECT count(*) FROM \"records_审计\"", -2));

    // A second push has nothing to send and changes nothing.
    const auto again = archive::pushOutbox(one->db(), pg_, {"一室", 25});
    EXPECT_TRUE(again.ok) << again.why;
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(count("SELECT count(*) FROM examinations"), 210);
}

TEST_F(ArchivePushTest, APushKilledAtAnyPointResumesWithoutLossOrDuplicate) {
    // (batch, step): 1 sent but not committed by the archive, 2 committed but the outbox not trimmed
    // (the reply lost), 3 trimmed.
    const std::pair<int, int> points[] = {{1, 1}, {1, 2}, {2, 3}, {3, 2}, {4, 1}};
    for (const auto& [batch, stepAt] : points) {
        SCOPED_TRACE("killed at batch " + std::to_string(batch) + " step " + std::to_string(stepAt));
        auto r = room("室" + std::to_string(batch) + "_" + std::to_string(stepAt), 45, unsigned(batch * 10 + stepAt));
        const std::string file = r->path;
        r->store.closeExam();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A real abrupt end: no destructor, no rollback of ours, the connection just drops.
            archive::setPushStepHook([b = batch, s = stepAt](int at, int st) {
                if (at == b && st == s) ::raise(SIGKILL);
            });
            records::RecordStore store;
            archive::PgConnection c;
            if (!store.openExam(file) || !c.open(server_)) ::_exit(3);
            archive::pushOutbox(*store.exam(), c, {"室", 10});
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        ASSERT_TRUE(r->store.openExam(file));
        const auto before = archive::outboxStatus(r->db().table());
        EXPECT_GT(before.queued, 0);
        const auto resumed = archive::pushOutbox(r->db(), pg_, {"室", 10});
        ASSERT_TRUE(resumed.ok) << resumed.why;
        EXPECT_EQ(resumed.left, 0);
        test::expectArchiveHoldsRoom(pg_, *r, "resumed");
    }
}

TEST_F(ArchivePushTest, TheServerStoppedMidPushIsWaitedForAndThePushCompletes) {
    auto r = room("一室", 60, 5);
    auto& server = test::PgServer::instance();
    std::thread restart;
    std::vector<std::chrono::milliseconds> waits;
    archive::setPushStepHook([&](int batch, int st) {
        if (batch == 2 && st == 1 && !restart.joinable()) {
            ASSERT_TRUE(server.stop());
            restart = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                server.start();
            });
        }
    });
    const auto result = archive::pushWithRetry(r->db(), server_, {"一室", 15}, 30,
                                               archive::Backoff(std::chrono::milliseconds(50), std::chrono::milliseconds(400)),
                                               {}, [&](std::chrono::milliseconds w) {
                                                   waits.push_back(w);
                                                   std::this_thread::sleep_for(w);
                                               });
    if (restart.joinable()) restart.join();
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(result.ok) << result.why;
    ASSERT_FALSE(waits.empty());
    // The waits grow while the server is away and never pass the longest.
    EXPECT_EQ(waits.front(), std::chrono::milliseconds(50));
    for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], std::min(waits[i - 1] * 2, std::chrono::milliseconds(400)));
    archive::PgConnection check;
    ASSERT_TRUE(check.open(server_)) << check.error();
    test::expectArchiveHoldsRoom(check, *r, "after the restart");
    EXPECT_EQ(archive::outboxStatus(r->db().table()).lastError, "");
}

TEST_F(ArchivePushTest, WithoutTheServerTheRoomKeepsItsQueueAndSaysWhy) {
    auto r = room("一室", 8, 6);
    // Nothing listens on port 1.
    const auto result = archive::pushWithRetry(r->db(), "host=127.0.0.1 port=1 dbname=x user=y sslmode=disable", {"一室", 5},
                                               3, archive::Backoff(std::chrono::milliseconds(1), std::chrono::milliseconds(2)),
                                               {}, [](std::chrono::milliseconds) {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.connectionLost);
    const auto st = archive::outboxStatus(r->db().table());
    EXPECT_EQ(st.queued, 8);
    EXPECT_NE(st.lastError.find("无法连接科室服务器"), std::string::npos) << st.lastError;
    EXPECT_FALSE(st.lastErrorTime.empty());
}

TEST_F(ArchivePushTest, FilingAmendmentDeletionAndMergeReachTheArchiveInOrder) {
    auto r = room("一室", 0, 1);
    auto& db = r->db();
    ASSERT_TRUE(archive::ensureOutbox(db.table()));
    const QDateTime t0(QDate(2026, 3, 5), QTime(9, 0));
    records::PatientChoice who;
    who.id = "M100";
    who.issuer = "XX医院门诊号";
    ASSERT_GE(records::fileExamination(db, form("张三", 1, t0, "脂肪肝"), who)->examination, 0);
    ASSERT_GE(records::fileExamination(db, form("李四", 2, t0.addSecs(600), "胆囊结石"), who)->examination, 0);
    ASSERT_GE(records::fileExamination(db, form("王五", 1, t0.addSecs(1200), "未见异常"))->examination, 0);
    // Filed in the filing's transaction: the outbox holds them before any push.
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 3);

    // A filing that is rolled back (a side table refusing) queues nothing.
    const int refuse = records::addFilingWriter([](records::ExamDatabase&, long long) { return false; });
    EXPECT_LT(records::fileExamination(db, form("赵六", 1, t0.addSecs(1800), "x"))->examination, 0);
    records::removeFilingWriter(refuse);
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 3);

    ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 2}).ok);
    test::expectArchiveHoldsRoom(pg_, *r, "filed");

    // Amend the first, delete the third (as the 记录 page does: audit row, then the rows).
    auto rows = db.treeRows();
    std::vector<int> exams;
    for (const auto& t : rows)
        if (t.image < records::img::FolderClosed) exams.push_back(t.index);
    ASSERT_EQ(exams.size(), 3u);
    const std::string amendedUid = records::examinationUid(db, exams[0]);
    const std::string deletedUid = records::examinationUid(db, exams[2]);
    auto changed = *db.row(exams[0]);
    changed.impression = "脂肪肝（中度）";
    ASSERT_TRUE(records::amendExamination(db, exams[0], changed, "程度写错").ok);
    ASSERT_TRUE(db.transaction([&] { return records::auditDeletion(db, exams[2]) && db.deleteSubtree(exams[2]); }));
    ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 2}).ok);
    test::expectArchiveHoldsRoom(pg_, *r, "amended and deleted");
    EXPECT_EQ(count("SELECT version FROM examinations WHERE uid = $1", {param(amendedUid)}), 2);
    EXPECT_EQ(count("SELECT count(*) FROM examination_versions WHERE uid = $1", {param(amendedUid)}), 2);
    auto gone = pg_.exec("SELECT deleted_at IS NOT NULL, deleted_by FROM examinations WHERE uid = $1", {param(deletedUid)});
    ASSERT_EQ(gone.rows(), 1);
    EXPECT_EQ(gone.text(0, 0), "t");
    EXPECT_NE(gone.text(0, 1).find(records::audit::kSharedUser), std::string::npos) << gone.text(0, 1);

    // The deleted examination is in no view, and only the purge removes it.
    bool ok = false;
    EXPECT_TRUE(archive::archiveSearch(pg_, "未见异常", &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(archive::purgeDeleted(pg_, "2000-01-01"), 0);
    EXPECT_EQ(archive::purgeDeleted(pg_, "2999-01-01"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM examinations WHERE uid = $1", {param(deletedUid)}), 0);
    EXPECT_EQ(count("SELECT count(*) FROM examinations"), 2);

    // A walk-in merged into the numbered patient at the room: the archive follows.
    ASSERT_GE(records::fileExamination(db, form("赵六", 1, t0.addSecs(2400), "肾囊肿"))->examination, 0);
    ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 2}).ok);
    const int walkIn = db.lastRow(false)->index;
    const auto numbered = records::patientsById(db, "M100", "XX医院门诊号");
    ASSERT_EQ(numbered.size(), 1u);
    std::string why;
    ASSERT_TRUE(records::mergePatients(db, numbered[0].key, records::patientOfExamination(db, walkIn)->key, "it", why)) << why;
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 1);
    ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 2}).ok);
    test::expectArchiveHoldsRoom(pg_, *r, "merged");
    EXPECT_EQ(archive::archiveHistory(pg_, "M100", "XX医院门诊号").size(), 3u);
}

TEST_F(ArchivePushTest, AStillsMarksChangedAfterFilingReachTheArchive) {
    // The stills table may be older than the outbox, or come with the first still after it.
    for (const bool outboxFirst : {false, true}) {
        SCOPED_TRACE(outboxFirst ? "outbox made before the first still" : "stills older than the outbox");
        auto r = room(outboxFirst ? "先有队列" : "先有图像", 0, 3);
        auto& db = r->db();
        if (outboxFirst) {
            ASSERT_TRUE(archive::ensureOutbox(db.table()));
        }
        std::vector<records::Still> grabbed = {still(40, 1), still(120, 2), still(200, 3)};
        grabbed[1].overlay = "arrow 10 10 30 30";
        grabbed[2].mmPerPixel = 0.0123456789;  // more digits than a fixed six-decimal text keeps
        const int writer = records::addFilingWriter(
            [&](records::ExamDatabase& d, long long rowid) { return records::storeStills(d, rowid, grabbed); });
        const auto filed = records::fileExamination(db, form("周敏", 2, QDateTime(QDate(2026, 3, 5), QTime(9, 30)), "肝囊肿"));
        records::removeFilingWriter(writer);
        ASSERT_TRUE(filed.ok());
        const int index = filed->examination;
        const long long rowid = db.rowidOf(index);
        const std::string uid = records::examinationUid(db, index);

        ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 10}).ok);
        EXPECT_EQ(archivedStills(pg_, uid), localStills(db, rowid));
        auto mm = pg_.exec("SELECT mm_per_pixel FROM stills WHERE uid = $1 AND seq = 3", {param(uid)});
        ASSERT_EQ(mm.rows(), 1);
        EXPECT_DOUBLE_EQ(std::stod(mm.text(0, 0)), 0.0123456789);

        // The marks of the first still are drawn later, on the 记录 page: the change waits in the
        // outbox and reaches the archive with the next push.
        const auto stills = records::stillsOf(db, rowid, false);
        ASSERT_EQ(stills.size(), 3u);
        ASSERT_TRUE(records::setStillOverlay(db, stills[0].id, "text 5 5 左叶"));
        EXPECT_EQ(archive::outboxStatus(db.table()).queued, 1);
        ASSERT_TRUE(archive::pushOutbox(db, pg_, {"一室", 10}).ok);
        EXPECT_EQ(archivedStills(pg_, uid), localStills(db, rowid));
        EXPECT_NE(archivedStills(pg_, uid).find("text 5 5 左叶"), std::string::npos);
        test::expectArchiveHoldsRoom(pg_, *r, "marks changed");
    }
}

TEST_F(ArchivePushTest, TheBackfillSendsEachOlderExaminationOnceWithItsLaterChanges) {
    auto r = room("一室", 30, 9);
    auto& db = r->db();
    // The outbox is made over 30 examinations filed before it: they wait without an entry each.
    ASSERT_TRUE(archive::ensureOutbox(db.table()));
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 30);
    std::vector<int> exams;
    for (const auto& t : db.treeRows())
        if (t.image < records::img::FolderClosed) exams.push_back(t.index);
    ASSERT_EQ(exams.size(), 30u);
    // Before their turn: the 25th is amended, the 28th deleted, a new one filed.
    const std::string amendedUid = records::examinationUid(db, exams[24]);
    const std::string deletedUid = records::examinationUid(db, exams[27]);
    auto changed = *db.row(exams[24]);
    changed.impression = "更正后的提示";
    ASSERT_TRUE(records::amendExamination(db, exams[24], changed, "笔误").ok);
    ASSERT_TRUE(db.transaction([&] { return records::auditDeletion(db, exams[27]) && db.deleteSubtree(exams[27]); }));
    ASSERT_GE(records::fileExamination(db, form("吴昊", 1, QDateTime(QDate(2026, 5, 1), QTime(8, 0)), "未见异常"))->examination, 0);
    // 28 older ones left, the amendment (sent from its entry, not twice), the deletion and the new one.
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 28 + 3);

    std::vector<std::pair<long long, long long>> progress;
    const auto pushed = archive::pushOutbox(db, pg_, {"一室", 7},
                                            [&](long long done, long long total) { progress.emplace_back(done, total); });
    ASSERT_TRUE(pushed.ok) << pushed.why;
    EXPECT_EQ(pushed.left, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
    test::expectArchiveHoldsRoom(pg_, *r, "backfilled");
    EXPECT_EQ(count("SELECT count(*) FROM examinations"), 30);  // 29 left and the new one
    EXPECT_EQ(count("SELECT count(*) FROM examinations WHERE uid = $1", {param(deletedUid)}), 0);
    EXPECT_EQ(count("SELECT version FROM examinations WHERE uid = $1", {param(amendedUid)}), 2);
    const auto st = archive::outboxStatus(db.table());
    EXPECT_EQ(st.queued, 0);
    EXPECT_TRUE(st.backfilled);
    // Done once: a later filing is all the next push sends.
    ASSERT_GE(records::fileExamination(db, form("郑洁", 2, QDateTime(QDate(2026, 5, 2), QTime(8, 0)), "胆囊息肉"))->examination, 0);
    EXPECT_EQ(archive::outboxStatus(db.table()).queued, 1);
    const auto again = archive::pushOutbox(db, pg_, {"一室", 7});
    ASSERT_TRUE(again.ok) << again.why;
    EXPECT_EQ(again.sent, 1);
    test::expectArchiveHoldsRoom(pg_, *r, "after a later filing");
}
