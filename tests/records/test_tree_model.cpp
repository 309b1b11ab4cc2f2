// The record tree model: items numbered like rows, folders read at once and a month's examinations
// when first opened, additions at the end, deletions renumbering the later items like the rows.
#include "RecordsTestUtil.h"
#include "records/RecordTreeModel.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

class TreeModelTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // 2024年(0) 3月(1) 甲(2) 乙(3) 4月(4) 丙(5)
        file("甲", 1, at(2024, 3, 1));
        file("乙", 2, at(2024, 3, 2));
        file("丙", 1, at(2024, 4, 1));
        model.rebuild(&db());
    }
    // Every item against its row: label, parent, image.
    void expectMatchesRows() {
        ASSERT_EQ(model.itemCount(), db().rowCount());
        for (int n = 0; n < model.itemCount(); ++n) {
            auto r = db().row(n, false);
            ASSERT_TRUE(r) << n;
            EXPECT_EQ(model.itemLabel(n), r->itemName) << n;
            EXPECT_EQ(model.parentItem(n), r->parent) << n;
            EXPECT_EQ(model.itemImage(n), r->image) << n;
            EXPECT_EQ(model.data(model.indexOf(n), RecordTreeModel::ItemNumberRole).toInt(), n);
        }
    }
    RecordTreeModel model;
};

TEST_F(TreeModelTest, BuildsOneYearWithTwoMonthsOfTwoAndOne) {
    ASSERT_EQ(model.rowCount(), 1);
    QModelIndex year = model.index(0, 0);
    EXPECT_EQ(model.data(year).toString(), "2024年");
    ASSERT_EQ(model.rowCount(year), 2);
    QModelIndex march = model.index(0, 0, year), april = model.index(1, 0, year);
    EXPECT_TRUE(model.hasChildren(march));
    EXPECT_EQ(model.rowCount(march), 2);
    EXPECT_EQ(model.rowCount(april), 1);
    EXPECT_EQ(model.parent(model.index(1, 0, march)), march);
    EXPECT_EQ(model.itemNumber(model.index(0, 0, april)), 5);
    expectMatchesRows();
}

TEST_F(TreeModelTest, AddedItemsTakeTheNextNumberLoadedOrNot) {
    // The 4月 folder has not been opened yet: its new examination is read when it is.
    const ExamDatabase::Filed f = *records::fileExamination(db(), test::exam("丁", 2, at(2024, 4, 9)));
    EXPECT_EQ(model.addItem(f.month, "9—丁", img::Female, img::FemaleSelected), 6);
    // A new month and year are added under loaded parents.
    const ExamDatabase::Filed g = *records::fileExamination(db(), test::exam("戊", 1, at(2025, 2, 1)));
    EXPECT_EQ(model.addItem(-1, "2025年", 4, 5), g.year);
    EXPECT_EQ(model.addItem(g.year, "2月", 4, 5), g.month);
    EXPECT_EQ(model.addItem(g.month, "1—戊", 0, 1), g.examination);
    EXPECT_EQ(model.rowCount(model.indexOf(4)), 2);
    expectMatchesRows();
}

TEST_F(TreeModelTest, DeletionsRenumberLikeTheRows) {
    records::fileExamination(db(), test::exam("丁", 2, at(2025, 1, 1)));
    model.rebuild(&db());
    model.indexOf(8);  // opens 2025年/1月
    for (int n : {1, 2, 0}) {
        int e = db().subtreeEnd(n);
        ASSERT_TRUE(db().deleteSubtree(n));
        model.deleteItems(n, e);
        expectMatchesRows();
    }
    model.setItemImages(0, 6, 7);
    EXPECT_EQ(model.itemImage(0), 6);
    EXPECT_EQ(model.itemSelectedImage(0), 7);
    EXPECT_FALSE(model.exists(model.itemCount()));
}
