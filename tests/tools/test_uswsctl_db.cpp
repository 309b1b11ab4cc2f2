// uswsctl db as a process: create (mode 0600, ".edb" added), sample, tree, check with the first
// violation and exit code 1, refusal of files that are not databases.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

Outcome db(const QStringList& args) {
    const QString program = QStringLiteral(USWS_BINARY_DIR "/uswsctl");
    Outcome r;
    if (!QFileInfo::exists(program)) {
        ADD_FAILURE() << "uswsctl is not built in " << USWS_BINARY_DIR;
        return r;
    }
    QProcess p;
    p.start(program, QStringList{QStringLiteral("db")} + args);
    p.waitForFinished(120000);
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

}  // namespace

TEST(UswsctlDb, CreateSampleTreeCheck) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/库";
    const std::string file = (base + ".edb").toStdString();
    Outcome r = db({"create", base});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, file + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    r = db({"sample", base + ".edb", "--exams", "300", "--seed", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "300\n");
    r = db({"check", base + ".edb"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("正常：", 0), 0u) << r.out;

    r = db({"tree", base + ".edb"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("2016年\n  1月\n    ", 0), 0u) << r.out.substr(0, 80);
    int exams = 0;
    for (std::size_t at = 0; (at = r.out.find("\n    ", at)) != std::string::npos; ++at) ++exams;
    EXPECT_EQ(exams, 300);

    // Damage: an examination pointing at a year folder.
    sqlite3* h = nullptr;
    sqlite3_open(file.c_str(), &h);
    ASSERT_EQ(sqlite3_exec(h, "UPDATE records SET \"父项索引\"=0 WHERE \"项目索引\"=2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    r = db({"check", base + ".edb"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("项目索引2"), std::string::npos) << r.out;
}

TEST(UswsctlDb, RefusesWhatIsNotADatabase) {
    QTemporaryDir dir;
    const QString text = dir.path() + "/说明.edb";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("不是数据库");
    f.close();
    Outcome r = db({"check", text});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("不是数据库文件"), std::string::npos) << r.err;
    r = db({"sample", text, "--exams", "3"});
    EXPECT_EQ(r.code, 2);
    QFile again(text);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("不是数据库"));
    EXPECT_EQ(db({"frob", text}).code, 2);
}
