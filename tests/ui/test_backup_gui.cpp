// The workstation's backup: the schedule (once a day, after a filing, at logout and at exit), the
// HintLine's last backup and failures until a success, the 数据库备份 group and the restore window.
#include <QApplication>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "FilingTestUtil.h"
#include "records/Backup.h"
#include "ui/backup/BackupController.h"

namespace usws::test {
namespace {

namespace fs = std::filesystem;
using records::listBackups;

QDateTime at(int y, int m, int d, int h = 10, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

class BackupGuiTest : public FilingTest {
protected:
    void SetUp() override {
        FilingTest::SetUp();
        folder = path("备份盘");
        fs::create_directory(folder);
    }
    void useFolder(const std::string& f) { ini::writeValue(setDll(), "bf", "bfwjj", f); }
    BackupController& backup() {
        auto* c = controllers().backup;
        EXPECT_NE(c, nullptr);
        return *c;
    }
    void fileOne(const QString& name) {
        typePatient(name, QStringLiteral("女"), Clock::now());
        QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
        ASSERT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    }
    void relockAndUnlock() {
        window().pages()->setCurrentIndex(MainWindow::LoginPageIndex);
        backup().waitForBackup();
        find<QPushButton>("确定登录按钮")->click();
        ASSERT_TRUE(window().workPagesVisible());
        QCoreApplication::processEvents();  // the login hint follows the page change
    }
    std::string hint() { return ss(window().hintLine()->text()); }
    std::size_t backups() { return listBackups(folder, dbPath, false).size(); }

    std::string folder;
};

TEST_F(BackupGuiTest, OnceADayAfterAFilingAtLogoutAndAtExit) {
    enum Action { File, Logout, Exit };
    struct Step {
        int day;
        Action action;
        std::size_t backups;  // in the folder afterwards
    };
    const std::vector<Step> steps = {
        {13, File, 1},    // the first filing of the day
        {13, File, 1},    // not twice a day
        {13, Logout, 1},  //
        {13, Exit, 1},    //
        {14, Logout, 2},  // a new day: the logout makes it
        {14, File, 2},    //
        {15, File, 3},    //
        {15, Exit, 3},    //
        {16, Exit, 4},    // a day without filings still gets its backup at exit
    };
    Clock::setFixed(at(2026, 12, 13));
    useFolder(folder);
    startLoggedIn();
    int n = 0;
    for (const auto& s : steps) {
        Clock::setFixed(at(2026, 12, s.day, 10, n++));
        if (!ws_) startLoggedIn(false);
        switch (s.action) {
        case File:
            fileOne(QStringLiteral("病人%1").arg(n));
            backup().waitForBackup();
            break;
        case Logout: relockAndUnlock(); break;
        case Exit: stop(); break;
        }
        EXPECT_EQ(backups(), s.backups) << "step " << n;
    }
    // Each backup is named by the moment it was made and holds what was filed by then.
    const auto list = listBackups(folder, dbPath);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().time, at(2026, 12, 13, 10, 0));
    EXPECT_EQ(list.back().examinations, 1);
    EXPECT_EQ(list.front().time, at(2026, 12, 16, 10, 8));
    EXPECT_EQ(list.front().examinations, 4);
}

TEST_F(BackupGuiTest, HintLineSaysTheLastBackupAndAFailureUntilABackupSucceeds) {
    Clock::setFixed(at(2026, 12, 13, 9, 5));
    startLoggedIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(hint(), "尚未设置数据库备份文件夹，请在设置页的“数据库备份”中选择。");

    // The USB drive is not plugged in.
    const std::string missing = path("U盘/备份");
    useFolder(missing);
    fileOne(QStringLiteral("甲"));
    backup().waitForBackup();
    EXPECT_EQ(hint(), "数据库备份失败：备份文件夹不存在或无法访问：" + missing);
    relockAndUnlock();
    EXPECT_EQ(hint(), "上次数据库备份失败：备份文件夹不存在或无法访问：" + missing);
    stop();
    startLoggedIn(false);  // the exit tried again and failed again
    QCoreApplication::processEvents();
    EXPECT_EQ(hint(), "上次数据库备份失败：备份文件夹不存在或无法访问：" + missing);

    fs::create_directories(missing);
    Clock::setFixed(at(2026, 12, 13, 9, 30));  // later filings try again after a pause
    fileOne(QStringLiteral("乙"));
    backup().waitForBackup();
    EXPECT_EQ(hint(), "数据库已备份：2026年12月13日 09:30（2条检查记录）");
    EXPECT_EQ(ini::readValue(setDll(), "bf", "bfsb", "(none)"), "");
    relockAndUnlock();
    EXPECT_EQ(hint(), "上次数据库备份：2026年12月13日 09:30");
}

TEST_F(BackupGuiTest, SettingsGroupChoosesTheFolderAndTheKeepCount) {
    startLoggedIn();
    resetSeams();
    auto* edit = find<QLineEdit>("备份文件夹编辑框");
    EXPECT_EQ(edit->text(), QStringLiteral("未设置"));
    auto* keep = find<QSpinBox>("备份份数框");
    EXPECT_EQ(keep->value(), 7);

    FileDialog::setNextFileName("");  // cancelled: nothing changes
    find<QPushButton>("选择备份文件夹按钮")->click();
    EXPECT_EQ(ini::readValue(setDll(), "bf", "bfwjj", "(none)"), "(none)");
    FileDialog::setNextFileName(folder);
    find<QPushButton>("选择备份文件夹按钮")->click();
    ASSERT_EQ(FileDialog::requests().size(), 2u);
    EXPECT_TRUE(FileDialog::requests().back().folder);
    EXPECT_EQ(ini::readValue(setDll(), "bf", "bfwjj"), folder);
    EXPECT_EQ(edit->text(), qs(folder));
    keep->setValue(2);
    EXPECT_EQ(ini::readValue(setDll(), "bf", "bfgs"), "2");

    // The count is used by the next backups.
    for (int minute = 0; minute < 3; ++minute) {
        Clock::setFixed(at(2026, 12, 13, 11, minute));
        find<QPushButton>("立即备份按钮")->click();
        backup().waitForBackup();
    }
    EXPECT_EQ(backups(), 2u);
    stop();
    startLoggedIn(false);
    EXPECT_EQ(find<QSpinBox>("备份份数框")->value(), 2);
    EXPECT_EQ(find<QLineEdit>("备份文件夹编辑框")->text(), qs(folder));
}

TEST_F(BackupGuiTest, RestoreListsAsksDefaultNoKeepsTheCurrentDatabaseAndLogsIn) {
    useFolder(folder);
    Clock::setFixed(at(2026, 12, 13, 9, 0));
    startLoggedIn();
    resetSeams();  // messages recorded, not shown
    fileOne(QStringLiteral("甲"));
    backup().waitForBackup();  // after the first filing: one examination
    fileOne(QStringLiteral("乙"));
    Clock::setFixed(at(2026, 12, 14, 9, 0));
    fileOne(QStringLiteral("丙"));
    backup().waitForBackup();  // the next day: three
    fileOne(QStringLiteral("丁"));
    ASSERT_EQ(backups(), 2u);
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);

    // Opens the window, checks its list, chooses row `row` and presses 恢复 with the answer given.
    auto restoreRow = [&](int row, bool answer) {
        std::vector<std::string> shownRows;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), QStringLiteral("恢复数据库窗口"));
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("备份列表框"));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                auto* it = list->topLevelItem(i);
                shownRows.push_back(ss(it->text(0) + "|" + it->text(1)) + "|" + (it->text(2).isEmpty() ? "" : "size"));
            }
            list->setCurrentItem(list->topLevelItem(row));
            MessageBox::setNextAnswer(answer);
            dialog->findChild<QPushButton*>(QStringLiteral("恢复按钮"))->click();
            if (dialog->isVisible()) dialog->reject();
        });
        find<QPushButton>("恢复数据库按钮")->click();
        return shownRows;
    };

    MessageBox::clearShown();
    Clock::setFixed(at(2026, 12, 14, 16, 20));
    const auto rows = restoreRow(1, false);
    EXPECT_EQ(rows, (std::vector<std::string>{"2026年12月14日 09:00:00|3|size", "2026年12月13日 09:00:00|1|size"}));
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    const ShownMessage q = MessageBox::shown()[0];
    EXPECT_TRUE(q.question);
    EXPECT_EQ(q.defaultButton, MsgDefault::No);
    EXPECT_EQ(q.text, "用 2026年12月13日 09:00:00 的备份（1条检查记录）替换当前数据库\r\n" + dbPath +
                          "（4条检查记录）？\r\n当前数据库将另存为同一文件夹中的 exams1-before-restore-20261214-162000.edb；"
                          "此后在本数据库中备案的检查不在这个备份里。");
    EXPECT_EQ(window().store().exam()->rowCount(), 6);  // answered 否: nothing changed
    EXPECT_FALSE(fs::exists(path("exams1-before-restore-20261214-162000.edb")));

    MessageBox::clearShown();
    restoreRow(1, true);
    ASSERT_EQ(MessageBox::shown().size(), 2u);
    EXPECT_EQ(MessageBox::shown()[1].title, "操作成功");
    const std::string kept = path("exams1-before-restore-20261214-162000.edb");
    EXPECT_EQ(MessageBox::shown()[1].text, "数据库已恢复（1条检查记录），原数据库另存为 " + kept);
    // Logged in to the restored database: one examination in the tree and the table.
    ASSERT_NE(window().store().exam(), nullptr);
    EXPECT_TRUE(state().loggedIn);
    EXPECT_EQ(window().pages()->currentIndex(), int(MainWindow::DiagnosisPageIndex));
    EXPECT_EQ(dbRows(), (std::vector<std::string>{"0:-1:2026年", "1:0:12月", "2:1:13—甲"}));
    EXPECT_EQ(treeRows(), dbRows());
    int exams = 0;
    EXPECT_EQ(records::checkDatabaseFile(kept, &exams), "");
    EXPECT_EQ(exams, 4);
    // Filing goes on in the restored database.
    fileOne(QStringLiteral("戊"));
    EXPECT_EQ(window().store().exam()->rowCount(), 4);
}

}  // namespace
}  // namespace usws::test
