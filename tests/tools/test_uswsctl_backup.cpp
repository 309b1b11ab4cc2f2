// uswsctl db backup / db restore as processes: what they print and the exit codes scripts rely on
// (0 done, 1 failed with nothing replaced, 2 wrong arguments or no database, 3 database in use).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

#include "RunTool.h"
#include "records/Backup.h"
#include "records/ExamDatabase.h"

namespace {

namespace fs = std::filesystem;
using usws::test::runUswsctl;
using namespace usws::records;

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(UswsctlBackup, ExitCodesAndOutput) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::string db = base + "/门诊.edb", folder = base + "/备份";
    fs::create_directory(folder);
    ASSERT_EQ(runUswsctl({"db", "sample", q(db), "--exams", "40"}).code, 0);

    auto made = runUswsctl({"db", "backup", q(db), q(folder), "--keep", "2"});
    ASSERT_EQ(made.code, 0) << made.err;
    ASSERT_EQ(listBackups(folder, db, false).size(), 1u);
    EXPECT_EQ(made.out, listBackups(folder, db, false)[0].path + "\n");

    struct Case {
        QStringList args;
        int code;
        std::string says;  // part of stderr
    };
    const std::vector<Case> cases = {
        {{"db", "backup", q(db), q(base + "/没有的文件夹")}, 1, "备份文件夹不存在或无法访问"},
        {{"db", "backup", q(base + "/没有.edb"), q(folder)}, 2, "文件不存在或无法打开"},
        {{"db", "backup", q(db), q(folder), "--keep", "0"}, 2, "--keep"},
        {{"db", "backup", q(db)}, 2, "用法"},
        {{"db", "restore", q(base + "/没有的备份.edb"), q(db)}, 1, "备份文件不存在"},
        {{"db", "restore", q(db), q(db)}, 1, "就是当前数据库"},
        {{"db", "restore", q(db)}, 2, "用法"},
    };
    for (const auto& c : cases) {
        auto r = runUswsctl(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // In use by the workstation (held exclusively): both refuse with 3 and change nothing.
    const std::string backup = listBackups(folder, db, false)[0].path;
    {
        RecordStore held;
        ASSERT_TRUE(held.openExam(db));
        auto r = runUswsctl({"db", "backup", q(db), q(folder)});
        EXPECT_EQ(r.code, 3) << r.err;
        r = runUswsctl({"db", "restore", q(backup), q(db)});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("正被其他程序使用"), std::string::npos) << r.err;
    }
    EXPECT_EQ(listBackups(folder, db, false).size(), 1u);

    auto restored = runUswsctl({"db", "restore", q(backup), q(db)});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(restored.out, db + "\n");
    EXPECT_NE(restored.err.find("原数据库另存为：" + base + "/门诊-before-restore-"), std::string::npos) << restored.err;
    EXPECT_EQ(checkDatabaseFile(db), "");
}

}  // namespace
