// uswsctl search and the search index in db check, as processes: one match a line as the result list
// shows it, the same lines with or without the index, a missing or stale index said by db check and
// built by --repair.
#include <sqlite3.h>

#include <QTemporaryDir>

#include "RunTool.h"
#include "records/ExamDatabase.h"
#include "records/SearchIndex.h"

using usws::test::runUswsctl;

namespace {

// The lines the result list shows, from the scan of every row in this process.
std::string expectedLines(const std::string& file, const usws::records::SearchCriteria& c) {
    usws::records::RecordStore store;
    if (!store.openExam(file)) return "cannot open";
    std::string out;
    for (const auto& h : store.exam()->searchByScan(c))
        out += h.title + "\t" + h.sexText + "\t" + h.path + "\t" + std::to_string(h.number) + "\n";
    return out;
}

bool sql(const std::string& file, const std::string& text) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

TEST(UswsctlSearch, PrintsTheResultListAndDbCheckVerifiesAndRepairsTheIndex) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/库.edb";
    const std::string file = db.toStdString();
    ASSERT_EQ(runUswsctl({"db", "create", db}).code, 0);
    ASSERT_EQ(runUswsctl({"db", "sample", db, "--exams", "400", "--seed", "3"}).code, 0);
    EXPECT_EQ(runUswsctl({"db", "check", db}).code, 0);

    struct Case {
        QStringList args;
        usws::records::SearchCriteria c;
    } cases[] = {
        {{"--keyword", "脂肪肝"}, {"", "", "", "脂肪肝"}},
        {{"--keyword", "CdFi"}, {"", "", "", "CdFi"}},
        {{"--keyword", "男性"}, {"", "", "", "男性"}},
        {{"--name", "欧阳", "--keyword", "2017年"}, {"欧阳", "", "", "2017年"}},
        {{"--referrer", "赵医生", "--examiner", "陈静"}, {"", "赵医生", "陈静", ""}},
        {{"--keyword", "没有这个词"}, {"", "", "", "没有这个词"}},
    };
    auto expectAll = [&](const char* stage) {
        for (const auto& c : cases) {
            auto r = runUswsctl(QStringList{"search", db} + c.args);
            EXPECT_EQ(r.code, 0) << stage << r.err;
            EXPECT_EQ(r.out, expectedLines(file, c.c)) << stage << " " << c.args.join(' ').toStdString();
        }
    };
    expectAll("with the index");
    auto some = runUswsctl({"search", db, "--keyword", "脂肪肝"});
    EXPECT_GT(std::count(some.out.begin(), some.out.end(), '\n'), 20);

    // A database of an earlier build: the search scans (and says so), db check says the index is
    // missing (an earlier build's file is not damaged: exit 0), --repair builds it.
    ASSERT_TRUE(sql(file, usws::records::dropSearchIndexSql()));
    expectAll("without the index");
    EXPECT_NE(runUswsctl({"search", db, "--keyword", "脂肪肝"}).err.find("还没有搜索索引"), std::string::npos);
    auto check = runUswsctl({"db", "check", db});
    EXPECT_EQ(check.code, 0);
    EXPECT_NE(check.out.find("没有搜索索引"), std::string::npos) << check.out;
    auto repair = runUswsctl({"db", "check", db, "--repair"});
    EXPECT_EQ(repair.code, 0) << repair.out << repair.err;
    EXPECT_NE(repair.out.find("搜索索引已重建"), std::string::npos);
    EXPECT_EQ(runUswsctl({"db", "check", db}).code, 0);
    expectAll("after the repair");

    // A row changed behind the index: db check says which, --repair mends it.
    ASSERT_TRUE(sql(file, "DROP TRIGGER \"records_搜索_修改\"; UPDATE records SET \"描述\"='改写的所见' WHERE \"项目索引\"=7"));
    check = runUswsctl({"db", "check", db});
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("搜索索引"), std::string::npos) << check.out;
    EXPECT_EQ(runUswsctl({"db", "check", db, "--repair"}).code, 0);
    EXPECT_EQ(runUswsctl({"search", db, "--keyword", "改写的所见"}).out, expectedLines(file, {"", "", "", "改写的所见"}));
    EXPECT_EQ(runUswsctl({"db", "check", db}).code, 0);
}

TEST(UswsctlSearch, RefusesBadArguments) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/库.edb";
    ASSERT_EQ(runUswsctl({"db", "create", db}).code, 0);
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"search"}, "用法"},
        {{"search", db}, "您还没有输入要搜索的内容呢~"},
        {{"search", db, "--keyword", "  "}, "您还没有输入要搜索的内容呢~"},
        {{"search", db, "--keyword"}, "用法"},
        {{"search", db, "--colour", "红"}, "用法"},
        {{"search", dir.path() + "/没有.edb", "--keyword", "张"}, "文件不存在"},
        {{"db", "check", db, "--fix"}, "用法"},
    };
    for (const auto& c : cases) {
        auto r = runUswsctl(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
}
