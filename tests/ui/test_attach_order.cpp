// Controllers are handed the controllers they work with when they attach. Attached in another order
// than the workstation's own, filing still reaches the record tree and the capture's report picture,
// and the day's first filing still makes the backup: no feature hangs on the order of the lines.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/ExamWorkstation.h"
#include "records/Backup.h"
#include "records/ExamDatabase.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "ui/backup/BackupController.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"

namespace usws::test {
namespace {

class AttachOrderTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        state.documentsDirectory = path();
        state.derivePaths();
        dbPath = path("检查.edb");
        folder = path("备份盘");
        std::filesystem::create_directory(folder);
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        ini::writeValue(state.settingsPath(), "sjk", "sjkdz", dbPath);
        ini::writeValue(state.settingsPath(), "bf", "bfwjj", folder);
    }
    void TearDown() override {
        window.reset();
        TempDirTest::TearDown();
    }
    template <class T = QWidget>
    T* named(const char* n) { return test::findNamed<T>(window, n); }

    AppState state;
    std::string dbPath, folder;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(AttachOrderTest, BackupAttachedRightAfterFilingStillBacksUpTheDaysFirstFiling) {
    window = std::make_unique<MainWindow>(state);
    applySettingsAtStart(state, *window);
    // Capture before filing and the backup straight after it, ahead of printing, the DICOM links and
    // the history panel (the workstation attaches them the other way round).
    RecordsUi* records = attachRecords(*window);
    OrganGroup* organs = attachOrganGroup(*window);
    CaptureController* capture = attachCapture(*window);
    FilingController* filing = attachFiling(*window, organs->controls(), *capture, *records);
    BackupController* backup = attachBackup(*window, *filing, *records);
    window->show();
    QTest::mouseClick(named<QPushButton>("确定登录按钮"), Qt::LeftButton);
    ASSERT_TRUE(state.loggedIn);
    window->pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);

    named<QLineEdit>("姓名编辑框")->setText(QStringLiteral("张三"));
    named<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("肝脏形态大小正常。"));
    int filedIndex = -1;
    QObject::connect(filing, &FilingController::filed, window.get(), [&filedIndex](int k) { filedIndex = k; });
    ASSERT_TRUE(filing->fileExamination());
    backup->waitForBackup();

    EXPECT_EQ(records::listBackups(folder, dbPath, false).size(), 1u) << "the day's first filing makes the backup";
    EXPECT_EQ(records->tree().model().itemCount(), 3) << "year, month and the examination";
    const auto filed = window->store().exam()->row(filedIndex, true);
    ASSERT_TRUE(filed);
    EXPECT_FALSE(filed->picture.empty()) << "the report picture came from the capture controller";
}

}  // namespace usws::test
