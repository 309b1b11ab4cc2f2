#pragma once
// The workstation's automatic backup of the open examination database, and restore.
//
// Schedule: at most one backup a day, made after a filing when none of this database was made today,
// and at logout (back to the 登录 page) and exit. It runs on a worker thread through the workstation's
// own connection (the database is held exclusively, so no other connection could read it), a few
// pages per step, so filing goes on meanwhile. The HintLine says when the last backup was made; a
// failure is said at once and again at every login until a backup succeeds (kept in set.dll).
//
// Settings in set.dll (keys::kBackupFolder, kBackupKeep, kBackupFailure): the backup folder (empty:
// none chosen), how many backups to keep (default 7), the message of a failed backup not yet followed
// by a good one.
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>

#include "records/Backup.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace usws {

class FilingController;
class MainWindow;
class RecordsUi;

// The 设置 page group "数据库备份". Each comment is the control's name (its objectName and
// accessible name).
struct BackupControls {
    QGroupBox* group = nullptr;          // 数据库备份分组框
    QLineEdit* folder = nullptr;         // 备份文件夹编辑框
    QPushButton* chooseFolder = nullptr; // 选择备份文件夹按钮
    QSpinBox* keep = nullptr;            // 备份份数框
    QPushButton* backupNow = nullptr;    // 立即备份按钮
    QPushButton* restore = nullptr;      // 恢复数据库按钮
    QLabel* status = nullptr;            // 备份状态标签
};

class BackupController : public QObject {
    Q_OBJECT
public:
    // Backs up after each filing of `filing`; a restore logs in again through `records`.
    BackupController(MainWindow& w, FilingController& filing, RecordsUi& records);
    ~BackupController() override;

    std::string folder() const;
    void setFolder(const std::string& folder);
    int keep() const;
    void setKeep(int n);
    std::string pendingFailure() const;

    // Triggers of the schedule.
    void afterFiling();
    void atLogout();
    // Makes the day's backup when due and waits for any running one (the database closes next).
    void atExit();
    // A backup now, whatever the schedule says (the 立即备份 button); false when one is running.
    bool backupNow();

    // A backup of this database is due: logged in, a folder chosen, none made today, none running.
    bool due() const;
    bool running() const { return job_ != nullptr; }
    // Waits for the running backup, showing its progress (the window stays responsive).
    void waitForBackup();
    // Restores the backup over the open database after the database is closed, then logs in to it.
    // Returns the outcome (its message is also shown).
    records::BackupResult restore(const std::string& backupPath);

    // What the HintLine says at login: a failure still pending, else when the last backup was made,
    // else that no folder is chosen.
    QString statusText() const;
    // The newest backup of the open database (invalid when none).
    QDateTime lastBackupTime() const;

    // The settings group, once attachBackupSettings has built it.
    const BackupControls& controls() const { return ui_; }
    void setControls(const BackupControls& ui) { ui_ = ui; }

signals:
    void backupFinished(bool ok, const QString& message);

private:
    struct Job;
    void start(bool automatic);
    void launch(bool onWorker);
    void poll();
    std::string databasePath() const;

    MainWindow& w_;
    RecordsUi& records_;
    std::unique_ptr<Job> job_;
    std::thread worker_;
    QTimer poll_;
    QDateTime lastFailedAttempt_;
    records::BackupResult restoreResult_{records::BackupDone{}};
    int lastPage_ = 0;
    BackupControls ui_;
};

// Creates the controller and the settings group (one line in attachControllers); shutdown calls its
// atExit.
BackupController* attachBackup(MainWindow& w, FilingController& filing, RecordsUi& records);

// The 设置 page group "数据库备份" and the restore window (BackupSettings.cpp).
BackupControls attachBackupSettings(MainWindow& w, BackupController& c);

}  // namespace usws
