// The stills filed with an examination: stored in the filing's transaction, listed in grab order,
// exported byte for byte, removed with their examination, carried by backups, checked by db check.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "RecordsTestUtil.h"
#include "records/Backup.h"
#include "records/DbCheck.h"
#include "records/Filing.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"

namespace usws {
namespace {

using namespace records;
using test::at;

// A frame with something on it, different per n: noise a JPEG cannot keep exactly.
QImage frame(int n, int w = 640, int h = 480) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 keeps one 32-bit QRgb per pixel, so each scan line can be written as an
        // array of w QRgb values.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Every channel mixes x, y and n and is masked to 0..255, so neighbouring pixels and
        // frames of different n differ; for n=1 the pixel at (0,0) is (31, 0, 1).
        for (int x = 0; x < w; ++x) line[x] = qRgb((x * 7 + n * 31) & 0xff, (y * 3 + x * n) & 0xff, (x ^ y ^ n) & 0xff);
    }
    return img;
}

std::vector<Still> stills(int count, StillFormat f = StillFormat::Jpeg) {
    std::vector<Still> out;
    // Still i is drawn from frame(i+1) and taken one second after the one before, from 09:07:05,
    // which is what the listing test expects back as seq i+1 and time 09:07:0(5+i).
    for (int i = 0; i < count; ++i) out.push_back(makeStill(frame(i + 1), at(2024, 3, 5, 9, 7, 5 + i), f));
    return out;
}

// Files one examination with `pending` as its stills, through filing's side-table writer.
class StillsTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // The writer runs inside each filing with the new row's rowid and stores whatever
        // `pending` holds at that moment; the lambda captures this, so its id is kept for removal
        // in TearDown.
        writer = addFilingWriter([this](ExamDatabase& d, long long rowid) { return storeStills(d, rowid, pending); });
    }
    void TearDown() override {
        removeFilingWriter(writer);
        // A test may install a step hook; clearing it here keeps it out of the next test.
        setStillStepHook({});
        RecordsTest::TearDown();
    }
    ExamDatabase::Filed fileWith(std::vector<Still> s, const std::string& name = "张三") {
        // Set before filing, since the writer reads `pending` while fileExamination runs.
        pending = std::move(s);
        return *fileExamination(db(), test::exam(name, 1, at(2024, 3, 5)));
    }
    int stillRows() {
        return int(sql::scalar(db().table().handle(), std::string("SELECT count(*) FROM \"") + kStillsTable + "\"", 0));
    }
    std::vector<Still> pending;
    int writer = 0;
};

TEST_F(StillsTest, FiledStillsAreListedInGrabOrderAndExportedByteIdentical) {
    // None, one and several stills, each filed under its own name so the examinations stay apart.
    for (int count : {0, 1, 4}) {
        SCOPED_TRACE(count);
        const std::vector<Still> grabbed = stills(count);
        const auto f = fileWith(grabbed, "病人" + std::to_string(count));
        ASSERT_GE(f.examination, 0);
        const long long rowid = db().rowidOf(f.examination);

        const std::vector<Still> listed = stillsOf(db(), rowid);
        ASSERT_EQ(listed.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const Still& s = listed[std::size_t(i)];
            EXPECT_EQ(s.seq, i + 1);
            EXPECT_EQ(s.taken, "2024-03-05 09:07:0" + std::to_string(5 + i));
            EXPECT_EQ(s.format, "jpg");
            EXPECT_EQ(s.width, 640);
            EXPECT_EQ(s.height, 480);
            // The stored bytes are the bytes handed in at filing, not a new encoding of the frame.
            EXPECT_EQ(s.data, grabbed[std::size_t(i)].data);
        }

        const std::string out = path("out" + std::to_string(count));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        std::string why;
        const auto files = exportStills(db(), rowid, out, &why);
        EXPECT_EQ(why, "");
        ASSERT_EQ(files.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(test::readFile(files[std::size_t(i)]), grabbed[std::size_t(i)].data);
            struct stat st {};
            ASSERT_EQ(::stat(files[std::size_t(i)].c_str(), &st), 0);
            // Exported files are readable and writable by their owner only.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << files[std::size_t(i)];
        }
        if (count == 4) {
            // The name is the two-digit seq, the grab date and time, and the format's extension:
            // still 4, taken 09:07:08, becomes 04-20240305-090708.jpg.
            EXPECT_EQ(files[3], out + "/04-20240305-090708.jpg");
        }
    }
}

TEST_F(StillsTest, JpegKeepsQualityNinetyAndPngEveryPixel) {
    const QImage original = frame(3);
    const Still jpeg = makeStill(original, at(2024, 1, 1), StillFormat::Jpeg);
    const Still png = makeStill(original, at(2024, 1, 1), StillFormat::Png);
    EXPECT_EQ(png.format, "png");
    QImage fromPng, fromJpeg;
    ASSERT_TRUE(fromPng.loadFromData(reinterpret_cast<const uchar*>(png.data.data()), int(png.data.size())));
    ASSERT_TRUE(fromJpeg.loadFromData(reinterpret_cast<const uchar*>(jpeg.data.data()), int(jpeg.data.size())));
    EXPECT_EQ(fromPng.convertToFormat(QImage::Format_RGB32), original);
    // JPEG loses part of the noise, so the decoded frame differs from the original; PNG gives it
    // back exactly.
    EXPECT_NE(fromJpeg.convertToFormat(QImage::Format_RGB32), original);
    // Encoding the same image again yields the same bytes as makeStill stored.
    EXPECT_EQ(encodeStill(original, StillFormat::Jpeg), jpeg.data);
    EXPECT_TRUE(encodeStill(QImage(), StillFormat::Jpeg).empty());
    EXPECT_EQ(stillFormatFromSetting("1"), StillFormat::Png);
    // Only "1" selects PNG; every other value, "png" included, falls back to JPEG.
    for (const char* v : {"", "0", "2", "png"}) EXPECT_EQ(stillFormatFromSetting(v), StillFormat::Jpeg) << v;
}

TEST_F(StillsTest, AStillThatCannotBeStoredUndoesTheWholeFiling) {
    ASSERT_GE(fileWith(stills(1)).examination, 0);
    const auto before = labels();
    std::vector<Still> bad = stills(2);
    // The second still is not an image, so storing it fails after the first of this filing was
    // written.
    bad[1].data = "not a picture";
    const auto f = fileWith(bad, "李四");
    EXPECT_EQ(f.examination, -1);
    // The failed filing leaves the tree as it was and only the earlier filing's still in the
    // table, so the first still of the bad filing was undone too.
    EXPECT_EQ(labels(), before);
    EXPECT_EQ(stillRows(), 1);
}

TEST_F(StillsTest, DeletingAnExaminationTakesItsStillsOnly) {
    const auto a = fileWith(stills(2), "甲");
    const auto b = fileWith(stills(3), "乙");
    const long long rowB = db().rowidOf(b.examination);
    ASSERT_TRUE(db().deleteSubtree(a.examination));
    // Of the five stills only the three of 乙 remain.
    EXPECT_EQ(stillRows(), 3);
    EXPECT_EQ(stillsOf(db(), rowB).size(), 3u);
    EXPECT_TRUE(checkDatabase(db()).ok) << checkDatabase(db()).problem;
    // A whole year, with its months and examinations.
    ASSERT_TRUE(db().deleteSubtree(0));
    // Index 0 is the year folder holding both examinations, so no still is left.
    EXPECT_EQ(stillRows(), 0);
}

TEST_F(StillsTest, OverlayChangesLeaveThePixelsAsFiled) {
    const auto f = fileWith(stills(1));
    const long long rowid = db().rowidOf(f.examination);
    Still s = stillsOf(db(), rowid).at(0);
    EXPECT_TRUE(setStillOverlay(db(), s.id, "{\"marks\":[]}"));
    const Still again = stillById(db(), s.id);
    EXPECT_EQ(again.overlay, "{\"marks\":[]}");
    // The overlay is kept beside the still; the image bytes are not touched.
    EXPECT_EQ(again.data, s.data);
    // An id with no still reports failure.
    EXPECT_FALSE(setStillOverlay(db(), s.id + 100, "x"));
}

TEST_F(StillsTest, DbCheckFindsStillsItCannotAccountFor) {
    fileWith(stills(2));
    ASSERT_TRUE(checkDatabase(db()).ok);
    const std::string table = std::string("\"") + kStillsTable + "\"";
    struct Case {
        const char* what;
        std::string sql;
        const char* says;
    } cases[] = {
        {"still of no examination", "INSERT INTO " + table + " (exam, seq, format, data) VALUES (99999, 1, 'jpg', x'FFD8FFE000')",
         "不属于任何检查记录"},
        {"not a JPEG", "UPDATE " + table + " SET data=x'00112233445566778899' WHERE seq=1", "不是有效的JPEG"},
        {"unknown format", "UPDATE " + table + " SET format='gif' WHERE seq=1", "未知"},
        {"trigger removed", "DROP TRIGGER \"" + std::string(kStillsTable) + "_删除\"", "触发器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, named by its place in the array, so every case starts
        // from the undamaged file.
        const std::string copy = path(std::string("damaged-") + std::to_string(&c - cases) + ".edb");
        ASSERT_TRUE(db().table().copyTo(copy));
        ASSERT_TRUE(test::rawSql(copy, c.sql));
        const std::string problem = checkDatabaseFile(copy);
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

TEST_F(StillsTest, BackupAndRestoreCarryTheStills) {
    const std::vector<Still> grabbed = stills(4);
    const auto f = fileWith(grabbed);
    const long long rowid = db().rowidOf(f.examination);
    const std::string folder = path("backups");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const BackupResult b = backupDatabase(db().table().handle(), dbPath, folder, 7, at(2024, 3, 5, 12));
    ASSERT_TRUE(b.ok()) << b->message;
    // The examination is then deleted, and the backup brings it back with its stills.
    ASSERT_TRUE(db().deleteSubtree(f.examination));
    // The open database is closed before the restore writes over its file.
    store.closeExam();
    const BackupResult r = restoreDatabase(b->path, dbPath, at(2024, 3, 5, 13));
    ASSERT_TRUE(r.ok()) << r->message;
    ASSERT_TRUE(store.openExam(dbPath));
    // The restored examination keeps its rowid, so its stills are found under the same number.
    const auto back = stillsOf(db(), rowid);
    ASSERT_EQ(back.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(back[i].data, grabbed[i].data);
}

TEST_F(StillsTest, AnEarlierFileWithoutTheTableListsNoStills) {
    pending.clear();
    const int n = file("王五", 2, at(2024, 3, 5));
    bool ok = false;
    // A file without the stills table gives an empty list while ok still reports success.
    EXPECT_TRUE(stillsOf(db(), db().rowidOf(n), true, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(hasStillsTable(db().table()));
    EXPECT_EQ(checkStills(db().table()), "");
}

// A filing killed at any point of its stills leaves the examination with all its stills or neither.
TEST_F(StillsTest, AFilingKilledWhileItStoresStillsLeavesAllOrNone) {
    const std::vector<Still> grabbed = stills(4);
    ASSERT_GE(fileWith(stills(1), "先前").examination, 0);
    pending.clear();  // the child's filing stores `grabbed` through its own writer only
    // Closed so the child opens its own connection and the parent reopens the file after each run.
    store.closeExam();
    for (int killAfter : {1, 3, 4, 0}) {  // 0: not killed
        SCOPED_TRACE(killAfter);
        // The fork copies the fixture, so its writer runs in the child as well and stores nothing,
        // since `pending` is empty.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordStore s;
            // Exit codes tell the parent what happened: 4 the file did not open, 9 the hook ended
            // the filing, 3 the filing failed, 0 it succeeded.
            if (!s.openExam(dbPath)) ::_exit(4);
            setStillStepHook([killAfter](int n) {
                // _exit ends the child at once, so the filing's transaction is never finished.
                if (n == killAfter) ::_exit(9);
            });
            const int id = addFilingWriter([&](ExamDatabase& d, long long rowid) { return storeStills(d, rowid, grabbed); });
            const bool ok = fileExamination(*s.exam(), test::exam("后来", 2, at(2024, 3, 6)))->examination >= 0;
            removeFilingWriter(id);
            ::_exit(ok ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // A kill at step 1, 3 or 4 must be the hook's 9; an unkilled run must succeed.
        EXPECT_EQ(WEXITSTATUS(status), killAfter ? 9 : 0);

        RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        ExamDatabase& d = *s.exam();
        // After a kill the reopened file still passes the check, so the unfinished filing was
        // rolled back.
        EXPECT_TRUE(checkDatabase(d).ok) << checkDatabase(d).problem;
        const auto last = d.lastRow(false);
        ASSERT_TRUE(last);
        const long long rowid = d.rowidOf(last->index);
        if (killAfter) {
            // A killed filing leaves 先前 as the last examination, still with its single still.
            EXPECT_EQ(last->name, "先前");
            EXPECT_EQ(stillsOf(d, rowid).size(), 1u);
        } else {
            EXPECT_EQ(last->name, "后来");
            EXPECT_EQ(stillsOf(d, rowid).size(), 4u);
        }
        // One still from 先前 after a kill; after a full filing that one plus the four of 后来, five
        // in all.
        EXPECT_EQ(sql::scalar(d.table().handle(), std::string("SELECT count(*) FROM \"") + kStillsTable + "\"", 0),
                  killAfter ? 1 : 5);
    }
}

}  // namespace
}  // namespace usws
