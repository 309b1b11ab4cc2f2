// "导出全员" / "导出此人" on the 记录 page of a started workstation with an open database.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "output/SpreadsheetExporter.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "support/WorkstationFixture.h"

#include <freexl.h>

using namespace usws;

namespace {

// Rows of the first sheet, column B (姓名), read with libfreexl.
std::vector<std::string> exportedNames(const std::string& path) {
    // Collects the text cells of the second column from the first row down, so the header "姓名"
    // comes first and each exported row adds one name.
    std::vector<std::string> names;
    const void* h = nullptr;
    // A file that cannot be opened gives one marker entry, so a failed comparison shows why
    // instead of an empty list.
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) return {"<unreadable>"};
    unsigned rows = 0;
    unsigned short cols = 0;
    freexl_select_active_worksheet(h, 0);
    freexl_worksheet_dimensions(h, &rows, &cols);
    for (unsigned r = 0; r < rows; ++r) {
        FreeXL_CellValue v;
        // Column index 1 is column B; cells holding numbers or nothing add no entry.
        if (freexl_get_cell_value(h, r, 1, &v) == FREEXL_OK && (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT))
            names.emplace_back(v.value.text_value);
    }
    freexl_close(h);
    return names;
}

// Starts a workstation with a fresh database of five examinations: four in March 2024 and one (王五)
// in April, which lies outside the chosen range.
class ExportGuiTest : public test::WorkstationTest {
protected:
    void SetUp() override {
        WorkstationTest::SetUp();
        start();
        resetSeams();  // dialogs answered by the test, messages recorded
        const std::string db = path("run") + "/检查.edb";
        ASSERT_TRUE(records::RecordEngine::create(db));
        ASSERT_TRUE(window().store().openExam(db));
        // A failing ASSERT inside this lambda returns from the lambda only, so SetUp goes on to
        // file the next record.
        auto file = [&](const char* name, int sex, QDate d, const char* dept) {
            records::ExamRecord r;
            r.name = name;
            r.sex = sex;
            r.department = dept;
            r.time = QDateTime(d, QTime(10, 30));
            ASSERT_GE(records::fileExamination(*window().store().exam(), r)->examination, 0);
        };
        file("张三", 1, QDate(2024, 3, 1), "内科");
        file("李四", 2, QDate(2024, 3, 2), "外科");
        // 张三 has three records: sex 1 on 3-01 and 3-03, sex 2 on 3-04; only the 3-03 one and 李四
        // are 外科.
        file("张三", 1, QDate(2024, 3, 3), "外科");
        file("张三", 2, QDate(2024, 3, 4), "内科");
        file("王五", 1, QDate(2024, 4, 1), "内科");
        // The range is given latest date first; the export still takes the four March records, as
        // the first test expects.
        find<QDateEdit>("时间段日期框1")->setDate(QDate(2024, 3, 31));
        find<QDateEdit>("时间段日期框2")->setDate(QDate(2024, 3, 1));
    }
    std::string out() const { return path("docs") + "/导出.xls"; }
};

TEST_F(ExportGuiTest, ExportAllAsksWhereAndWritesTheRange) {
    // The name has no extension; the export is expected at out(), so ".xls" is added to it.
    FileDialog::setNextFileName(path("docs") + "/导出");  // the default extension is added
    find<QPushButton>("导出全员按钮")->click();
    ASSERT_EQ(FileDialog::requests().size(), 1u);
    const FileDialogRequest& req = FileDialog::requests()[0];
    EXPECT_TRUE(req.save);
    EXPECT_EQ(req.title, "导出EXCEL");
    // The documents folder with a dated name, never a bare folder name that Enter would write as a file.
    EXPECT_EQ(req.directory, path("docs") + "/超声检查记录-" +
                                 Clock::now().date().toString(QStringLiteral("yyyyMMdd")).toStdString() + ".xls");
    EXPECT_EQ(req.filter, "EXCEL(*.xls)");
    EXPECT_EQ(req.defaultSuffix, "xls");
    // The four March rows in filing order, after the header.
    EXPECT_EQ(exportedNames(out()), (std::vector<std::string>{"姓名", "张三", "李四", "张三", "张三"}));
    EXPECT_TRUE(MessageBox::shown().empty());
    EXPECT_EQ(window().hintLine()->text(), QStringLiteral("已导出 4 条记录到 ") + QString::fromStdString(out()));

    // A department typed with spaces.
    find<QComboBox>("导出科组合框")->setEditText(QStringLiteral("外 科"));
    FileDialog::setNextFileName(out());
    find<QPushButton>("导出全员按钮")->click();
    // The spaces are ignored: the 外科 rows in range are 李四 (3-02) and 张三 (3-03).
    EXPECT_EQ(exportedNames(out()), (std::vector<std::string>{"姓名", "李四", "张三"}));
}

TEST_F(ExportGuiTest, ExportPersonTakesNameAndSexFromTheRecordsPage) {
    auto* name = test::findNamed<QLineEdit>(window(), "姓名记录编辑框");
    auto* sex = test::findNamed<QLineEdit>(window(), "性别记录编辑框");
    if (!name || !sex) GTEST_SKIP() << "the 记录 page's patient boxes are not in this build";
    // No name: nothing happens, not even the dialog.
    name->clear();
    find<QPushButton>("导出此人按钮")->click();
    // With an empty name the click returns before any dialog is requested.
    EXPECT_TRUE(FileDialog::requests().empty());

    name->setText(QStringLiteral("张三"));
    sex->setText(QStringLiteral("男"));
    FileDialog::setNextFileName(out());
    find<QPushButton>("导出此人按钮")->click();
    // "男" matches sex 1 only, so the 3-04 张三 of sex 2 is left out.
    EXPECT_EQ(exportedNames(out()), (std::vector<std::string>{"姓名", "张三", "张三"}));

    sex->setText(QStringLiteral("未知"));
    FileDialog::setNextFileName(out());
    find<QPushButton>("导出此人按钮")->click();
    // An unknown sex matches no record, yet the file is still written with only its header.
    EXPECT_EQ(exportedNames(out()), (std::vector<std::string>{"姓名"}));
}

TEST_F(ExportGuiTest, CancelledDialogOrProgressWritesNothing) {
    // The save dialog cancelled.
    FileDialog::setNextFileName("");
    find<QPushButton>("导出全员按钮")->click();
    EXPECT_EQ(FileDialog::requests().size(), 1u);
    EXPECT_FALSE(fileExists(out()));

    // "取消" in the progress dialog while the export runs: no file, the old one untouched.
    test::writeFile(out(), "旧文件");
    // A zero-delay timer fires once the event loop turns, which happens inside the export while
    // its progress dialog runs, so the cancel lands mid-export.
    QTimer::singleShot(0, [&] {
        auto* dlg = window().findChild<QProgressDialog*>(QStringLiteral("导出进度框"));
        ASSERT_NE(dlg, nullptr);
        dlg->cancel();
    });
    FileDialog::setNextFileName(out());
    find<QPushButton>("导出全员按钮")->click();
    EXPECT_EQ(test::readFile(out()), "旧文件");
    const QStringList left = QDir(QString::fromStdString(path("docs"))).entryList(QDir::Files);
    // Only the old file remains in the folder: the cancelled export leaves no file of its own
    // beside it.
    EXPECT_EQ(left, QStringList{QStringLiteral("导出.xls")});
}

TEST_F(ExportGuiTest, AnUnwritableFileIsReported) {
    // The folder does not exist, so writing fails and exactly one message box reports it.
    FileDialog::setNextFileName(path("docs") + "/没有的文件夹/导出.xls");
    find<QPushButton>("导出全员按钮")->click();
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].title, "提示");
    EXPECT_NE(MessageBox::shown()[0].text.find("导出失败"), std::string::npos);
}

}  // namespace
