// The filing rules: which folders an examination goes under, its item name and images, and a filing
// interrupted between its writes.
#include <QBuffer>
#include <QImageReader>

#include <stdexcept>

#include "RecordsTestUtil.h"
#include "common/Text.h"
#include "records/Filing.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;
using usws::test::exam;

namespace {

class FilingRules : public test::RecordsTest {
protected:
    void TearDown() override {
        setFilingStepHook({});
        test::RecordsTest::TearDown();
    }
};

struct YearFolders {
    const char* year;
    std::vector<const char*> months;
};

// Only the last year folder and its last month folder are candidates; month names carry no year.
TEST_F(FilingRules, FolderChoiceReusesOnlyTheLastFoldersWhenTheirNamesMatch) {
    struct Case {
        const char* what;
        std::vector<YearFolders> folders;  // in table order; the last year and its last month are "last"
        QDate date;
        bool reuseYear, reuseMonth;
    };
    const Case cases[] = {
        {"empty database", {}, QDate(2024, 3, 5), false, false},
        {"same month", {{"2024年", {"3月"}}}, QDate(2024, 3, 20), true, true},
        {"next month", {{"2024年", {"3月"}}}, QDate(2024, 4, 1), true, false},
        {"earlier month of the same year", {{"2024年", {"3月"}}}, QDate(2024, 2, 28), true, false},
        {"not the last month of the year", {{"2024年", {"3月", "4月"}}}, QDate(2024, 3, 10), true, false},
        {"same month name a year later", {{"2024年", {"3月"}}}, QDate(2025, 3, 1), false, false},
        {"earlier year", {{"2024年", {"3月"}}}, QDate(2023, 3, 1), false, false},
        {"an earlier year folder is no candidate", {{"2023年", {"12月"}}, {"2024年", {"3月"}}}, QDate(2023, 12, 31),
         false, false},
        {"empty last year folder", {{"2024年", {}}}, QDate(2024, 6, 1), true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("case" + std::to_string(++n) + ".edb");
        ASSERT_TRUE(RecordEngine::create(file));
        ASSERT_TRUE(store.openExam(file));
        int lastYear = -1, lastMonth = -1;
        for (const YearFolders& y : c.folders) {
            lastYear = *db().appendFolder(-1, y.year);
            lastMonth = -1;
            for (const char* m : y.months) lastMonth = *db().appendFolder(lastYear, m);
        }
        const int rowsBefore = db().rowCount();

        const FolderChoice choice = chooseFolders(db().lastFolders(), c.date);
        EXPECT_FALSE(choice.refused);
        EXPECT_EQ(choice.newYear, !c.reuseYear);
        EXPECT_EQ(choice.newMonth, !c.reuseMonth);

        const ExamDatabase::Filed f = *fileExamination(db(), exam("张三", 1, QDateTime(c.date, QTime(9, 0))));
        ASSERT_GE(f.examination, 0);
        EXPECT_EQ(f.newYear, !c.reuseYear);
        EXPECT_EQ(f.newMonth, !c.reuseMonth);
        if (c.reuseYear) {
            EXPECT_EQ(f.year, lastYear);
        }
        if (c.reuseMonth) {
            EXPECT_EQ(f.month, lastMonth);
        }
        EXPECT_EQ(db().rowCount(), rowsBefore + int(f.newYear) + int(f.newMonth) + 1);
        EXPECT_EQ(db().row(f.year)->itemName, yearFolderName(c.date));
        EXPECT_EQ(db().row(f.month)->itemName, monthFolderName(c.date));
        EXPECT_EQ(db().row(f.month)->parent, f.year);
        EXPECT_EQ(db().row(f.examination)->parent, f.month);
    }
}

// Last folders that could not be read are not guessed at: a second "2024年" would split the year.
TEST_F(FilingRules, UnreadableLastFoldersRefuseTheFiling) {
    ExamDatabase::LastFolders unread;
    unread.failed = true;
    EXPECT_TRUE(chooseFolders(unread, QDate(2024, 3, 5)).refused);
}

TEST_F(FilingRules, ItemNameAndImagesFollowDateNameAndSex) {
    struct Case {
        QDate date;
        const char* name;
        int sex;
        const char* itemName;
        int filedSex, image;
    };
    const Case cases[] = {
        {QDate(2024, 3, 5), "张 三", 1, "5—张三", 1, img::Male},
        {QDate(2024, 3, 31), "李四", 2, "31—李四", 2, img::Female},
        {QDate(2024, 1, 1), "王五", 0, "1—王五", 2, img::Female},  // no sex given: filed as female
        {QDate(2024, 1, 9), "赵六", 7, "9—赵六", 2, img::Female},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemName);
        const ExamRecord row = examinationRow(exam(c.name, c.sex, QDateTime(c.date, QTime(8, 0))), 42);
        EXPECT_EQ(row.itemName, c.itemName);
        EXPECT_EQ(row.name, removeSpaces(c.name));
        EXPECT_EQ(row.sex, c.filedSex);
        EXPECT_EQ(row.image, c.image);
        EXPECT_EQ(row.selectedImage, c.image + 1);
        EXPECT_EQ(row.parent, 42);
        EXPECT_FALSE(row.expanded);
        // The tree names and draws the item it adds with the same rule.
        EXPECT_EQ(examItemName(c.date, row.name), row.itemName);
        EXPECT_EQ(examImages(c.sex).image, row.image);
    }
}

// A filing that throws between its writes (the disk gives up) leaves every row as it was.
TEST_F(FilingRules, InterruptedFilingWritesNothing) {
    ASSERT_GE(fileExamination(db(), exam("甲", 1, at(2024, 3, 5)))->examination, 0);
    const auto before = labels();
    for (int failAt : {1, 2, 3}) {
        SCOPED_TRACE(failAt);
        setFilingStepHook([failAt](int s) {
            if (s == failAt) throw std::runtime_error("disk full");
        });
        const ExamDatabase::Filed f = *fileExamination(db(), exam("乙", 2, at(2025, 1, 1)));
        EXPECT_EQ(f.examination, -1);
        EXPECT_EQ(f.year, -1);
        EXPECT_EQ(f.month, -1);
        EXPECT_EQ(labels(), before);
    }
    setFilingStepHook({});
    EXPECT_EQ(fileExamination(db(), exam("乙", 2, at(2025, 1, 1)))->examination, 5);
}

// The stored picture is a JPEG of the picture's size, at the quality the rule names: its pixels are
// those of the plain JPEG at that quality, in fewer bytes (optimised tables, progressive scans, one
// channel for a gray picture).
TEST_F(FilingRules, ReportPictureIsStoredAsJpeg) {
    QImage gray(918, 358, QImage::Format_RGB32), colour(918, 358, QImage::Format_RGB32), flat(918, 358, QImage::Format_RGB32);
    flat.fill(Qt::darkGray);
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) {
            const int v = (x * 7 + y * 3 + (x * y) % 17) & 255;
            gray.setPixel(x, y, qRgb(v, v, v));
            colour.setPixel(x, y, qRgb(v, (x * 5) & 255, (y * 11 + v) & 255));
        }
    auto decode = [](const QByteArray& bytes) {
        QImage i;
        i.loadFromData(bytes, "JPEG");
        return i.convertToFormat(QImage::Format_RGB32);
    };
    for (const QImage& picture : {flat, gray, colour}) {
        const std::string bytes = encodeReportPicture(picture);
        ASSERT_FALSE(bytes.empty());
        QByteArray data = QByteArray::fromStdString(bytes);
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), picture.size());
        QByteArray plain;
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&out, "JPEG", kReportPictureQuality));
        EXPECT_LE(data.size(), plain.size());
        EXPECT_EQ(decode(data), decode(plain)) << picture.allGray();
    }
    EXPECT_TRUE(encodeReportPicture(QImage()).empty());
}

}  // namespace
