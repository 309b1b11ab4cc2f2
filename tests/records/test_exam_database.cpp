// ExamDatabase: filing into folders, subtree ends, counts, deletion with renumbering, search, checks.
#include "RecordsTestUtil.h"
#include "records/DbCheck.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;
using usws::test::exam;

using ExamDbTest = test::RecordsTest;

TEST_F(ExamDbTest, FilingCreatesFoldersOnlyWhenTheLastOnesDoNotMatch) {
    // On an empty database the year folder is row 0, the month row 1 and the examination row 2,
    // and both folders are reported as new.
    const ExamDatabase::Filed f = *records::fileExamination(db(), exam("张 三", 1, at(2024, 3, 5)));
    EXPECT_EQ(f.year, 0);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.examination, 2);
    EXPECT_TRUE(f.newYear && f.newMonth);
    file("李四", 2, at(2024, 3, 5));       // same day: one row
    file("王五", 0, at(2024, 4, 1));       // new month in the same year
    file("赵六", 1, at(2023, 12, 31));     // an earlier year: a second folder at the end
    file("钱七", 1, at(2024, 4, 2));       // the last year folder is now 2023年: a new 2024年
    // Each label reads index:parent:item name. The examination's item name is its day, a dash, and
    // the name with spaces removed, so 张 三 filed on the 5th becomes 5—张三.
    EXPECT_EQ(labels(), (std::vector<std::string>{"0:-1:2024年", "1:0:3月", "2:1:5—张三", "3:1:5—李四", "4:0:4月",
                                                  "5:4:1—王五", "6:-1:2023年", "7:6:12月", "8:7:31—赵六",
                                                  "9:-1:2024年", "10:9:4月", "11:10:2—钱七"}));
    auto r = db().row(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "张三");
    // itemNumber is the row index plus one: row 2 has number 3.
    EXPECT_EQ(r->itemNumber, 3);
    EXPECT_EQ(r->sex, 1);
    EXPECT_EQ(r->image, img::Male);
    EXPECT_EQ(r->selectedImage, img::MaleSelected);
    EXPECT_EQ(r->time, at(2024, 3, 5));
    EXPECT_EQ(r->picture, "\xff\xd8\xff\xe0jpeg");
    auto w = db().row(5);
    EXPECT_EQ(w->sex, 2);  // anything but 1 is filed as female
    EXPECT_EQ(w->image, img::Female);
    // Folder rows carry the closed-folder image pair.
    EXPECT_EQ(db().row(0)->image, img::FolderClosed);
    EXPECT_EQ(db().row(0)->selectedImage, img::FolderClosedSelected);
    // The problem text is streamed so a failure names the violation.
    EXPECT_TRUE(checkDatabase(db()).ok) << checkDatabase(db()).problem;
    // pathOf joins the item names from the year folder down, separated by backslashes.
    EXPECT_EQ(db().pathOf(11), "2024年\\4月\\2—钱七");
    EXPECT_EQ(db().lastRow()->name, "钱七");
}

// 2024年(0) 3月(1) a(2) b(3) 4月(4) c(5) | 2025年(6) 1月(7) d(8)
class TreeOpsTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        file("甲", 1, at(2024, 3, 1));
        file("乙", 2, at(2024, 3, 10));
        file("丙", 1, at(2024, 4, 1));
        file("丁", 2, at(2025, 1, 1));
    }
};

TEST_F(TreeOpsTest, SubtreeEndsAndCounts) {
    struct {
        int n, end;
    } ends[] = {{0, 5}, {1, 3}, {2, 2}, {3, 3}, {4, 5}, {6, 8}, {7, 8}, {8, 8}, {99, -1}};
    // subtreeEnd gives the last row index inside a row's subtree. Year 0 ends at 5 and its 3月 at
    // 3, an examination ends at itself, and an index past the table gives -1.
    for (auto c : ends) EXPECT_EQ(db().subtreeEnd(c.n), c.end) << c.n;
    EXPECT_EQ(db().countMonth(1), 2);
    // countYear counts only examinations: 甲, 乙 and 丙 under 2024年, 丁 under 2025年.
    EXPECT_EQ(db().countYear(0), 3);
    EXPECT_EQ(db().countYear(6), 1);
    EXPECT_EQ(db().countDay(2), 1);  // the 1st and the 10th are different days
    file("戊", 1, at(2025, 1, 1));
    file("己", 1, at(2025, 1, 10));
    // 戊 is filed on the same day as 丁, under the reused 2025年/1月, so counting from row 8 gives 2.
    // 己 at row 10 is alone on the 10th.
    EXPECT_EQ(db().countDay(8), 2);
    EXPECT_EQ(db().countDay(10), 1);
    // children(-1) lists the top-level rows, which are the two year folders.
    EXPECT_EQ(db().children(-1).size(), 2u);
    EXPECT_EQ(db().children(1).size(), 2u);
}

TEST_F(TreeOpsTest, DeletingAMonthInTheMiddleRenumbersEverythingAfter) {
    // The year is expanded first so the test can see the deletion close it again.
    db().setExpanded(0, true);
    // Removing 3月 (rows 1 to 3) shifts every later row down by three and rewrites the parent
    // indexes. 4月 moves from row 4 to row 1, and 丙's parent changes from 4 to 1.
    ASSERT_TRUE(db().deleteSubtree(1));
    EXPECT_EQ(labels(), (std::vector<std::string>{"0:-1:2024年", "1:0:4月", "2:1:1—丙", "3:-1:2025年", "4:3:1月", "5:4:1—丁"}));
    EXPECT_TRUE(checkDatabase(db()).ok) << checkDatabase(db()).problem;
    // The open parent folder goes back to the closed images.
    EXPECT_EQ(db().row(0)->image, img::FolderClosed);
    EXPECT_FALSE(db().row(0)->expanded);
    // Later rows can still be shown, counted and deleted.
    EXPECT_EQ(db().row(5)->name, "丁");
    // Row 3 is now 2025年, which still counts its single examination.
    EXPECT_EQ(db().countYear(3), 1);
    ASSERT_TRUE(db().deleteSubtree(5));
    EXPECT_EQ(db().countMonth(4), 0);  // an emptied month stays
    // The six rows minus 丁 leave five: 2024年, 4月, 丙, 2025年 and 1月.
    EXPECT_EQ(db().rowCount(), 5);
    EXPECT_TRUE(checkDatabase(db()).ok);
    // Deleting an index past the end fails.
    EXPECT_FALSE(db().deleteSubtree(42));
}

TEST_F(TreeOpsTest, DeleteTableOfCases) {
    struct Case {
        int n;
        std::vector<std::string> after;
    } cases[] = {
        {0, {"0:-1:2025年", "1:0:1月", "2:1:1—丁"}},
        {6, {"0:-1:2024年", "1:0:3月", "2:1:1—甲", "3:1:10—乙", "4:0:4月", "5:4:1—丙"}},
        {2, {"0:-1:2024年", "1:0:3月", "2:1:10—乙", "3:0:4月", "4:3:1—丙", "5:-1:2025年", "6:5:1月", "7:6:1—丁"}},
        {8, {"0:-1:2024年", "1:0:3月", "2:1:1—甲", "3:1:10—乙", "4:0:4月", "5:4:1—丙", "6:-1:2025年", "7:6:1月"}},
    };
    for (const auto& c : cases) {
        // The store's file is closed before SetUp runs again and refiles the same four
        // examinations.
        store.closeAll();
        SetUp();  // a fresh database per case
        ASSERT_TRUE(db().deleteSubtree(c.n));
        // Deleting examination 2 moves 乙 up into its place under 3月. Deleting year 0 leaves 2025年
        // as row 0.
        EXPECT_EQ(labels(), c.after) << "delete " << c.n;
        EXPECT_TRUE(checkDatabase(db()).ok) << c.n;
    }
}

TEST_F(TreeOpsTest, ExpandAndCollapseWriteTheFolderImages) {
    // setExpanded returns the image and selected-image pair it wrote: 6/7 for an open folder, 4/5
    // for a closed one. Asking for the state a folder already has returns the same pair again.
    EXPECT_EQ(db().setExpanded(1, true), std::make_pair(6, 7));
    EXPECT_TRUE(db().row(1)->expanded);
    EXPECT_EQ(db().setExpanded(1, true), std::make_pair(6, 7));
    EXPECT_EQ(db().setExpanded(1, false), std::make_pair(4, 5));
    EXPECT_FALSE(db().row(1)->expanded);
    EXPECT_EQ(db().setExpanded(2, true), std::make_pair(0, 1));  // an examination keeps its images
}

class SearchTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // The two names after the date fill the second and third search criteria, and the cases
        // rely on them: 李红 and 刘洋 are shared by two examinations each.
        records::fileExamination(db(), exam("张三", 1, at(2024, 3, 5, 8, 0, 0), "李红", "陈静"));
        auto b = exam("李四", 2, at(2024, 3, 6, 14, 5, 0), "周明", "刘洋");
        b.findings = "见CDFI血流信号";
        b.address = "Room 12";
        records::fileExamination(db(), b);
        auto c = exam("张小明", 1, at(2024, 4, 1, 0, 0, 0), "李红", "刘洋");
        c.findings = "";
        records::fileExamination(db(), c);
        records::fileExamination(db(), exam("王芳", 2, at(2024, 4, 2, 10, 20, 30), "周明", "陈静"));
    }
    std::vector<std::string> titles(const SearchCriteria& c) {
        // Only hit titles are kept, in search order, so each case compares a plain list of names.
        std::vector<std::string> out;
        for (const auto& h : db().search(c)) out.push_back(h.title);
        return out;
    }
};

TEST_F(SearchTest, CriteriaTable) {
    using V = std::vector<std::string>;
    struct Case {
        SearchCriteria c;
        V titles;
    } cases[] = {
        {{"张", "", "", ""}, V{"张三", "张小明"}},
        {{"张", "李红", "", ""}, V{"张三", "张小明"}},
        {{"张", "周明", "", ""}, V{}},
        {{" 张 ", "", "刘洋", ""}, V{"张小明"}},
        {{"", "", "", "男性"}, V{"张三", "张小明"}},
        {{"", "", "", "女"}, V{"李四", "王芳"}},
        {{"", "", "", "cdfi"}, V{"李四"}},          // keyword ignores the case of Latin letters
        {{"", "", "", "room"}, V{"李四"}},
        {{"Room", "", "", ""}, V{}},                // a name does not
        {{"", "", "", "8时"}, V{"张三"}},           // 8:00:00 is written 8时
        {{"", "", "", "14时5分"}, V{"李四"}},
        {{"", "", "", "10时20分30秒"}, V{"王芳"}},
        {{"", "", "", "2024年4月1日"}, V{"张小明"}},
        {{"", "", "", "1日0时"}, V{}},              // midnight has no time part
        {{"", "", "", "4月"}, V{"4月", "张小明", "王芳"}},  // folders match by their names
    };
    // Hits come in table order and include folder rows. The keyword 4月 matches the month folder by
    // its item name, then the two April examinations.
    for (const auto& c : cases) EXPECT_EQ(titles(c.c), c.titles) << c.c.name << "|" << c.c.referrer << "|" << c.c.keyword;
    // The digit 0 matches every row (numeric fields are written as text).
    EXPECT_EQ(db().search({"", "", "", "0"}).size(), size_t(db().rowCount()));
    // Criteria made only of blanks, half-width or full-width, give no hits rather than every row.
    EXPECT_TRUE(db().search({" ", "", "　", ""}).empty());
}

TEST_F(SearchTest, ResultColumns) {
    // Keyword 0 makes every row a hit, in table order. hits[0] is therefore the 2024年 folder and
    // hits[3] is 李四.
    auto hits = db().search({"", "", "", "0"});
    ASSERT_EQ(hits.size(), size_t(db().rowCount()));
    const auto& year = hits[0];
    EXPECT_EQ(year.title, "2024年");
    EXPECT_EQ(year.image, 4);
    EXPECT_EQ(year.stateImage, 5);
    EXPECT_EQ(year.sexText, "");
    EXPECT_EQ(year.path, "2024年");
    // number is the row index plus one.
    EXPECT_EQ(year.number, 1);
    const auto& li = hits[3];
    EXPECT_EQ(li.title, "李四");
    EXPECT_EQ(li.image, 2);
    EXPECT_EQ(li.stateImage, 3);
    // sexText is 女 for sex 2 and empty for folders.
    EXPECT_EQ(li.sexText, "女");
    EXPECT_EQ(li.path, "2024年\\3月\\6—李四");
    EXPECT_EQ(li.index, 3);
    EXPECT_EQ(li.number, 4);
}

TEST(DateTimeText, KeywordForms) {
    // Trailing zero parts are left out: midnight keeps only the date, and 8:00:00 stops at 时. A
    // nonzero second still keeps the 0分 before it.
    EXPECT_EQ(dateTimeKeywordText(at(2024, 3, 5, 0, 0, 0)), "2024年3月5日");
    EXPECT_EQ(dateTimeKeywordText(at(2024, 3, 5, 8, 0, 0)), "2024年3月5日8时");
    EXPECT_EQ(dateTimeKeywordText(at(2024, 3, 5, 8, 7, 0)), "2024年3月5日8时7分");
    EXPECT_EQ(dateTimeKeywordText(at(2024, 3, 5, 8, 0, 9)), "2024年3月5日8时0分9秒");
    // An invalid QDateTime gives empty text.
    EXPECT_EQ(dateTimeKeywordText(QDateTime()), "");
    // The stored text form round-trips to the same date and time, to the second.
    EXPECT_EQ(dateTimeFromText(dateTimeToText(at(2024, 12, 31, 23, 59, 58))), at(2024, 12, 31, 23, 59, 58));
}

TEST_F(ExamDbTest, CheckNamesTheFirstViolation) {
    file("甲", 1, at(2024, 3, 1));
    file("乙", 2, at(2024, 4, 1));
    // The store is closed so the file's bytes can be read and copied as the undamaged starting
    // point.
    store.closeAll();
    struct Case {
        const char* damage;
        const char* says;
    } cases[] = {
        {"UPDATE records SET \"项目索引\"=7 WHERE \"项目索引\"=2", "项目索引应为2"},
        {"UPDATE records SET \"父项索引\"=1 WHERE \"项目索引\"=4", "当前路径"},
        {"UPDATE records SET \"图片索引\"=2 WHERE \"项目索引\"=2", "性别不符"},
        {"UPDATE records SET \"图片索引\"=0 WHERE \"项目索引\"=1", "月份文件夹"},
        {"UPDATE records SET \"父项索引\"=2 WHERE \"项目索引\"=3", "父项是检查记录"},
        {"UPDATE records SET \"图片索引\"=6 WHERE \"项目索引\"=0", "4/5或6/7"},
    };
    std::string pristine = test::readFile(dbPath);
    for (const auto& c : cases) {
        // Each case restores those bytes before applying its one damage, so the check reports that
        // damage and no leftover from an earlier case.
        test::writeFile(dbPath, pristine);
        ASSERT_TRUE(test::rawSql(dbPath, c.damage));
        RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        auto r = checkDatabase(*s.exam());
        EXPECT_FALSE(r.ok) << c.damage;
        EXPECT_NE(r.problem.find(c.says), std::string::npos) << r.problem;
        // The whole check's outcome as its callers pass it on: a damaged file, the violation as detail.
        const Status st = checkWholeDatabase(*s.exam()).status(dbPath);
        ASSERT_FALSE(st.ok()) << c.damage;
        // A failed whole-database check becomes a Damaged failure that carries the path and the
        // violation text as its detail.
        EXPECT_EQ(st.failure().code, FailureCode::Damaged);
        EXPECT_EQ(st.failure().path, dbPath);
        EXPECT_NE(st.failure().detail.find(c.says), std::string::npos) << st.failure().detail;
    }
}

TEST_F(ExamDbTest, TreeTextIndentsByDepth) {
    file("甲", 1, at(2024, 3, 1));
    // Each depth adds two spaces of indent, and every row ends with a newline.
    EXPECT_EQ(treeText(db()), "2024年\n  3月\n    1—甲\n");
}

TEST_F(TreeOpsTest, PicturesStayWithTheirRowsThroughRenumberingAndGoWithDeletedOnes) {
    auto pictureRows = [&] {
        sqlite3_stmt* s = nullptr;
        // Pictures are kept in the records_图象 table. Here it has one row per examination, so its
        // count shows which pictures were removed along with their rows.
        sqlite3_prepare_v2(db().table().handle(), "SELECT count(*) FROM \"records_图象\"", -1, &s, nullptr);
        sqlite3_step(s);
        int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    auto r = test::exam("庚", 1, at(2025, 1, 2));
    r.picture = std::string("\xff\xd8\x00\x01", 4) + std::string(20000, 'p');
    // 庚 reuses the last 2025年/1月 folders and lands at row 9, after 丁.
    ASSERT_EQ(records::fileExamination(db(), r)->examination, 9);
    EXPECT_EQ(pictureRows(), 5);
    ASSERT_TRUE(db().deleteSubtree(1));  // 3月 with two examinations
    // 3月 held two of the five pictures, leaving three.
    EXPECT_EQ(pictureRows(), 3);
    // 庚 moved from row 9 to row 6, and its picture moved with it.
    EXPECT_EQ(db().row(6)->picture, r.picture);
    EXPECT_EQ(db().picture(6), r.picture);
    // The engine's field access reaches the same bytes.
    Table& t = db().table();
    // Table positions are 1-based: goTo(7) reaches row index 6.
    ASSERT_TRUE(t.goTo(7));
    EXPECT_EQ(t.read("图象").toText(), r.picture);
    ASSERT_TRUE(t.write("图象", Value::bytes("new")));
    // A write through the engine is seen by the database's own picture read.
    EXPECT_EQ(db().picture(6), "new");
}
