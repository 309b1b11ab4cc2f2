// What a deletion from the record tree names and counts (shared by the 记录 page and uswsctl), and how
// a remembered record number follows the renumbering.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "records/DbCheck.h"
#include "records/Deletion.h"
#include "RecordsTestUtil.h"

namespace usws::test {
namespace {

using records::RowKind;

// 2024年(0) 12月(1) 1—甲(2) 1—乙(3) 20—丙(4) | 2025年(5) 1月(6) 3—丁(7) 2月(8) 9—戊(9)
class DeletionTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        file("甲", 1, at(2024, 12, 1));
        file("乙", 2, at(2024, 12, 1));
        file("丙", 1, at(2024, 12, 20));
        file("丁", 2, at(2025, 1, 3));
        file("戊", 1, at(2025, 2, 9));
    }
};

TEST_F(DeletionTest, TargetsNameWhatGoesWithTheCount) {
    struct Case {
        int n;
        RowKind kind;
        int last, examinations;
        const char* question;
        const char* done;
    } cases[] = {
        {3, RowKind::Examination, 3, 1, "确定要删除检查记录“1—乙”吗？删除后无法恢复。", "已删除检查记录“1—乙”"},
        {1, RowKind::Month, 4, 3, "此操作将会删除2024年12月的全部记录（共3人），删除后无法恢复，请问是否继续？",
         "已删除2024年12月的全部记录（共3人）"},
        {8, RowKind::Month, 9, 1, "此操作将会删除2025年2月的全部记录（共1人），删除后无法恢复，请问是否继续？",
         "已删除2025年2月的全部记录（共1人）"},
        {0, RowKind::Year, 4, 3, "此操作将会删除2024年的全部记录（共3人），删除后无法恢复，请问是否继续？",
         "已删除2024年的全部记录（共3人）"},
        {5, RowKind::Year, 9, 2, "此操作将会删除2025年的全部记录（共2人），删除后无法恢复，请问是否继续？",
         "已删除2025年的全部记录（共2人）"},
    };
    for (const auto& c : cases) {
        auto t = records::deletionTarget(db(), c.n);
        ASSERT_TRUE(t) << c.n;
        EXPECT_EQ(t->kind, c.kind) << c.n;
        EXPECT_EQ(t->index, c.n);
        EXPECT_EQ(t->lastIndex, c.last) << c.n;
        EXPECT_EQ(t->examinations, c.examinations) << c.n;
        EXPECT_EQ(records::deletionQuestion(*t), c.question);
        EXPECT_EQ(records::deletionDone(*t), c.done);
    }
    for (int n : {-1, 10, 1000}) EXPECT_FALSE(records::deletionTarget(db(), n)) << n;
    // A month emptied by deletions is still a month, of nobody.
    ASSERT_TRUE(db().deleteSubtree(9));
    EXPECT_EQ(records::deletionQuestion(*records::deletionTarget(db(), 8)),
              "此操作将会删除2025年2月的全部记录（共0人），删除后无法恢复，请问是否继续？");
}

TEST_F(DeletionTest, RecordNumbersFollowTheRowsThroughTheDeletion) {
    // Every examination's record number before deleting 12月 (rows 1..4), and the row it names after.
    const auto target = *records::deletionTarget(db(), 1);
    std::vector<std::pair<int, std::string>> kept;
    for (int number = 1; number <= db().rowCount(); ++number) kept.emplace_back(number, db().row(number - 1)->itemName);
    ASSERT_TRUE(db().deleteSubtree(1));
    ASSERT_TRUE(records::checkDatabase(db()).ok);
    for (const auto& [number, label] : kept) {
        const int after = records::recordNumberAfterDeletion(number, target);
        const bool deleted = number - 1 >= 1 && number - 1 <= 4;
        if (deleted) {
            EXPECT_EQ(after, 0) << label;
        } else {
            ASSERT_GT(after, 0) << label;
            EXPECT_EQ(db().row(after - 1)->itemName, label);
        }
    }
    EXPECT_EQ(records::recordNumberAfterDeletion(0, target), 0);  // nothing shown stays nothing
}


// Deleting early rows moves most of the table: the indexes on the numbers are then built again
// instead of updated. Either way the file must come out the same: the same tree, the same schema
// (the indexes back under their own names and definitions), sound by the whole check, and searchable.
TEST_F(DeletionTest, RebuildingTheNumberIndexesGivesTheSameFileAsUpdatingThem) {
    for (int i = 0; i < 30; ++i) file("己" + std::to_string(i), 1 + i % 2, at(2025, 3 + i % 4, 1 + i % 27));
    store.closeAll();
    const std::string pristine = readFile(dbPath);
    auto schema = [](records::ExamDatabase& d) {
        std::string out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(d.table().handle(), "SELECT type,name,coalesce(sql,'') FROM sqlite_schema ORDER BY name", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c))) + (c < 2 ? "|" : "\n");
        sqlite3_finalize(s);
        return out;
    };
    struct Case {
        int n;
        const char* what;
    } cases[] = {{1, "the first month"}, {0, "the first year"}, {2, "the first examination"}, {6, "a later month"}};
    for (const auto& c : cases) {
        std::string expectedTree, expectedSchema, expectedHits;
        for (long long from : {-1LL, 0LL}) {
            writeFile(dbPath, pristine);
            records::setRenumberRebuildFrom(from);
            records::RecordStore s;
            ASSERT_TRUE(s.openExam(dbPath));
            records::ExamDatabase& d = *s.exam();
            ASSERT_TRUE(d.deleteSubtree(c.n)) << c.what;
            records::setRenumberRebuildFrom(-1);
            const records::FullCheck check = records::checkWholeDatabase(d);
            EXPECT_TRUE(check.ok()) << c.what << ": " << check.problem();
            std::string hits;
            for (const auto& h : d.search(records::SearchCriteria{"", "", "", "己1"})) hits += std::to_string(h.index) + " ";
            if (from < 0) {
                expectedTree = records::treeText(d), expectedSchema = schema(d), expectedHits = hits;
                continue;
            }
            EXPECT_EQ(records::treeText(d), expectedTree) << c.what;
            EXPECT_EQ(schema(d), expectedSchema) << c.what;
            EXPECT_EQ(hits, expectedHits) << c.what;
            EXPECT_FALSE(expectedHits.empty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace usws::test
