// The image folder on the desktop, file names from the clock, list captions, and the image list.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "capture/ImageFolder.h"
#include "capture/ImageList.h"
#include "common/AtomicFile.h"
#include "common/Text.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::capture;

class ImageFolderTest : public usws::test::TempDirTest {};

// The prefix passed here already ends in a slash, and the expected path has exactly one slash
// before the folder name, so imageFolderPath appends the name without adding a separator of its
// own.
TEST_F(ImageFolderTest, CreatesTheFolderWithItsReadmeOnce) {
    const std::string folder = imageFolderPath(path() + "/");
    EXPECT_EQ(folder, path() + "/超声检查图片");
    EXPECT_TRUE(ensureImageFolder(folder));
    const std::string readme = usws::test::readFile(folder + "/说明.txt");
    // The readme is a fixed 200-byte GB18030 text and must match readmeBytes() byte for byte.
    EXPECT_EQ(readme.size(), 200u);
    EXPECT_EQ(readme, readmeBytes());
    // After conversion the heading is 13 bytes: three CJK characters of 3 bytes each plus two CRLF
    // pairs of 2 bytes each.
    EXPECT_EQ(fromGb18030(readme).substr(0, 13), "说明：\r\n\r\n");
    // The full-width stop encodes to 2 bytes in GB18030, so the readme's last 2 bytes are compared
    // with it.
    EXPECT_EQ(readme.substr(readme.size() - 2), toGb18030("。"));
    // An existing folder is left alone, also when its readme was deleted.
    removeFile(folder + "/说明.txt");
    EXPECT_TRUE(ensureImageFolder(folder));
    // ensureImageFolder writes the readme only when it creates the folder, so a second call on an
    // existing folder returns true and does not restore the file.
    EXPECT_FALSE(fileExists(folder + "/说明.txt"));
}

TEST_F(ImageFolderTest, FolderThatCannotBeCreatedIsReportedToTheCaller) {
    // A plain file takes the place of the parent directory, so the folder cannot be made beneath
    // it and the failure comes back as false.
    usws::test::writeFile(path("plain"), "x");
    EXPECT_FALSE(ensureImageFolder(path("plain") + "/超声检查图片"));
}

TEST(ImageNames, FileNameAndCaptionFromTheTime) {
    struct Case {
        QDateTime t;
        const char* name;
        const char* caption;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30)), "/d/2024-3-5 9-7-30.bmp", " 9-7-30"},
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5)), "/d/2024-3-5 9-7-5.bmp", " 9-7-5"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "/d/2025-12-31 23-59-59.bmp", " 23-59-59"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)), "/d/2026-1-1 0-0-0.bmp", " 0-0-0"},
    };
    for (const auto& c : cases) {
        const std::string name = imageFileName("/d", c.t);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(imageCaption(name), c.caption);
    }
    // Paths with spaces in folder names take the last space; names without one show the base name.
    EXPECT_EQ(imageCaption("/home/a b/超声检查图片/2024-3-5 9-7-30.bmp"), " 9-7-30");
    EXPECT_EQ(imageCaption("/home/ab/肝脏.png"), "肝脏");
}

class ImageListTest : public usws::test::TempDirTest {
protected:
    // Writes a 120 x 60 BMP of one colour into the test folder and returns its path; the 2:1 shape
    // is what the thumbnail check below depends on.
    std::string makeImage(const std::string& name, QColor c) {
        QImage img(120, 60, QImage::Format_RGB32);
        img.fill(c);
        const std::string p = path(name);
        img.save(QString::fromStdString(p), "BMP");
        return p;
    }
};

TEST_F(ImageListTest, AppendRemoveAndClear) {
    ImageList list;
    const std::string a = makeImage("2024-3-5 9-7-1.bmp", Qt::red);
    const std::string b = makeImage("2024-3-5 9-7-2.bmp", Qt::green);
    const std::string c = makeImage("2024-3-5 9-7-3.bmp", Qt::blue);
    // Each entry is appended with the image read back from its own file.
    for (const auto& p : {a, b, c}) list.append(p, QImage(QString::fromStdString(p)));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.thumbnailCounter(), 3);
    EXPECT_EQ(list.entries()[1].caption, " 9-7-2");
    const QImage& t = list.entries()[1].thumbnail;
    // Thumbnails are always 64 x 64, whatever the shape of the source.
    ASSERT_EQ(t.size(), QSize(64, 64));
    // 120 x 60 fitted into 64 x 64: 64 x 32 centred on white.
    EXPECT_EQ(t.pixel(32, 32), QColor(Qt::green).rgb());
    // The 32-pixel band is centred, so it covers rows 16 to 47 ((64 - 32) / 2 = 16), and row 10 is
    // above it.
    EXPECT_EQ(t.pixel(32, 10), qRgb(255, 255, 255));

    // Removing the second of three keeps its file; the others move up.
    EXPECT_TRUE(list.removeAt(1, false));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.pathAt(0), a);
    EXPECT_EQ(list.pathAt(1), c);
    EXPECT_TRUE(fileExists(b));
    // An index past the end or a negative index is refused with false and leaves the list
    // unchanged.
    EXPECT_FALSE(list.removeAt(5, true));
    EXPECT_FALSE(list.removeAt(-1, true));

    // With true as the second argument, the entry's file is deleted from disk as well.
    EXPECT_TRUE(list.removeAt(0, true));
    EXPECT_FALSE(fileExists(a));
    // A file already gone is no error.
    removeFile(c);
    EXPECT_TRUE(list.removeAt(0, true));
    EXPECT_EQ(list.size(), 0);
}

TEST_F(ImageListTest, ClearWithDeletionKeepsTheFolderAndItsReadme) {
    const std::string folder = imageFolderPath(path());
    ensureImageFolder(folder);
    ImageList list;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::gray);
        files.push_back(folder + "/2024-3-5 9-7-" + std::to_string(i) + ".bmp");
        img.save(QString::fromStdString(files.back()), "BMP");
        list.append(files.back(), img);
    }
    // Because of the duplicate path, clear(true) meets a file it has already deleted, and this
    // must not stop the remaining files from being deleted.
    list.append(files[0], QImage());  // the same file listed twice (two grabs in one second)
    // The copy is cleared without deletion, so every file must still exist before the original
    // list is cleared with deletion.
    ImageList keep = list;
    keep.clear(false);
    EXPECT_EQ(keep.size(), 0);
    for (const auto& f : files) EXPECT_TRUE(fileExists(f));
    list.clear(true);
    EXPECT_EQ(list.size(), 0);
    for (const auto& f : files) EXPECT_FALSE(fileExists(f));
    // Only listed files are removed, so the folder and its readme are left in place.
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).exists());
    EXPECT_TRUE(fileExists(folder + "/说明.txt"));
}

TEST(ImageListThumb, NullPictureGivesWhiteThumbnail) {
    // A null picture still gives a 64 x 64 thumbnail, white throughout.
    const QImage t = ImageList::makeThumbnail(QImage());
    ASSERT_EQ(t.size(), QSize(64, 64));
    EXPECT_EQ(t.pixel(30, 30), qRgb(255, 255, 255));
}
