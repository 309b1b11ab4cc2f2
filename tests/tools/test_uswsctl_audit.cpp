// uswsctl audit and the amended report from the command line: the tab-separated trail and its
// filters, a trail changed with sqlite3 found by `audit` and `db check`, `print --version K` printing
// an earlier version with the footer mark, print and export writing their rows, and the signature on
// a printed report.
#include <sqlite3.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>

#include "RunTool.h"
#include "common/Clock.h"
#include "records/Accounts.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"

namespace {

using usws::test::runUswsctl;
using namespace usws::records;

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

class UswsctlAudit : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.path().toStdString() + "/检查.edb";
        ASSERT_TRUE(RecordEngine::create(db));
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        ExamDatabase& d = *s.exam();
        ExamRecord r;
        r.name = "王五";
        r.sex = 2;
        r.impression = "子宫大小正常";
        r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        usws::Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        setAuditActor({"李医生", "超声室1"});
        exam = fileExamination(d, r)->examination;
        ASSERT_GE(exam, 0);
        usws::Clock::setFixed(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
        setAuditActor({"王医生", "超声室1"});
        r.impression = "子宫肌瘤";
        ASSERT_TRUE(amendExamination(d, exam, r, "漏写肌瘤").ok);
        usws::Clock::reset();
        setAuditActor({});
    }
    QTemporaryDir dir;
    std::string db;
    int exam = -1;
};

TEST_F(UswsctlAudit, PrintsTheTrailWithItsFilters) {
    struct Case {
        QStringList options;
        std::vector<std::string> actions;  // of the lines printed, in order
    };
    const std::vector<Case> cases = {
        {{}, {"记录备案", "更正"}},
        {{"--user", "李医生"}, {"记录备案"}},
        {{"--action", "更正"}, {"更正"}},
        {{"--from", "2026-03-02"}, {"更正"}},
        {{"--to", "2026-03-01"}, {"记录备案"}},
        {{"--from", "2026-03-02", "--to", "2026-03-05"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const auto r = runUswsctl(QStringList{"audit", QString::fromStdString(db)} + c.options);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> actions;
        for (const auto& l : lines(r.out)) {
            std::vector<std::string> f;
            std::istringstream in(l);
            for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
            ASSERT_EQ(f.size(), 7u) << l;
            actions.push_back(f[4]);
        }
        EXPECT_EQ(actions, c.actions);
    }
    const auto all = lines(runUswsctl({"audit", QString::fromStdString(db)}).out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].substr(0, all[1].find("\t更正")), "2\t2026-03-06 10:00:00\t王医生\t超声室1");
}

TEST_F(UswsctlAudit, RefusesBadDatesAndUnknownOptions) {
    for (const QStringList& extra : {QStringList{"--from", "2026-3-1"}, QStringList{"--to", "yesterday"},
                                     QStringList{"--who", "x"}, QStringList{"--user"}}) {
        const auto r = runUswsctl(QStringList{"audit", QString::fromStdString(db)} + extra);
        EXPECT_EQ(r.code, 2) << extra.join(' ').toStdString();
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(UswsctlAudit, ARowChangedWithSqlite3IsReportedByAuditAndDbCheck) {
    ASSERT_EQ(runUswsctl({"db", "check", QString::fromStdString(db)}).code, 0);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "DROP TRIGGER \"records_审计_不可更改\";"
                           "UPDATE \"records_审计\" SET 用户='别人' WHERE 序号=1;"
                           "CREATE TRIGGER \"records_审计_不可更改\" BEFORE UPDATE ON \"records_审计\" BEGIN SELECT RAISE(ABORT,'x'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    const auto audit = runUswsctl({"audit", QString::fromStdString(db)});
    EXPECT_EQ(audit.code, 4);
    EXPECT_NE(audit.err.find("第1行已被改动"), std::string::npos) << audit.err;
    const auto check = runUswsctl({"db", "check", QString::fromStdString(db)});
    EXPECT_NE(check.code, 0);
    EXPECT_NE((check.out + check.err).find("第1行已被改动"), std::string::npos) << check.out << check.err;
}

TEST_F(UswsctlAudit, PrintsAnEarlierVersionAndMarksTheAmendedOne) {
    struct Case {
        QStringList version;
        std::string has, hasNot, mark;
    };
    const std::vector<Case> cases = {
        {{}, "子宫肌瘤", "子宫大小正常", "更正报告 2026年3月6日"},
        {{"--version", "2"}, "子宫肌瘤", "子宫大小正常", "更正报告 2026年3月6日"},
        {{"--version", "1"}, "子宫大小正常", "子宫肌瘤", "原报告（已更正）"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.join(' ').toStdString());
        const QString pdf = QDir(dir.path()).filePath(QStringLiteral("v%1.pdf").arg(++k));
        const auto r = runUswsctl(QStringList{"print", QString::fromStdString(db), QString::number(exam), "--pdf", pdf} + c.version);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string text = pdfText(pdf);
        EXPECT_NE(text.find(c.has), std::string::npos) << text;
        EXPECT_EQ(text.find(c.hasNot), std::string::npos) << text;
        EXPECT_NE(text.find(c.mark), std::string::npos) << text;
    }
    for (const char* bad : {"3", "0", "-1", "x"}) {
        const auto r = runUswsctl({"print", QString::fromStdString(db), QString::number(exam), "--pdf",
                                   QDir(dir.path()).filePath("bad.pdf"), "--version", bad});
        EXPECT_NE(r.code, 0) << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
}

}  // namespace

namespace {

// uswsctl with its standard input fed from `input` (not a terminal: the first line is the password).
usws::test::ToolOutcome runWithInput(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    usws::test::ToolOutcome r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST_F(UswsctlAudit, UserAddDisableListWithThePasswordFromInputOnly) {
    const QString path = QString::fromStdString(db);
    auto added = runWithInput({"user", "add", path, "李医生", "--admin"}, "s3cret\n");
    ASSERT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.out.find("s3cret"), std::string::npos);
    EXPECT_NE(runWithInput({"user", "add", path, "李医生"}, "x\n").code, 0);      // taken
    EXPECT_NE(runWithInput({"user", "add", path, "王医生"}, "\n").code, 0);       // empty password
    EXPECT_NE(runWithInput({"user", "add", path, "王医生", "pw"}, "x\n").code, 0);  // never from an argument
    ASSERT_EQ(runUswsctl({"user", "disable", path, "李医生"}).code, 0);
    EXPECT_NE(runUswsctl({"user", "disable", path, "无此人"}).code, 0);
    const auto list = runUswsctl({"user", "list", path});
    ASSERT_EQ(list.code, 0) << list.err;
    const auto rows = lines(list.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].rfind('\t')), "李医生\t管理员\t已停用\t");
    // The stored hash checks the password typed; the trail names the change and who ran uswsctl.
    RecordStore s;
    ASSERT_TRUE(s.openExam(db));
    const auto trail = readAudit(s.exam()->table(), {});
    ASSERT_GE(trail.size(), 2u);
    EXPECT_EQ(trail.back().detail, "停用账户");
    EXPECT_NE(trail.back().user.find("（uswsctl）"), std::string::npos);
}

}  // namespace

namespace {

// What uswsctl print and export leave in the trail: one row naming the user who ran it and where the
// output went, and none when nothing went out.
TEST_F(UswsctlAudit, PrintAndExportWriteTheirRowOnlyWhenSomethingWentOut) {
    const QString path = QString::fromStdString(db);
    const QString pdf = QDir(dir.path()).filePath("报告.pdf");
    const QString xls = QDir(dir.path()).filePath("导出.xls");
    struct Case {
        QStringList args;
        int code;
        const char* action;   // nullptr: no row
        std::string detailHas;
    };
    const std::vector<Case> cases = {
        {{"print", path, QString::number(exam), "--pdf", pdf}, 0, "打印", pdf.toStdString()},
        {{"print", path, QString::number(exam), "--pdf", pdf, "--version", "1"}, 0, "打印", "第1版"},
        {{"print", path, "9999", "--pdf", pdf}, 1, nullptr, {}},
        {{"print", path, QString::number(exam), "--pdf", path}, 1, nullptr, {}},  // never over the database
        {{"export", path, "--from", "2024-01-01", "--to", "2024-12-31", xls}, 0, "导出", "1条记录"},
        {{"export", path, "--from", "2024-01-01", "--to", "2024-12-31", path}, 1, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        std::size_t before = 0;
        {
            RecordStore s;
            ASSERT_TRUE(s.openExam(db));
            before = readAudit(s.exam()->table(), {}).size();
        }
        const auto r = runUswsctl(c.args);
        ASSERT_EQ(r.code, c.code) << r.err;
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        const auto trail = readAudit(s.exam()->table(), {});
        if (!c.action) {
            EXPECT_EQ(trail.size(), before);
            continue;
        }
        ASSERT_EQ(trail.size(), before + 1);
        EXPECT_EQ(trail.back().action, c.action);
        EXPECT_NE(trail.back().detail.find(c.detailHas), std::string::npos) << trail.back().detail;
        EXPECT_NE(trail.back().user.find("（uswsctl）"), std::string::npos);
        if (std::string(c.action) == "打印") {
            EXPECT_EQ(trail.back().subject, trail.front().subject);  // the examination filed first
        }
    }
    const auto check = runUswsctl({"db", "check", path});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
}

}  // namespace

namespace {

int pdfImageCount(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(60000);
    const auto rows = lines(p.readAllStandardOutput().toStdString());
    return rows.size() < 2 ? -1 : int(rows.size()) - 2;  // two heading lines
}

// The signature goes on a printed report only for the physician who filed it (or amended it last)
// and is named on it as the examining doctor: never someone else's on a report they did not write.
TEST_F(UswsctlAudit, PrintCarriesTheSignatureOfThePhysicianWhoFiledOnly) {
    QImage sign(300, 100, QImage::Format_RGB32);
    sign.fill(Qt::darkBlue);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(sign.save(&b, "PNG"));
    }
    struct Case {
        const char* filer;
        const char* examiner;
        const char* amender;  // nullptr: not amended
        int images;
    };
    const std::vector<Case> cases = {
        {"李医生", "李医生", nullptr, 1},
        {"李医生", " 李 医生", nullptr, 1},   // spaces aside
        {"王医生", "李医生", nullptr, 0},     // filed by someone else in 李医生's name
        {"李医生", "王医生", nullptr, 0},     // 李医生 filed a report 王医生 is named on
        {"王医生", "李医生", "李医生", 1},    // amended last by 李医生
        {"李医生", "李医生", "王医生", 0},
        {"共用", "李医生", nullptr, 0},       // the shared password signs nothing
    };
    {
        RecordStore s;
        ASSERT_TRUE(s.openExam(db));
        std::string why;
        ASSERT_TRUE(addAccount(*s.exam(), "李医生", "pw", false, why)) << why;
        ASSERT_TRUE(setSignature(*s.exam(), "李医生", png.toStdString(), why)) << why;
    }
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filer) + " / " + c.examiner + " / " + (c.amender ? c.amender : "-"));
        int item = -1;
        {
            RecordStore s;
            ASSERT_TRUE(s.openExam(db));
            ExamRecord r;
            r.name = "赵六";
            r.impression = "未见异常";
            r.examiner = c.examiner;
            r.time = QDateTime(QDate(2024, 4, 1), QTime(9, 0));
            setAuditActor({c.filer, "超声室1"});
            item = fileExamination(*s.exam(), r)->examination;
            ASSERT_GE(item, 0);
            if (c.amender) {
                setAuditActor({c.amender, "超声室1"});
                r.impression = "轻度脂肪肝";
                ASSERT_TRUE(amendExamination(*s.exam(), item, r, "补充").ok);
            }
            setAuditActor({});
        }
        const QString pdf = QDir(dir.path()).filePath(QStringLiteral("s%1.pdf").arg(++k));
        const auto out = runUswsctl({"print", QString::fromStdString(db), QString::number(item), "--pdf", pdf});
        ASSERT_EQ(out.code, 0) << out.err;
        EXPECT_EQ(pdfImageCount(pdf), c.images);
    }
}

}  // namespace
