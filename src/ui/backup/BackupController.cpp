#include "ui/backup/BackupController.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QProgressDialog>

#include <atomic>
#include <chrono>

#include "common/Clock.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "settings/SettingsKeys.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/login/LoginController.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsUi.h"
#include "ui/UiHelpers.h"

namespace usws {

using records::BackupControl;
using records::BackupResult;

namespace {
constexpr int kDefaultKeep = 7;
// After a failed automatic backup the next filings do not try again at once (a missing folder
// stays missing for a while); logout and exit always try.
constexpr int kRetryAfterFailureSeconds = 600;
// Steps small enough that a filing waits at most a few milliseconds for the shared connection.
constexpr int kPagesPerStep = 64;
constexpr int kPauseMicroseconds = 300;

QString dateText(const QDateTime& t) {
    return QStringLiteral("%1年%2月%3日 %4").arg(t.date().year()).arg(t.date().month()).arg(t.date().day()).arg(t.toString(QStringLiteral("HH:mm")));
}
}  // namespace

struct BackupController::Job {
    std::function<BackupResult(const BackupControl&)> work;
    std::atomic<bool> cancel{false}, finished{false};
    std::atomic<int> phase{0};
    std::atomic<long long> done{0}, total{0};
    BackupResult result{records::BackupDone{}};
    bool automatic = true;
    bool isBackup = true;
};

BackupController::BackupController(MainWindow& w, FilingController& filing, RecordsUi& records)
    : QObject(&w), w_(w), records_(records) {
    setObjectName(QStringLiteral("数据库备份控制"));
    connect(&filing, &FilingController::filed, this, &BackupController::afterFiling);
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &BackupController::poll);
    connect(&w, &MainWindow::pageChanged, this, [this](int index) {
        const int previous = lastPage_;
        lastPage_ = index;
        if (!w_.state().loggedIn) return;
        if (index == MainWindow::LoginPageIndex) {
            atLogout();
        } else if (previous == MainWindow::LoginPageIndex && index != MainWindow::HelpPageIndex) {
            // A login (or an unlock after a relock): said after the page change has cleared the line.
            QTimer::singleShot(0, this, [this] { w_.hintLine()->show(statusText()); });
        }
    });
}

BackupController::~BackupController() {
    if (job_) job_->cancel = true;
    if (worker_.joinable()) worker_.join();
}

std::string BackupController::folder() const { return keys::read(w_.state().settingsPath(), keys::kBackupFolder); }
void BackupController::setFolder(const std::string& f) { keys::write(w_.state().settingsPath(), keys::kBackupFolder, f); }
int BackupController::keep() const {
    const int n = int(parseLeadingInt(keys::read(w_.state().settingsPath(), keys::kBackupKeep)));
    return n >= 1 ? n : kDefaultKeep;
}
void BackupController::setKeep(int n) { keys::write(w_.state().settingsPath(), keys::kBackupKeep, std::to_string(std::max(1, n))); }
std::string BackupController::pendingFailure() const { return keys::read(w_.state().settingsPath(), keys::kBackupFailure); }

std::string BackupController::databasePath() const {
    auto* db = w_.store().exam();
    return db ? db->path() : std::string();
}

QDateTime BackupController::lastBackupTime() const {
    const std::string f = folder(), db = databasePath().empty() ? w_.state().databasePath : databasePath();
    if (f.empty() || db.empty()) return {};
    const auto list = records::listBackups(f, db, false);
    return list.empty() ? QDateTime() : list.front().time;
}

bool BackupController::due() const {
    if (!w_.state().loggedIn || !w_.store().exam() || running() || folder().empty()) return false;
    const QDateTime last = lastBackupTime();
    return !last.isValid() || last.date() != Clock::now().date();
}

QString BackupController::statusText() const {
    const std::string failure = pendingFailure();
    if (!failure.empty()) return QStringLiteral("上次数据库备份失败：") + qs(failure);
    if (folder().empty()) return QStringLiteral("尚未设置数据库备份文件夹，请在设置页的“数据库备份”中选择。");
    const QDateTime last = lastBackupTime();
    if (!last.isValid()) return QStringLiteral("本数据库还没有备份。");
    return QStringLiteral("上次数据库备份：") + dateText(last);
}

void BackupController::afterFiling() {
    if (!due()) return;
    if (lastFailedAttempt_.isValid() && lastFailedAttempt_.secsTo(Clock::now()) < kRetryAfterFailureSeconds) return;
    start(true);
}

void BackupController::atLogout() {
    if (due()) start(true);
}

void BackupController::atExit() {
    if (due()) start(true);
    waitForBackup();
}

bool BackupController::backupNow() {
    if (running() || !w_.store().exam()) return false;
    if (folder().empty()) {
        MessageBox::inform("请先选择备份文件夹。", "提示", MsgIcon::Information);
        return false;
    }
    start(false);
    return true;
}

void BackupController::start(bool automatic) {
    records::ExamDatabase* db = w_.store().exam();
    if (!db || job_) return;
    sqlite3* handle = db->table().handle();
    const std::string dbPath = db->path(), dir = folder();
    const int n = keep();
    const QDateTime when = Clock::now();
    job_ = std::make_unique<Job>();
    job_->automatic = automatic;
    job_->work = [handle, dbPath, dir, n, when](const BackupControl& base) {
        BackupControl c = base;
        c.pagesPerStep = kPagesPerStep;
        c.pauseMicroseconds = kPauseMicroseconds;
        return records::backupDatabase(handle, dbPath, dir, n, when, c);
    };
    w_.hintLine()->show(QStringLiteral("正在备份数据库……"));
    launch(sqlite3_db_mutex(handle) != nullptr);
}

void BackupController::launch(bool onWorker) {
    Job* j = job_.get();
    auto run = [j] {
        BackupControl c;
        c.cancel = &j->cancel;
        c.progress = [j](BackupControl::Phase p, long long done, long long total) {
            j->phase = int(p);
            j->done = done;
            j->total = total;
        };
        j->result = j->work(c);
        j->finished = true;
    };
    // The connection is shared with the worker only in SQLite's serialized mode; otherwise the work
    // runs here (the window waits for it).
    if (onWorker) worker_ = std::thread(run);
    else run();
    poll_.start();
}

void BackupController::poll() {
    if (!job_ || !job_->finished) return;
    if (worker_.joinable()) worker_.join();
    poll_.stop();
    std::unique_ptr<Job> j = std::move(job_);
    if (!j->isBackup) {
        restoreResult_ = j->result;
        return;
    }
    const BackupResult& r = j->result;
    const std::string set = w_.state().settingsPath();
    QString hint;
    if (r.ok()) {
        if (auto* db = w_.store().exam()) records::auditDatabase(*db, records::audit::kBackup, r->path);
        lastFailedAttempt_ = QDateTime();
        keys::write(set, keys::kBackupFailure, "");
        hint = QStringLiteral("数据库已备份：%1（%2条检查记录）").arg(dateText(lastBackupTime().isValid() ? lastBackupTime() : Clock::now())).arg(r->examinations);
    } else if (r->cancelled) {
        hint = QStringLiteral("数据库备份已取消。");
    } else {
        logFailure(r.failure(), "备份数据库");
        lastFailedAttempt_ = Clock::now();
        keys::write(set, keys::kBackupFailure, r->message);
        hint = QStringLiteral("数据库备份失败：") + qs(r->message);
    }
    w_.hintLine()->show(hint);
    emit backupFinished(r.ok(), qs(r->message));
}

void BackupController::waitForBackup() {
    if (!job_) return;
    QProgressDialog progress(QStringLiteral("正在备份数据库……"), QStringLiteral("取消"), 0, 1000, &w_);
    progress.setObjectName(QStringLiteral("备份进度对话框"));
    progress.setWindowTitle(job_->isBackup ? QStringLiteral("数据库备份") : QStringLiteral("恢复数据库"));
    if (!job_->isBackup) progress.setLabelText(QStringLiteral("正在恢复数据库……"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    while (job_ && !job_->finished) {
        const long long total = job_->total, done = job_->done;
        if (job_->phase == int(BackupControl::Phase::Checking)) {
            progress.setLabelText(QStringLiteral("正在检查副本……"));
            progress.setRange(0, 0);
        } else if (total > 0) {
            progress.setValue(int(done * 1000 / total));
        }
        if (progress.wasCanceled()) job_->cancel = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    progress.hide();
    if (job_) poll();  // the timer may have collected it already
}

BackupResult BackupController::restore(const std::string& backupPath) {
    if (job_) {
        job_->cancel = true;  // a backup would only copy the database that is about to be replaced
        waitForBackup();
    }
    const std::string dbPath = databasePath().empty() ? w_.state().databasePath : databasePath();
    const QDateTime when = Clock::now();
    // The database is closed for the swap; the login below opens whichever file is then in place.
    w_.store().closeExam();
    w_.state().loggedIn = false;
    job_ = std::make_unique<Job>();
    job_->isBackup = false;
    job_->work = [backupPath, dbPath, when](const BackupControl& c) { return records::restoreDatabase(backupPath, dbPath, when, c); };
    launch(true);
    waitForBackup();
    const BackupResult result = restoreResult_;
    const bool opened = records_.login().openDatabase(dbPath).ok();
    if (result.ok() && opened && w_.store().exam()) records::auditDatabase(*w_.store().exam(), records::audit::kRestore, backupPath);
    if (result.ok() && opened) {
        MessageBox::inform(result->message, "操作成功", MsgIcon::Information);
        w_.hintLine()->show(qs(result->message));
    } else if (!result.ok()) {
        if (!result->cancelled) logFailure(result.failure(), "恢复数据库");
        MessageBox::inform(result->message, "提示", MsgIcon::Information);
    } else {
        MessageBox::inform("恢复后的数据库无法打开：" + dbPath, "提示", MsgIcon::Information);
    }
    if (!opened) {
        w_.lockWorkPages();
        w_.pages()->setCurrentIndex(MainWindow::LoginPageIndex);
    }
    return result;
}

BackupController* attachBackup(MainWindow& w, FilingController& filing, RecordsUi& records) {
    auto* c = new BackupController(w, filing, records);
    c->setControls(attachBackupSettings(w, *c));
    return c;
}

}  // namespace usws
