// uswsctl db stills as a process: an examination's stills listed, or written out byte for byte (0600)
// with a marked copy beside a still that has marks; folders, missing items and bad arguments refused
// with the exit codes a script acts on.
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "RunTool.h"
#include "records/Filing.h"
#include "records/RecordsTestUtil.h"
#include "records/Stills.h"

namespace usws::test {
namespace {

using namespace records;

QImage frame(int n) {
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((n * 60) % 360, 200, 200));
    return img;
}

// 2024年(0) 3月(1) 5—甲(2, no stills) 5—乙(3, three stills, the second one marked with an arrow)
class DbStillsTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = (dir.path() + "/检查.edb").toStdString();
        ASSERT_TRUE(RecordEngine::create(db));
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        ASSERT_TRUE(records::fileExamination(*s.exam(), exam("甲", 1, at(2024, 3, 5))));
        for (int i = 0; i < 3; ++i) grabbed.push_back(makeStill(frame(i), at(2024, 3, 5, 10, 0, i), i == 2 ? StillFormat::Png : StillFormat::Jpeg));
        grabbed[1].overlay = R"({"marks":[{"kind":"arrow","a":[0.1,0.1],"b":[0.6,0.7]}]})";
        const int w = addFilingWriter([&](ExamDatabase& d, long long rowid) { return storeStills(d, rowid, grabbed); });
        ASSERT_EQ(records::fileExamination(*s.exam(), exam("乙", 2, at(2024, 3, 5)))->examination, 3);
        removeFilingWriter(w);
    }
    ToolOutcome run(const QStringList& args) { return runUswsctl(QStringList{"db", "stills"} + args); }

    QTemporaryDir dir;
    std::string db;
    std::vector<Still> grabbed;
};

TEST_F(DbStillsTool, WritesTheStillsAsStoredAndPrivate) {
    const QString out = dir.path() + "/导出/新";
    const ToolOutcome r = run({QString::fromStdString(db), "3", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    // Each still as filed; the marked one also drawn with its marks, the original left as it was.
    const std::vector<std::pair<std::string, int>> names{{"01-20240305-100000.jpg", 0},
                                                         {"02-20240305-100001.jpg", 1},
                                                         {"02-20240305-100001-标注.jpg", -1},
                                                         {"03-20240305-100002.png", 2}};
    std::string expectOut;
    for (const auto& [name, still] : names) {
        const std::string file = out.toStdString() + "/" + name;
        expectOut += file + "\n";
        if (still >= 0) {
            EXPECT_EQ(readFile(file), grabbed[std::size_t(still)].data) << file;
        } else {
            QImage marked, original;
            ASSERT_TRUE(marked.load(QString::fromStdString(file))) << file;
            ASSERT_TRUE(original.load(QString::fromStdString(out.toStdString() + "/02-20240305-100001.jpg")));
            EXPECT_EQ(marked.size(), original.size());
            EXPECT_NE(marked, original);
        }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(r.out, expectOut);
    // Asked again, the same files are replaced by the same bytes.
    EXPECT_EQ(run({QString::fromStdString(db), "3", "--out", out}).code, 0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
}

TEST_F(DbStillsTool, ListsWithoutOutAndRefusesWhatIsNoExaminationsStills) {
    const QString file = QString::fromStdString(db);
    struct Case {
        QStringList args;
        int code;
        std::string outHas, errHas;
    } cases[] = {
        {{file, "3"}, 0, "01-20240305-100000.jpg\t320x240\t2024-03-05 10:00:00\n02-20240305-100001.jpg\t320x240\t2024-03-05 10:00:01\t有标注\n", ""},
        {{file, "2"}, 0, "", ""},  // an examination without stills lists nothing
        {{file, "1"}, 1, "", "是文件夹"},
        {{file, "9"}, 1, "", "没有项目索引为 9 的记录"},
        {{file, "-1"}, 2, "", "非负整数"},
        {{file, "3x"}, 2, "", "非负整数"},
        {{file, "3", "--out"}, 2, "", "用法"},
        {{file, "3", "--into", "x"}, 2, "", "用法"},
        {{file, "3", "--out", QString::fromStdString(db)}, 1, "", "不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolOutcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (!c.outHas.empty()) {
            EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        } else if (c.code == 0) {
            EXPECT_EQ(r.out, "");
        }
        if (!c.errHas.empty()) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace usws::test
