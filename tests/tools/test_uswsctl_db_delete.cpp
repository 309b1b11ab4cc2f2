// uswsctl db delete as a process: one examination, a month or a year by item number; nothing without
// --yes; strict item numbers; exit codes a script can act on; the file left unchanged on every refusal.
#include <QTemporaryDir>

#include "RunTool.h"
#include "records/DbCheck.h"
#include "records/RecordsTestUtil.h"

namespace usws::test {
namespace {

using records::RecordStore;

// 2024年(0) 12月(1) 1—甲(2) 1—乙(3) 20—丙(4) | 2025年(5) 1月(6) 3—丁(7)
class DbDeleteTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = (dir.path() + "/检查.edb").toStdString();
        ASSERT_TRUE(records::RecordEngine::create(db));
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        records::fileExamination(*s.exam(), exam("甲", 1, at(2024, 12, 1)));
        records::fileExamination(*s.exam(), exam("乙", 2, at(2024, 12, 1)));
        records::fileExamination(*s.exam(), exam("丙", 1, at(2024, 12, 20)));
        records::fileExamination(*s.exam(), exam("丁", 2, at(2025, 1, 3)));
    }
    ToolOutcome del(const QStringList& args) { return runUswsctl(QStringList{"db", "delete"} + args); }
    std::vector<std::string> labels() {
        RecordStore s;
        std::vector<std::string> out;
        if (!s.openExam(db)) return {"(无法打开)"};
        for (const auto& r : s.exam()->treeRows()) out.push_back(r.name);
        EXPECT_TRUE(records::checkDatabase(*s.exam()).ok);
        return out;
    }

    QTemporaryDir dir;
    std::string db;
    const std::vector<std::string> all{"2024年", "12月", "1—甲", "1—乙", "20—丙", "2025年", "1月", "3—丁"};
};

TEST_F(DbDeleteTool, DeletesTheExaminationMonthOrYearNamedOnlyWithYes) {
    const QString file = QString::fromStdString(db);
    struct Case {
        QStringList args;
        int code;
        std::string out;
        std::vector<std::string> after;
    } cases[] = {
        {{file, "3", "--yes"}, 0, "已删除检查记录“1—乙”\n", {"2024年", "12月", "1—甲", "20—丙", "2025年", "1月", "3—丁"}},
        {{"--yes", file, "1"}, 0, "已删除2024年12月的全部记录（共3人）\n", {"2024年", "2025年", "1月", "3—丁"}},
        {{file, "5", "--yes"}, 0, "已删除2025年的全部记录（共1人）\n", {"2024年", "12月", "1—甲", "1—乙", "20—丙"}},
        // The extension is added as elsewhere in the tool.
        {{QString::fromStdString(db.substr(0, db.size() - 4)), "7", "--yes"}, 0, "已删除检查记录“3—丁”\n",
         {"2024年", "12月", "1—甲", "1—乙", "20—丙", "2025年", "1月"}},
    };
    for (const auto& c : cases) {
        SetUp();  // a fresh database per case
        const auto r = del(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(labels(), c.after) << c.args.join(' ').toStdString();
    }
}

TEST_F(DbDeleteTool, RefusalsChangeNothingAndSayWhyWithTheirOwnExitCode) {
    const QString file = QString::fromStdString(db);
    const std::string before = readFile(db);
    struct Case {
        QStringList args;
        int code;
        std::string err;  // a part of the message
    } cases[] = {
        // Without --yes: what would go, and nothing goes.
        {{file, "2"}, 3, "将删除检查记录“1—甲”（项目索引2至2），删除后无法恢复。确认删除请加 --yes"},
        {{file, "1"}, 3, "将删除2024年12月的全部记录（共3人）（项目索引1至4）"},
        {{file, "0"}, 3, "将删除2024年的全部记录（共3人）"},
        // Item numbers: digits only, within the table.
        {{file, "8", "--yes"}, 1, "项目索引超出范围：8（此数据库的项目索引为0到7）"},
        {{file, "99999999999999999999", "--yes"}, 1, "项目索引超出范围"},
        {{file, "-1", "--yes"}, 2, "项目索引必须是不带符号的整数：-1"},
        {{file, "+2", "--yes"}, 2, "项目索引必须是不带符号的整数：+2"},
        {{file, " 2", "--yes"}, 2, "项目索引必须是不带符号的整数"},
        {{file, "2x", "--yes"}, 2, "项目索引必须是不带符号的整数：2x"},
        {{file, "0x2", "--yes"}, 2, "项目索引必须是不带符号的整数"},
        {{file, "", "--yes"}, 2, "项目索引必须是不带符号的整数"},
        // The call itself.
        {{file}, 2, "用法"},
        {{file, "2", "3", "--yes"}, 2, "用法"},
        {{file, "2", "--force"}, 2, "未知选项 --force"},
        {{file, "2", "-y"}, 2, "未知选项 -y"},
        {{dir.path() + "/没有.edb", "2", "--yes"}, 2, "文件不存在或无法打开"},
    };
    for (const auto& c : cases) {
        const auto r = del(c.args);
        const std::string call = c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << call << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << call << ": " << r.err;
        EXPECT_EQ(r.out, "") << call;
    }
    EXPECT_EQ(readFile(db), before);
    EXPECT_EQ(labels(), all);
}

TEST_F(DbDeleteTool, AnEmptyOrBusyDatabaseIsLeftAlone) {
    // The workstation holds its database exclusively: the tool cannot delete under its tree.
    {
        RecordStore held;
        ASSERT_TRUE(held.openExam(db));
        const auto r = del({QString::fromStdString(db), "2", "--yes"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("数据库正被其他程序使用"), std::string::npos) << r.err;
    }
    EXPECT_EQ(labels(), all);
    // A deletion the database refuses leaves every row and says so.
    ASSERT_TRUE(rawSql(db, "CREATE TRIGGER refuse BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'no'); END"));
    auto refused = del({QString::fromStdString(db), "1", "--yes"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("删除失败，数据库未改变"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(labels(), all);

    const std::string empty = (dir.path() + "/空.edb").toStdString();
    ASSERT_TRUE(records::RecordEngine::create(empty));
    const auto r = del({QString::fromStdString(empty), "0", "--yes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("数据库中没有记录"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace usws::test
