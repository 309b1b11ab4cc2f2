// uswsctl stats as a process on the statistics fixture: each case's lines exactly, the file left as
// it was, and a clear message for wrong arguments.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "RunTool.h"
#include "records/ExamDatabase.h"
#include "support/StatsFixture.h"

using usws::test::runUswsctl;

namespace {

// SHA-256 of the whole file, or an empty array when it cannot be opened. The test compares the
// digest before and after, so any byte the stats runs write to the database shows up as a
// difference.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every line gets a trailing newline, the last one included, so the result matches the tool's
// stdout exactly; an empty vector gives "", which is what a case with no lines expects.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

}  // namespace

// The store lives in its own braces, so it goes out of scope before the first uswsctl process
// opens the file.
TEST(UswsctlStats, PrintsEachGroupingOfTheFixture) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/统计.edb";
    {
        ASSERT_TRUE(usws::records::RecordEngine::create(db.toStdString()));
        usws::records::RecordStore store;
        ASSERT_TRUE(store.openExam(db.toStdString()));
        ASSERT_TRUE(usws::test::fileStatsFixture(*store.exam()));
    }
    const QByteArray before = digest(db);
    for (const auto& c : usws::test::statsCases()) {
        QStringList args{"stats", db, "--from", c.from, "--to", c.to, "--by", c.by};
        // --then is passed only for cases that name a second grouping; the others run with --by
        // alone.
        if (c.then) args << "--then" << c.then;
        const auto r = runUswsctl(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, joined(c.lines)) << args.join(' ').toStdString();
    }
    EXPECT_EQ(digest(db), before);
    // The organs kept beside the examinations are no damage to the file's checks.
    const auto check = runUswsctl({"db", "check", db});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
}

// Every case here expects exit 2, its message on stderr and nothing at all on stdout.
TEST(UswsctlStats, WrongArgumentsAreSaidInChinese) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/a.edb";
    ASSERT_TRUE(usws::records::RecordEngine::create(db.toStdString()));
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // The cases, in order: month 13; an unpadded date; an unknown grouping; --by left out; --then
    // with no value; and a missing file, where the message must name the file.
    const Case cases[] = {
        {{"stats", db, "--from", "2024-13-01", "--to", "2024-12-31", "--by", "day"}, 2, "日期“2024-13-01”不正确"},
        {{"stats", db, "--from", "2024-1-1", "--to", "2024-12-31", "--by", "day"}, 2, "应写成 YYYY-MM-DD"},
        {{"stats", db, "--from", "2024-01-01", "--to", "2024-12-31", "--by", "weekday"}, 2, "没有“weekday”这种分组"},
        {{"stats", db, "--from", "2024-01-01", "--to", "2024-12-31"}, 2, "用法"},
        {{"stats", db, "--from", "2024-01-01", "--to", "2024-12-31", "--by", "day", "--then"}, 2, "用法"},
        {{"stats", dir.path() + "/无.edb", "--from", "2024-01-01", "--to", "2024-12-31", "--by", "day"}, 2, "无.edb"},
    };
    for (const auto& c : cases) {
        const auto r = runUswsctl(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}
