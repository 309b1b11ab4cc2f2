// The search index: for a table of keywords and criteria the indexed search lists exactly what the
// scan of every row lists, on a sample database, after filings, deletions, an upgrade and a rebuild;
// the check finds every kind of disagreement between the index and the rows.
#include <QFile>

#include "RecordsTestUtil.h"
#include "records/DbCheck.h"
#include "records/SampleData.h"
#include "records/SearchIndex.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

namespace {

std::string text(const std::vector<SearchHit>& hits) {
    std::string s;
    for (const auto& h : hits)
        s += h.title + "|" + h.sexText + "|" + h.path + "|" + std::to_string(h.number) + "|" + std::to_string(h.index) + "|" +
             std::to_string(h.image) + "/" + std::to_string(h.stateImage) + "\n";
    return s;
}

SearchCriteria kw(const std::string& k) { return {"", "", "", k}; }

// Keywords of every kind: one and two characters (one word of the index), three and more (their pairs), four-byte
// characters, digits, Latin letters in both cases, spaces, full-width letters, text that spans two
// fields (which must not match), the sex words, and FTS query syntax that must be taken literally.
const std::vector<SearchCriteria>& criteria() {
    static const std::vector<SearchCriteria> c = {
        kw("0"), kw("1"), kw("7"), kw("年"), kw("月"), kw("男"), kw("女"), kw("男性"), kw("女性"), kw("张"), kw("欧阳"),
        kw("𠮷"), kw("䶮"), kw("𡈼祥"), kw("王𠮷"), kw("cd"), kw("CD"), kw("cdfi"), kw("CDFI"), kw("CdFi"), kw("ＣＤＦＩ"),
        kw("ｃｄｆｉ"), kw("ti-rads"), kw("TI-RADS 3类"), kw("Room 12"), kw("room12"), kw(" 脂 肪 肝 "), kw("脂肪肝"),
        kw("肝脏形态大小正常"), kw("8mm×6mm"), kw("2016年"), kw("2016年1月"), kw("年1月1日"), kw("1日0时"), kw("0时"), kw("9时5"),
        kw("30秒"), kw("内科"), kw("心内科"), kw("陈静"), kw("35"), kw("135"), kw("3床"), kw("新华路88号"),
        kw("医生陈静"),  // 送检医师 赵医生 + 检查医师 陈静: two fields, never one text
        kw("静2016"),    // 检查医师 + 时间
        kw("娟1"),       // 姓名 + 性别
        kw("\"\""), kw("a\"b"), kw("肝 AND 胆"), kw("NEAR(肝"), kw("脂肪*"), kw("-肝内"), kw("姓名:张"), kw("\r\n双"),
        kw("完全没有的词"), kw("2019年7月3日"), kw("2019-07"), kw("ab"), kw("ABC"), kw("abc"),
        {"张", "", "", ""}, {"欧阳娟", "", "", ""}, {"欧阳", "", "", "脂肪肝"}, {"", "赵医生", "", ""}, {"", "医生", "", "2017年"},
        {"", "", "刘洋", "cdfi"}, {"", "", "林娟", ""}, {"Abc", "", "", ""}, {"abc", "", "", ""}, {"ABC", "", "", ""},
        {"王𠮷", "孙建国", "黄磊", "年"}, {"𠮷", "", "", "甲状腺左叶"}, {"", "", "", "男性"}, {"李", "", "", "女"},
        // One and two characters: what users type most, from the short index.
        kw("癌"), kw("结石"), kw("囊肿"), kw("肝"), kw("肝癌"), kw("a"), kw("A"), kw("c"), kw("Ab"), kw("\""), kw("*"), kw(":"),
        kw("-"), kw("("), kw("（"), kw("、"), kw("×"), kw("类"), kw("3类"), kw("号"), kw("8日"), kw("时"), kw("秒"), kw("9"),
        kw("20"), kw("ｃ"), kw("\r"), kw("\n双"), kw("b 肝"), kw("医陈"), kw("床"), kw("血流"),
        {"王", "", "", ""}, {"欧", "", "", ""}, {"阳娟", "", "", ""}, {"a", "", "", ""}, {"A", "", "", ""}, {"Ab", "", "", ""},
        {"", "赵", "", ""}, {"", "医生", "", ""}, {"", "", "陈", ""}, {"", "", "林娟", "肝"}, {"张", "", "陈静", "cdfi"},
        {"", "孙", "黄", "女"}, {"王𠮷", "", "", "1"}, {"", "", "刘", "脂肪肝"}, {"", "", "", "男"}, {"娟", "", "", "男"},
    };
    return c;
}

class SearchIndexTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        SampleOptions o;
        o.examinations = 1200;
        o.seed = 7;
        o.years = 3;
        o.pictures = 1;
        ASSERT_EQ(fillSample(db(), o), 1200);
        // Texts the sample lacks: letters in both cases, full-width letters, spaces inside memos.
        auto a = test::exam("Abc", 1, at(2019, 7, 3, 0, 0, 0), "ABC", "abc");
        a.findings = "见CDFI血流信号 Room 12";
        a.remark = "ＣＤＦＩ：ｃｄｆｉ";
        a.age = "135";
        file(a);
        auto b = test::exam("王𠮷", 2, at(2019, 7, 4, 9, 5, 30), "孙建国", "黄磊");
        b.impression = "1、甲状腺左叶结节（TI-RADS 3类）\r\n双肾未见异常";
        b.address = "a\"b 肝 AND 胆 NEAR(肝 脂肪* -肝内 姓名:张";
        file(b);
    }
    void file(const ExamRecord& r) { ASSERT_GE(records::fileExamination(db(), r)->examination, 0); }

    // Every criterion: the indexed search equals the scan, and the index answered every criterion it
    // can serve.
    void expectSameAsScan(const std::string& stage) {
        ASSERT_TRUE(db().hasSearchIndex()) << stage;
        EXPECT_EQ(checkSearchIndex(db().table()), "") << stage;
        for (const auto& c : criteria()) {
            const auto scan = db().searchByScan(c);
            const auto indexed = db().search(c);
            const std::string what = stage + ": " + c.name + "|" + c.referrer + "|" + c.examiner + "|" + c.keyword;
            EXPECT_EQ(indexed.size(), scan.size()) << what;
            if (indexed.size() == scan.size() && text(indexed) != text(scan)) {
                for (std::size_t i = 0; i < scan.size(); ++i)
                    if (text({indexed[i]}) != text({scan[i]})) {
                        ADD_FAILURE() << what << " first difference: " << text({indexed[i]}) << " vs " << text({scan[i]});
                        break;
                    }
            }
            // Criteria of every length are answered by an index, never by the scan.
            EXPECT_TRUE(db().lastSearchFromIndex()) << what;
        }
    }
};

}  // namespace

TEST_F(SearchIndexTest, IndexedSearchListsWhatTheScanListsThroughFilingsDeletionsAndUpgrades) {
    expectSameAsScan("sample");
    // The table test must be able to fail: these keywords do find rows.
    EXPECT_FALSE(db().search(kw("CdFi")).empty());
    EXPECT_FALSE(db().search(kw("王𠮷")).empty());
    EXPECT_TRUE(db().search(kw("医生陈静")).empty());

    // Filings, into the last month, a new month and a new year.
    file(test::exam("欧阳娟", 2, at(2019, 7, 9, 14, 0, 0), "赵医生", "陈静"));
    file(test::exam("CdFi王𠮷", 1, at(2019, 8, 1, 8, 0, 0)));
    file(test::exam("张三", 1, at(2020, 1, 1)));
    expectSameAsScan("filings");

    // Deletions: a month in the middle, one examination, a whole year (all renumber what follows).
    auto years = db().children(-1);
    auto months = db().children(years[1].index);
    ASSERT_TRUE(db().deleteSubtree(months[months.size() / 2].index));
    ASSERT_TRUE(db().deleteSubtree(db().children(db().children(years[0].index)[0].index)[3].index));
    ASSERT_TRUE(db().deleteSubtree(db().children(-1)[0].index));
    EXPECT_TRUE(checkDatabase(db()).ok);
    expectSameAsScan("deletions");

    // A date-time written by another program in another form: the index cannot hold its keyword
    // form, the search still lists the row.
    store.closeAll();
    ASSERT_TRUE(test::rawSql(dbPath, "UPDATE records SET \"时间\"='2019-07-03' WHERE \"姓名\"='Abc';"
                                     "UPDATE records SET \"时间\"='2019-07-04T09:05' WHERE \"姓名\"='王𠮷'"));
    ASSERT_TRUE(store.openExam(dbPath));
    EXPECT_EQ(db().search(kw("2019年7月3日")).size(), db().searchByScan(kw("2019年7月3日")).size());
    expectSameAsScan("odd date-times");
}

TEST_F(SearchIndexTest, UpgradesAndRebuildsKeepTheSameResults) {
    // A database of an earlier build: no index; the search scans, and the build brings the index.
    store.closeAll();
    ASSERT_TRUE(test::rawSql(dbPath, dropSearchIndexSql()));
    ASSERT_TRUE(store.openExam(dbPath));
    EXPECT_FALSE(db().hasSearchIndex());
    EXPECT_NE(checkSearchIndex(db().table()), "");
    const auto before = text(db().search(kw("脂肪肝")));
    EXPECT_FALSE(db().lastSearchFromIndex());
    int calls = 0, lastDone = 0;
    ASSERT_TRUE(db().buildSearchIndex([&](int done, int total) {
        ++calls;
        EXPECT_GE(done, lastDone);
        EXPECT_EQ(total, db().rowCount());
        lastDone = done;
    }));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(lastDone, db().rowCount());
    EXPECT_EQ(text(db().search(kw("脂肪肝"))), before);
    EXPECT_TRUE(db().lastSearchFromIndex());
    expectSameAsScan("rebuilt");

    // The old layouts: renamed fields (the index is built in the renaming transaction) and a missing
    // 地址标识 (a new file, filled through the triggers).
    for (const char* damage : {"ALTER TABLE records RENAME COLUMN \"送检科室\" TO \"科别\"",
                               "ALTER TABLE records RENAME COLUMN \"地址\" TO \"住址\"; ALTER TABLE records DROP COLUMN \"地址标识\""}) {
        store.closeAll();
        ASSERT_TRUE(test::rawSql(dbPath, dropSearchIndexSql() + damage));
        ASSERT_TRUE(store.openExam(dbPath));
        ASSERT_TRUE(store.layout().needsUpgrade());
        ASSERT_TRUE(store.upgrade()) << damage;
        expectSameAsScan(damage);
    }
}

TEST_F(SearchIndexTest, CheckSaysWhereTheIndexDisagrees) {
    store.closeAll();
    const std::string pristine = test::readFile(dbPath);
    // Changes made behind the triggers' back, each a different disagreement.
    const std::string trigger = "\"records_搜索_修改\"";
    std::string triggerSql;
    {
        sqlite3* h = nullptr;
        sqlite3_open(dbPath.c_str(), &h);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT sql FROM sqlite_schema WHERE name='records_搜索_修改'", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) triggerSql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
    ASSERT_FALSE(triggerSql.empty());
    struct Case {
        std::string damage;
        const char* says;
    } cases[] = {
        {dropSearchIndexSql(), "没有搜索索引"},
        {"DROP TRIGGER " + trigger, "不完整"},
        {"DROP INDEX \"records_时间异形\"", "不完整"},
        {"DROP TRIGGER " + trigger + "; UPDATE records SET \"姓名\"='改过' WHERE \"项目索引\"=5; " + triggerSql, "项目索引5"},
        {"DROP TRIGGER \"records_搜索_删除\"; DELETE FROM records WHERE \"项目索引\"=(SELECT max(\"项目索引\") FROM records);"
         "CREATE TRIGGER \"records_搜索_删除\" AFTER DELETE ON records BEGIN SELECT 1; END",
         "已删除记录"},
        {"DROP TRIGGER " + trigger + "; UPDATE records SET \"描述\"='改写的所见' WHERE \"项目索引\"=9; " + triggerSql, "与记录不一致"},
        {"DROP TRIGGER " + trigger + "; UPDATE records SET \"时间\"='2001-02-03 04:05:06' WHERE \"项目索引\"=9; " + triggerSql, "与记录不一致"},
        {"UPDATE \"records_搜索_命中\" SET \"姓名\"='别人' WHERE id=12", "项目索引11的结果内容不对"},
        {"DELETE FROM \"records_搜索_命中\" WHERE id=12", "项目索引11的结果内容不对"},
        // The same number as text: a criterion comparing it with the number would miss the row.
        {"UPDATE \"records_搜索_命中\" SET \"性别\"=CAST(\"性别\" AS TEXT) WHERE id=12", "项目索引11的结果内容不对"},
        {"DROP TABLE \"records_搜索_命中\"", "不完整"},
        {"DROP VIEW \"records_搜索_短词源\"", "不完整"},
        // Words of a row that is not there, and a row's words gone.
        {"INSERT INTO \"records_搜索_短\"(rowid,\"关键词\") VALUES (99999,'癌')", "与记录不一致"},
        {"INSERT INTO \"records_搜索_短\"(\"records_搜索_短\",rowid,\"关键词\",\"姓名\",\"送检医师\",\"检查医师\") SELECT 'delete',id,"
         "\"关键词\",\"姓名\",\"送检医师\",\"检查医师\" FROM \"records_搜索_短词源\" WHERE id=9",
         "与记录不一致"},
        // An earlier build's index: a trigram table, no words (the triggers wrote the trigram table).
        {dropSearchIndexSql() + "CREATE VIRTUAL TABLE \"records_搜索\" USING fts5(\"姓名\", tokenize='trigram')", "没有搜索索引"},
    };
    for (const auto& c : cases) {
        test::writeFile(dbPath, pristine);
        ASSERT_TRUE(test::rawSql(dbPath, c.damage)) << c.damage;
        RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        const std::string problem = checkSearchIndex(s.exam()->table());
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.damage << " → " << problem;
        // The whole check (SQLite's part on a connection of its own) must say the same.
        const FullCheck whole = checkWholeDatabase(*s.exam());
        if (searchIndexNotBuiltYet(problem)) EXPECT_TRUE(whole.ok()) << c.damage << " → " << whole.problem();
        else EXPECT_NE(whole.problem().find(c.says), std::string::npos) << c.damage << " → " << whole.problem();
        // The search stays exact without a usable index, and a rebuild makes the index agree again.
        ASSERT_TRUE(s.exam()->buildSearchIndex()) << c.damage;
        EXPECT_EQ(checkSearchIndex(s.exam()->table()), "") << c.damage;
        EXPECT_EQ(text(s.exam()->search(kw("脂肪肝"))), text(s.exam()->searchByScan(kw("脂肪肝"))));
    }
}
