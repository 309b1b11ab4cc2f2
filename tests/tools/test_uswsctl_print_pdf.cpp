// uswsctl print --pdf writes through a temporary file beside the target: a full disk (a file-size
// limit on the child process) is reported in Chinese with a non-zero exit and leaves the old file
// as it was and no temporary file behind; a finished PDF is complete and private (0600); temporary
// files left by a killed earlier run are removed by the next one, those of a running writer kept.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "tools/RunTool.h"

namespace {

using usws::test::ToolOutcome;

// uswsctl with its file size limited to `limit` bytes; SIGXFSZ ignored so that the write fails
// with EFBIG, as on a full disk, instead of killing the process.
ToolOutcome printLimited(const QStringList& args, rlim_t limit) {
    QProcess p;
    p.setChildProcessModifier([limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    });
    p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), args);
    p.waitForFinished(120000);
    ToolOutcome r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

class PrintPdfFile : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = dir_.filePath("检查.edb");
        usws::records::RecordStore store;
        ASSERT_TRUE(usws::records::RecordEngine::create(db_.toStdString()));
        ASSERT_TRUE(store.openExam(db_.toStdString()));
        usws::records::ExamRecord r;
        r.name = "王五";
        r.sex = 2;
        r.findings = "超声所见：子宫大小正常。";
        r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        ASSERT_EQ(usws::records::fileExamination(*store.exam(), r)->examination, 2);
    }
    QStringList printArgs(const QString& out) const { return {"print", db_, "2", "--pdf", out}; }
    QStringList leftovers() const { return QDir(dir_.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
    QString db_;
};

TEST_F(PrintPdfFile, fullDiskIsAFailureAndTheOldFileStays) {
    const QString out = dir_.filePath("报告.pdf");
    struct Case {
        const char* what;
        bool oldFile;
    };
    for (const Case c : {Case{"over an existing PDF", true}, Case{"a new file", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(out);
        if (c.oldFile) {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 old report\n%%EOF\n");
        }
        const ToolOutcome r = printLimited(printArgs(out), 4096);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("磁盘空间不足"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        if (c.oldFile) {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 old report\n%%EOF\n"));
        } else {
            EXPECT_FALSE(QFile::exists(out));
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

TEST_F(PrintPdfFile, finishedPdfIsCompletePrivateAndReplacesTheOld) {
    const QString out = dir_.filePath("报告.pdf");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    const ToolOutcome r = usws::test::runUswsctl(printArgs(out));
    ASSERT_EQ(r.code, 0) << r.err;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    struct stat st {};
    ASSERT_EQ(::stat(out.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(PrintPdfFile, staleTemporariesOfAKilledRunAreRemoved) {
    const QString out = dir_.filePath("报告.pdf");
    // A process that has ended: its temporary file is stale. Ours is alive: its file is kept, and
    // so is another target's.
    const pid_t deadPid = ::fork();
    if (deadPid == 0) ::_exit(0);
    ASSERT_GT(deadPid, 0);
    ::waitpid(deadPid, nullptr, 0);
    const QStringList stale = {QStringLiteral("报告.pdf.tmp-%1-AbC123").arg(deadPid)};
    const QStringList kept = {QStringLiteral("报告.pdf.tmp-%1-XyZ789").arg(::getpid()),
                              QStringLiteral("别的.pdf.tmp-%1-AbC123").arg(deadPid)};
    for (const QString& n : stale + kept) {
        QFile f(dir_.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a report");
    }
    const ToolOutcome r = usws::test::runUswsctl(printArgs(out));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const QString& n : stale) EXPECT_FALSE(QFile::exists(dir_.filePath(n))) << n.toStdString();
    for (const QString& n : kept) EXPECT_TRUE(QFile::exists(dir_.filePath(n))) << n.toStdString();
}

}  // namespace
