// uswsctl archive as a process against the tests' server: init, a backfill with its progress lines,
// status, history and search lines as scripts read them, purge asking for --yes, and a connection
// string with a password refused.
#include <QTemporaryDir>

#include "archive/ArchiveFixture.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/PatientIndex.h"
#include "tools/RunTool.h"

using namespace usws;
using test::runUswsctl;

namespace {

class ArchiveToolTest : public test::ArchiveTest {};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST_F(ArchiveToolTest, InitPushStatusSearchAndHistoryAsScriptsUseThem) {
    // A second archive made by the tool itself.
    const std::string fresh = test::PgServer::instance().createDatabase();
    auto init = runUswsctl({"archive", "init", "--server", q(fresh)});
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_NE(init.out.find("科室服务器数据库版本：" + std::to_string(archive::kArchiveSchemaVersion)), std::string::npos) << init.out;

    auto r = room("一室", 250, 3);
    r->store.closeExam();
    auto status = runUswsctl({"archive", "status", q(r->path)});
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_NE(status.out.find("从未上传"), std::string::npos) << status.out;

    auto push = runUswsctl({"archive", "push", q(r->path), "--server", q(fresh), "--room", "一室"});
    ASSERT_EQ(push.code, 0) << push.err;
    EXPECT_NE(push.out.find("已上传 250 条，待上传 0 条"), std::string::npos) << push.out;
    EXPECT_NE(push.err.find("上传 200 / 250 条"), std::string::npos) << push.err;
    EXPECT_NE(push.err.find("上传 250 / 250 条"), std::string::npos) << push.err;

    status = runUswsctl({"archive", "status", q(r->path)});
    EXPECT_NE(status.out.find("待上传：0 条"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("上次错误：无"), std::string::npos) << status.out;

    ASSERT_TRUE(r->store.openExam(r->path));
    archive::PgConnection c;
    ASSERT_TRUE(c.open(fresh));
    test::expectArchiveHoldsRoom(c, *r, "after uswsctl archive push");

    // search: room, title, sex, path, id — the lines of archiveSearch.
    auto search = runUswsctl({"archive", "search", "--server", q(fresh), "--keyword", "肝"});
    ASSERT_EQ(search.code, 0) << search.err;
    std::string expected;
    for (const auto& e : archive::archiveSearch(c, "肝"))
        expected += e.room + "\t" + e.title + "\t" + e.sexText + "\t" + e.path + "\t" + e.uid + "\n";
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(search.out, expected);

    // history of a patient who came back.
    auto back = c.exec("SELECT p.pid, p.issuer FROM patients p JOIN examinations e ON e.patient = p.id"
                       " GROUP BY p.pid, p.issuer HAVING count(*) > 1 LIMIT 1");
    ASSERT_EQ(back.rows(), 1);
    auto history = runUswsctl({"archive", "history", "--server", q(fresh), "--patient", q(back.text(0, 0)), "--issuer",
                               q(back.text(0, 1))});
    ASSERT_EQ(history.code, 0) << history.err;
    EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'),
              long(archive::archiveHistory(c, back.text(0, 0), back.text(0, 1)).size()));
    EXPECT_EQ(history.out.rfind("一室\t", 0), 0u) << history.out;
}

TEST_F(ArchiveToolTest, RefusalsSayWhyAndChangeNothing) {
    struct Case {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"archive", "purge", "--server", q(server_), "--before", "2026-01-01"}, 2, "--yes"},
        {{"archive", "purge", "--server", q(server_), "--before", "明天", "--yes"}, 2, "日期"},
        {{"archive", "search", "--server", "host=db.example password=secret", "--keyword", "肝"}, 1, "密码文件"},
        {{"archive", "search", "--server", "host=db.example sslmode=disable", "--keyword", "肝"}, 1, "verify-full"},
        {{"archive", "history", "--patient", "1"}, 1, "--server"},
        {{"archive", "merge-patients", "--server", q(server_), "--keep", "A", "--gone", "B"}, 1, "没有患者"},
        {{"archive", "frobnicate"}, 2, "用法"},
    };
    for (const auto& c : cases) {
        auto r = runUswsctl(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    }
}
