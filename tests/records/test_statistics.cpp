// Statistics over a fixture with known counts: every grouping, ranges empty, inside one day and given
// backwards, blank doctors, the organs of older examinations read from their impression, positive
// counts, the examinations behind a group, and the side table following deletions.
#include <gtest/gtest.h>

#include <sstream>

#include "records/Filing.h"
#include "RecordsTestUtil.h"
#include "records/ExamDiseases.h"
#include "records/SqlHelpers.h"
#include "records/Statistics.h"
#include "report/OrganCatalogue.h"
#include "support/StatsFixture.h"

namespace usws::test {
namespace {

using namespace records;

std::vector<std::string> organNames() {
    std::vector<std::string> v;
    for (const auto& e : report::organEntries()) v.emplace_back(e.caption);
    return v;
}

QDate day(const char* s) { return QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyy-MM-dd")); }

StatsQuery query(const char* from, const char* to, const char* by, const char* then = nullptr) {
    StatsQuery q;
    q.from = day(from);
    q.to = day(to);
    q.by = *statsKeyFromName(by);
    if (then) q.then = *statsKeyFromName(then);
    q.organs = organNames();
    return q;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

class StatisticsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_TRUE(fileStatsFixture(db()));
    }
    sqlite3* h() { return db().table().handle(); }
};

TEST_F(StatisticsTest, EveryGroupingCountsTheFixture) {
    for (const auto& c : statsCases()) {
        const StatsResult r = computeStatistics(h(), query(c.from, c.to, c.by, c.then));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(splitLines(statsLines(r, c.then != nullptr)), c.lines)
            << c.from << ".." << c.to << " --by " << c.by << (c.then ? std::string(" --then ") + c.then : "");
    }
}

TEST_F(StatisticsTest, PositiveImpressionsPerExaminer) {
    const StatsResult r = computeStatistics(h(), query("2023-01-01", "2024-12-31", "examiner"));
    ASSERT_TRUE(r.ok);
    std::vector<std::string> got;
    for (const auto& row : r.rows) got.push_back(row.group + ":" + std::to_string(row.positive) + "/" + std::to_string(row.count));
    // 陈静: 脂肪肝 of four; 王明: 甲状腺结节 and 子宫肌瘤; the blank examiner: 胆囊结石.
    EXPECT_EQ(got, (std::vector<std::string>{"陈静:1/4", "王明:2/2", "（空）:1/1"}));
    EXPECT_EQ(r.totalPositive, 4);
}

TEST_F(StatisticsTest, ExaminationsBehindAGroupOrCellByDate) {
    auto names = [&](const StatsQuery& q, const std::string& g, const std::string& g2 = {}) {
        bool ok = false;
        std::vector<std::string> v;
        for (const auto& e : examinationsInGroup(h(), q, g, g2, &ok)) {
            v.push_back(e.name);
            EXPECT_EQ(indexOfRowid(h(), e.rowid), e.index);
        }
        EXPECT_TRUE(ok);
        return v;
    };
    EXPECT_EQ(names(query("2023-01-01", "2024-12-31", "organ"), "肝脏"), (std::vector<std::string>{"周七", "张一", "李二"}));
    EXPECT_EQ(names(query("2023-01-01", "2024-12-31", "examiner"), kStatsBlank), (std::vector<std::string>{"王三"}));
    EXPECT_EQ(names(query("2023-01-01", "2024-12-31", "examiner", "month"), "陈静", "2024-03"),
              (std::vector<std::string>{"张一", "李二"}));
    EXPECT_EQ(names(query("2023-01-01", "2024-12-31", "diagnosis"), kStatsNotRecorded),
              (std::vector<std::string>{"周七", "赵四", "孙五", "李六"}));
    EXPECT_TRUE(names(query("2025-01-01", "2025-12-31", "day"), "2024-03-05").empty());
}

TEST_F(StatisticsTest, DeletedExaminationsLeaveNoOrgansBehind) {
    // 张一 (脂肪肝, recorded at filing) is row 2: the year folder and the month folder come first.
    ASSERT_EQ(db().row(2)->name, "张一");
    ASSERT_TRUE(db().deleteSubtree(2));
    EXPECT_EQ(sql::scalar(h(), std::string("SELECT count(*) FROM \"") + kDiseaseTable + "\"", -1), 4);
    const StatsResult r = computeStatistics(h(), query("2024-03-05", "2024-03-05", "diagnosis"));
    EXPECT_EQ(splitLines(statsLines(r, false)), (std::vector<std::string>{"右肾囊肿\t1", "胆囊结石\t1", "（未选疾病）\t1", "合计\t2"}));
}

TEST(StatisticsRules, NormalImpressions) {
    struct Case {
        const char* text;
        bool normal;
    };
    const Case cases[] = {
        {"", true},
        {"肝、胆、胰、脾未见明显异常声像", true},
        {"1、肝脏未见异常\r\n2、双肾未见明显异常", true},
        {"双下肢血管扫查未见明显异常声像。建议定期复查", true},
        {"1、脂肪肝\r\n2、胆囊未见明显异常", false},
        {"脂肪肝，胆囊未见异常", false},
        {"胆囊结石", false},
        {"（1）甲状腺结节（2）颈部淋巴结未见异常", false},
        {"右肾囊肿；左肾未见异常", false},
        // Separators at the end, ASCII ones, leading full-width spaces and marks, advice alone.
        {"1、肝胆未见明显异常。", true},
        {"(1)甲状腺未见异常(2)双肾未见明显异常", true},
        {"　2．脾脏未见明显异常，建议定期复查", true},
        {"建议复查", true},
        {"胆囊壁毛糙;请结合临床", false},
        {"双肾未见明显异常,前列腺增生", false},
        // Bytes that are not UTF-8 are a statement like any other.
        {"\xE3\x80", false},
        {"肝脏未见异常\xEF", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isNormalImpression(c.text), c.normal) << c.text;
}

TEST_F(RecordsTest, FilingWithoutTheOrganPageKeepsNoSideTable) {
    ASSERT_GE(file("张三", 1, at(2024, 5, 1)), 0);
    EXPECT_FALSE(sql::schemaHas(db().table().handle(), "table", kDiseaseTable));
    // Its organs come from the impression ("1、肝胆未见异常" names none of the boxes' captions).
    StatsQuery q = query("2024-05-01", "2024-05-01", "organ");
    const StatsResult r = computeStatistics(db().table().handle(), q);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(statsLines(r, false), "合计\t1\n");
}

// The organs of older examinations are the organ names their impression contains: names that begin
// with the same character, a name at the very end, characters outside the basic plane before a name,
// a character cut short at the end.
TEST_F(RecordsTest, OrgansNamedInTheImpressionOfOlderExaminations) {
    struct Case {
        const char* impression;
        std::vector<std::string> lines;  // `--by organ` over that one examination
    };
    const Case cases[] = {
        {"右肾结石，左肾未见异常", {"右肾\t1", "左肾\t1", "合计\t1"}},
        {"右附件囊肿；右乳房未见异常；右下肢血管未见异常", {"右下肢血管\t1", "右乳房\t1", "右附件\t1", "合计\t1"}},
        {"𠮷胆囊", {"胆囊\t1", "合计\t1"}},
        {"甲状腺\xE8\x82", {"甲状腺\t1", "合计\t1"}},
        {"胆", {"合计\t1"}},
        {"", {"合计\t1"}},
    };
    int day = 1;
    for (const auto& c : cases) {
        records::ExamRecord r = exam("张三", 1, at(2024, 5, day));
        r.impression = c.impression;
        ASSERT_GE(records::fileExamination(db(), r)->examination, 0);
        StatsQuery q = query("2024-05-01", "2024-05-01", "organ");
        q.from = q.to = QDate(2024, 5, day++);  // each examination on its own day
        const StatsResult res = computeStatistics(db().table().handle(), q);
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(splitLines(statsLines(res, false)), c.lines) << c.impression;
    }
}

// Organs and diseases kept out of the examinations' order: recorded later for an older examination,
// an examination filed after others with an earlier date, and one kept for an examination that is
// filed between the range's but dated outside it. Each examination counts for what was kept for it
// alone, once per organ however many diseases were chosen under it, and its impression is not read
// again.
TEST_F(RecordsTest, KeptOrgansOutOfFilingOrder) {
    const auto record = [&](const std::string& name, const std::vector<ExamDisease>& list) {
        for (const auto& row : db().treeRows())
            if (row.name.find(name) != std::string::npos) return recordExamDiseases(db(), row.index, list);
        return false;
    };
    ASSERT_GE(file("张一", 1, at(2024, 6, 10)), 0);
    ASSERT_GE(file("外月", 2, at(2024, 7, 15)), 0);
    ASSERT_GE(file("李二", 2, at(2024, 6, 20)), 0);
    ASSERT_GE(file("王三", 1, at(2024, 6, 1)), 0);  // filed last, dated first
    ASSERT_TRUE(record("李二", {{"甲状腺", "甲状腺结节"}}));
    ASSERT_TRUE(record("外月", {{"子宫", "子宫肌瘤"}}));
    ASSERT_TRUE(record("王三", {{"右肾", ""}}));
    ASSERT_TRUE(record("张一", {{"肝脏", "脂肪肝"}, {"胆囊", ""}, {"肝脏", "肝囊肿"}}));

    struct Case {
        const char* by;
        const char* then;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"organ", nullptr, {"右肾\t1", "甲状腺\t1", "肝脏\t1", "胆囊\t1", "合计\t3"}},
        {"diagnosis", nullptr, {"甲状腺结节\t1", "肝囊肿\t1", "脂肪肝\t1", "（未选疾病）\t1", "合计\t3"}},
        {"organ", "sex", {"右肾\t男\t1", "甲状腺\t女\t1", "肝脏\t男\t1", "胆囊\t男\t1", "合计\t3"}},
        {"sex", "diagnosis", {"男\t肝囊肿\t1", "男\t脂肪肝\t1", "男\t（未选疾病）\t1", "女\t甲状腺结节\t1", "合计\t3"}},
    };
    for (const auto& c : cases) {
        const StatsResult r = computeStatistics(db().table().handle(), query("2024-06-01", "2024-06-30", c.by, c.then));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(splitLines(statsLines(r, c.then != nullptr)), c.lines) << c.by << (c.then ? std::string(" × ") + c.then : "");
    }
    const auto names = [&](const char* by, const std::string& group) {
        bool ok = false;
        std::vector<std::string> v;
        for (const auto& e : examinationsInGroup(db().table().handle(), query("2024-06-01", "2024-06-30", by), group, {}, &ok))
            v.push_back(e.name);
        EXPECT_TRUE(ok);
        return v;
    };
    EXPECT_EQ(names("organ", "肝脏"), (std::vector<std::string>{"张一"}));
    EXPECT_EQ(names("diagnosis", kStatsNoDisease), (std::vector<std::string>{"王三"}));
    EXPECT_TRUE(names("organ", "子宫").empty());
}

}  // namespace
}  // namespace usws::test
