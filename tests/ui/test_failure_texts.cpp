// A failure of the disk or the database file reaches the physician in the window and the
// administrator in uswsctl in the same Chinese words (what failed, what to do), and the log keeps
// SQLite's or the system's own message. Each condition is the real one: a file size limit the system
// enforces, a file or folder the system refuses to write (immutable as root, no permission otherwise),
// a leaf page overwritten, another connection holding the write lock.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <functional>

#include "FilingTestUtil.h"
#include "common/Failure.h"
#include "common/Seams.h"
#include "records/Filing.h"
#include "support/DamagedFile.h"
#include "tools/RunTool.h"
#include "ui/HintLine.h"

namespace usws::test {
namespace {

// Lines of the failure log written while a case runs.
std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::string(context.category) == lcFailure().categoryName())
        logged().push_back(message.toStdString());
    else if (previousHandler)
        previousHandler(type, context, message);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return contains(l, part); });
}

bool runAs(const std::string& command) { return std::system(command.c_str()) == 0; }

// uswsctl with, optionally, a file size limit of zero set in the child before it starts.
ToolOutcome uswsctl(const QStringList& args, bool noFileGrowth) {
    QProcess p;
    p.setChildProcessModifier([noFileGrowth] {
        if (!noFileGrowth) return;
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
    });
    p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), args);
    p.waitForFinished(120000);
    ToolOutcome r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

enum class Condition { DiskFull, ReadOnlyFile, DamagedPage, LockedFile, PermissionDenied };

class FailureTextsTest : public FilingTest {
protected:
    void SetUp() override {
        FilingTest::SetUp();
        previousHandler = qInstallMessageHandler(collect);
    }
    void TearDown() override {
        lift();
        qInstallMessageHandler(previousHandler);
        FilingTest::TearDown();
    }

    // A database of three examinations of March 2024 in a folder of its own.
    void prepare(const std::string& name) {
        logged().clear();
        MessageBox::clearShown();
        folder = path(name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        dbPath = folder + "/门诊.edb";
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        records::RecordStore store;
        ASSERT_TRUE(store.open(dbPath));
        for (const char* patient : {"甲", "乙", "丙"}) {
            records::ExamRecord r;
            r.name = patient;
            r.sex = 1;
            r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
            r.findings = "所见";
            ASSERT_TRUE(records::fileExamination(*store.exam(), r));
        }
    }

    // Puts the condition on the database (for the whole process: the window's own connection and
    // any child); lift() takes it off again.
    void impose(Condition c) {
        const bool root = ::geteuid() == 0;
        switch (c) {
        case Condition::DiskFull: {
            ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit none{0, savedLimit_.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
            undo_ = [this] { ::setrlimit(RLIMIT_FSIZE, &savedLimit_); };
            break;
        }
        case Condition::ReadOnlyFile:
            if (root) {
                ASSERT_TRUE(runAs("chattr +i '" + dbPath + "'"));
                undo_ = [this] { runAs("chattr -i '" + dbPath + "'"); };
            } else {
                ASSERT_EQ(::chmod(dbPath.c_str(), 0444), 0);
                undo_ = [this] { ::chmod(dbPath.c_str(), 0600); };
            }
            break;
        case Condition::DamagedPage: ASSERT_GT(overwriteLeafPage(dbPath, "2024年"), 0); break;
        case Condition::LockedFile:
            // Another connection holding the write lock, as a second program writing would.
            ASSERT_EQ(sqlite3_open(dbPath.c_str(), &holder_), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            undo_ = [this] {
                sqlite3_close_v2(holder_);
                holder_ = nullptr;
            };
            break;
        case Condition::PermissionDenied:
            if (root) {
                // No new file in the folder, and no write to the journal an open connection keeps
                // (its descriptor was opened before, so only the file's own flag stops the write).
                const std::string journal = dbPath + "-journal";
                const bool hasJournal = ::access(journal.c_str(), F_OK) == 0;
                ASSERT_TRUE(runAs("chattr +i '" + folder + "'"));
                if (hasJournal) {
                    ASSERT_TRUE(runAs("chattr +i '" + journal + "'"));
                }
                undo_ = [this, journal, hasJournal] {
                    if (hasJournal) runAs("chattr -i '" + journal + "'");
                    runAs("chattr -i '" + folder + "'");
                };
            } else {
                // An open descriptor writes whatever the mode says: only opening can be refused.
                ASSERT_EQ(::chmod(dbPath.c_str(), 0), 0);
                undo_ = [this] { ::chmod(dbPath.c_str(), 0600); };
            }
            break;
        }
    }
    void lift() {
        if (undo_) undo_();
        undo_ = {};
    }

    // What the window says: the login's message box when the failure comes at opening, else the hint
    // line after "记录备案" (the condition put on after the login, or before it when `beforeLogin`).
    std::string windowSays(Condition c, bool atOpen, bool beforeLogin = false) {
        if (atOpen) {
            impose(c);
            ini::writeValue(setDll(), "sjk", "sjkdz", dbPath);
            start();
            MessageBox::setHandler({});  // recorded, not shown: a real box would wait for a click
            find<QPushButton>("确定登录按钮")->click();
            lift();
            const auto& shown = MessageBox::shown();
            return shown.empty() ? std::string() : shown.back().text;
        }
        if (beforeLogin) impose(c);
        startLoggedIn(false);
        MessageBox::setHandler({});
        find<QLineEdit>("姓名编辑框")->setText(QStringLiteral("丁"));
        // Long enough that the file must grow.
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QString(200000, QChar(u'肝')));
        if (!beforeLogin) impose(c);
        EXPECT_FALSE(filing().fileExamination());
        lift();
        EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录失败！"));
        const std::string hint = window().hintLine()->text().toStdString();
        EXPECT_TRUE(hint.starts_with("记录失败！")) << hint;
        // For looking at: the 诊断 page with its hint line (USWS_SHOT_DIR).
        if (const QString shots = qEnvironmentVariable("USWS_SHOT_DIR"); !shots.isEmpty()) {
            window().show();
            QApplication::processEvents();
            window().grab().save(shots + "/failure-" + QString::fromStdString(shot_) + ".png");
        }
        return hint;
    }

    std::string folder;
    std::string shot_;  // the case's name, for the screenshot
    rlimit savedLimit_{};
    sqlite3* holder_ = nullptr;
    std::function<void()> undo_;
};

TEST_F(FailureTextsTest, TheWindowAndUswsctlSayTheSameAndTheLogKeepsTheCause) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        Condition condition;
        FailureCode code;
        bool atOpen;            // the window meets it at login (else at filing), uswsctl at reading (else deleting)
        std::string systemSays; // SQLite's or the system's message, in the log line
        bool beforeLogin;       // at filing: the condition was there before the login opened the file
    };
    const Case cases[] = {
        {"disk full", Condition::DiskFull, FailureCode::DiskFull, false, "File too large", false},
        {"read-only file", Condition::ReadOnlyFile, FailureCode::ReadOnly, false, "readonly", true},
        {"damaged page", Condition::DamagedPage, FailureCode::Damaged, true, "database disk image is malformed", false},
        {"locked file", Condition::LockedFile, FailureCode::Locked, true, "database is locked", false},
        // As root only a file's own flag stops a write (met at filing); otherwise its mode stops the open.
        {"permission denied", Condition::PermissionDenied, FailureCode::PermissionDenied, !root,
         root ? "Operation not permitted" : "Permission denied", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare("case" + std::to_string(++n));
        const std::string expected = failureText(Failure{c.code, dbPath, {}});

        shot_ = c.what;
        std::replace(shot_.begin(), shot_.end(), ' ', '-');
        const std::string window = windowSays(c.condition, c.atOpen, c.beforeLogin);
        EXPECT_TRUE(contains(window, expected)) << window;
        EXPECT_TRUE(anyContains(logged(), c.systemSays)) << (logged().empty() ? "" : logged().back());
        stop();

        // uswsctl on the same file under the same condition.
        if (c.condition != Condition::DamagedPage && c.condition != Condition::DiskFull) impose(c.condition);
        const QString db = QString::fromStdString(dbPath);
        const ToolOutcome r = c.atOpen ? uswsctl({"db", "tree", db}, false)
                                       : uswsctl({"db", "delete", db, "2", "--yes"}, c.condition == Condition::DiskFull);
        lift();
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(contains(r.err, expected)) << r.err;
        EXPECT_TRUE(contains(r.err, c.systemSays)) << r.err;
    }
}

}  // namespace
}  // namespace usws::test
