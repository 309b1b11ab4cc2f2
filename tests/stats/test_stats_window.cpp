// The statistics window on a started workstation logged in to the statistics fixture: the table
// shows what `uswsctl stats` prints for every case, the chart kinds each grouping allows, a click on
// a bar lists its examinations and one of them opens on the 记录 page, the tree's menu opens the
// window on a year or month folder, 导出 and 打印 write the table.
#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <map>
#include <set>

#include <freexl.h>
#include <sqlite3.h>

#include "common/Clock.h"
#include "common/Seams.h"
#include "records/ExamDiseases.h"
#include "records/RecordTreeModel.h"
#include "records/SqlHelpers.h"
#include "settings/IniFile.h"
#include "support/StatsFixture.h"
#include "support/WorkstationFixture.h"
#include "tools/RunTool.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/stats/StatsWindow.h"

namespace usws::test {
namespace {

// Splits text on '\n'. A trailing newline adds no empty last line, because the loop stops once
// `at` reaches the end. For example, "a\nb\n" gives {"a", "b"}, "a" gives {"a"} and "" gives an
// empty vector. '\r' is not removed.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        v.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return v;
}

// The uswsctl command line for one case. --then is only passed for a cross grouping.
QStringList argsOf(const StatsCase& c, const QString& db) {
    QStringList a{"stats", db, "--from", c.from, "--to", c.to, "--by", c.by};
    if (c.then) a << "--then" << c.then;
    return a;
}

class StatsWindowTest : public WorkstationTest {
protected:
    // The database is created and filled before the workstation starts. The store lives inside the
    // inner block, so it is closed before logIn() opens the same file.
    void SetUp() override {
        WorkstationTest::SetUp();
        dbPath = path("统计.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        {
            records::RecordStore s;
            ASSERT_TRUE(s.openExam(dbPath));
            ASSERT_TRUE(fileStatsFixture(*s.exam()));
        }
    }
    // Seams set by a test, such as the next file name for the file dialog, are reset so they
    // cannot carry over into the next test.
    void TearDown() override {
        resetSeams();
        WorkstationTest::TearDown();
    }
    // The database path is written to sjk/sjkdz before start() so that logging in opens it. The
    // records page is made current because the statistics button sits on that page, as
    // EveryControlIsSetAndNamed checks.
    void logIn() {
        ini::writeValue(setDll(), "sjk", "sjkdz", dbPath);
        start();
        resetSeams();
        find<QPushButton>("确定登录按钮")->click();
        ASSERT_NE(window().store().exam(), nullptr);
        window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    }
    // Waits for any query the window started, so its result is ready when this returns. It returns
    // null, with a failure recorded, when the window was not created.
    StatsWindow* openWindow() {
        find<QPushButton>("统计窗口按钮")->click();
        auto* win = window().findChild<StatsWindow*>(QStringLiteral("统计窗口"));
        EXPECT_NE(win, nullptr);
        if (win) win->waitForWorker();
        return win;
    }
    // Records a failure naming the missing control but still returns null, so callers that go on
    // to dereference the result rely on it being found.
    template <class T>
    T* in(StatsWindow* win, const char* name) {
        T* w = findNamed<T>(win, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Picks the grouping whose item data equals the StatsKey value of the given name, and index 0
    // when there is no cross grouping. It then starts the query and waits for its result.
    void choose(StatsWindow* win, const char* from, const char* to, const char* by, const char* then) {
        in<QDateEdit>(win, "统计起始日期框")->setDate(QDate::fromString(from, Qt::ISODate));
        in<QDateEdit>(win, "统计终止日期框")->setDate(QDate::fromString(to, Qt::ISODate));
        auto* byBox = in<QComboBox>(win, "统计分组组合框");
        auto* thenBox = in<QComboBox>(win, "统计交叉分组组合框");
        // The optional from statsKeyFromName is dereferenced directly, so the name must be one it
        // knows.
        byBox->setCurrentIndex(byBox->findData(int(*records::statsKeyFromName(by))));
        thenBox->setCurrentIndex(then ? thenBox->findData(int(*records::statsKeyFromName(then))) : 0);
        in<QPushButton>(win, "开始统计按钮")->click();
        win->waitForWorker();
    }
    // The table as uswsctl prints it: groups in the table's order (for a cross table: each row's
    // filled cells, its second groups ordered as uswsctl orders them), then 合计.
    std::vector<std::string> tableLines(StatsWindow* win, bool crossed) {
        auto* t = in<QTableWidget>(win, "统计表格");
        std::vector<std::string> out;
        auto text = [&](int r, int c) { return t->item(r, c) ? t->item(r, c)->text().toStdString() : std::string(); };
        if (!crossed) {
            // Every row but the last gives one group and its count. The last row is the 合计 row,
            // added after the loop.
            for (int r = 0; r + 1 < t->rowCount(); ++r) out.push_back(text(r, 0) + "\t" + text(r, 1));
            out.push_back(text(t->rowCount() - 1, 0) + "\t" + text(t->rowCount() - 1, 1));
            return out;
        }
        for (int r = 0; r < t->rowCount(); ++r) {
            std::vector<std::pair<long long, std::string>> cells;
            // Column 0 holds the first group and the last column is left out. Empty cells are
            // skipped, so only filled cells become lines.
            for (int c = 1; c + 1 < t->columnCount(); ++c)
                if (!text(r, c).empty()) cells.push_back({std::stoll(text(r, c)), t->horizontalHeaderItem(c)->text().toStdString()});
            // A time key as the second grouping sorts its groups by name, newest first (2024-03
            // before 2023-12). Any other key sorts by count, highest first, then by name. For
            // example, {2,"王"}, {3,"李"}, {2,"陈"} sort to 李, then 陈 and 王 in byte order of their
            // names.
            const bool time = records::isTimeKey(*win->resultQuery().then);
            std::stable_sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) {
                if (time) return a.second > b.second;
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            for (const auto& [n, g2] : cells) out.push_back(text(r, 0) + "\t" + g2 + "\t" + std::to_string(n));
        }
        // The grand total comes from the result, because the crossed rows above leave the total
        // column out.
        out.push_back(std::string(records::kStatsTotal) + "\t" + std::to_string(win->result().total));
        return out;
    }

    std::string dbPath;
};

TEST_F(StatsWindowTest, EveryControlIsSetAndNamed) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    const StatsControls& c = win->controls();
    const std::pair<const QObject*, const char*> rows[] = {
        {c.preset, "统计时间段组合框"}, {c.from, "统计起始日期框"}, {c.to, "统计终止日期框"},
        {c.by, "统计分组组合框"}, {c.then, "统计交叉分组组合框"}, {c.chartKind, "统计图表组合框"},
        {c.run, "开始统计按钮"}, {c.exportXls, "统计导出按钮"}, {c.print, "统计打印按钮"},
        {c.table, "统计表格"}, {c.chart, "统计图表"}, {c.exams, "统计检查列表"},
        {c.progress, "统计进度条"}, {c.summary, "统计合计标签"},
    };
    // Each control handed out by controls() must exist and carry the object name that the other
    // tests find it by.
    for (const auto& [control, name] : rows) {
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->objectName().toStdString(), name);
    }
    // The button that opens the window must be on the records page.
    EXPECT_TRUE(window().page(MainWindow::RecordsPageIndex)->isAncestorOf(find<QPushButton>("统计窗口按钮")));
}

TEST_F(StatsWindowTest, PresetsSetTheRangeFromTheClock) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    // Uses the same Clock as the window, so the expected ranges match whatever the window takes as
    // today.
    const QDate today = Clock::now().date();
    const QDate month1(today.year(), today.month(), 1);
    // dayOfWeek() is 1 for Monday through 7 for Sunday. On a Wednesday (3) this goes back 2 days.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    struct Case {
        const char* preset;
        QDate from, to;
    };
    const Case cases[] = {
        {"今天", today, today},
        {"本周", monday, monday.addDays(6)},
        {"本月", month1, month1.addMonths(1).addDays(-1)},
        {"上月", month1.addMonths(-1), month1.addDays(-1)},
        {"本年", QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)},
    };
    auto* preset = in<QComboBox>(win, "统计时间段组合框");
    for (const auto& c : cases) {
        // Choosing a preset starts a query on its own, and resultQuery() then holds the range that
        // was computed.
        preset->setCurrentIndex(preset->findText(QString::fromUtf8(c.preset)));
        win->waitForWorker();
        EXPECT_EQ(win->resultQuery().from, c.from) << c.preset;
        EXPECT_EQ(win->resultQuery().to, c.to) << c.preset;
    }
    // Editing a date makes the range 自定义.
    in<QDateEdit>(win, "统计起始日期框")->setDate(QDate(2020, 1, 1));
    EXPECT_EQ(preset->currentText(), QStringLiteral("自定义"));
}

TEST_F(StatsWindowTest, TableShowsWhatUswsctlPrints) {
    // uswsctl reads the file before the workstation holds it.
    std::vector<std::string> printed;
    // uswsctl is run for every case first, and the outputs are kept for the comparisons after
    // logIn().
    for (const auto& c : statsCases()) {
        const auto r = runUswsctl(argsOf(c, QString::fromStdString(dbPath)));
        ASSERT_EQ(r.code, 0) << r.err;
        printed.push_back(r.out);
    }
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    for (std::size_t i = 0; i < statsCases().size(); ++i) {
        const auto& c = statsCases()[i];
        choose(win, c.from, c.to, c.by, c.then);
        const std::string what = std::string(c.from) + ".." + c.to + " " + c.by + (c.then ? std::string("×") + c.then : "");
        // The table is compared both with uswsctl's output and with the fixture's expected lines.
        // A change made to both the window and uswsctl would still fail the second check.
        EXPECT_EQ(tableLines(win, c.then != nullptr), splitLines(printed[i])) << what;
        EXPECT_EQ(tableLines(win, c.then != nullptr), c.lines) << what;
    }
}

TEST_F(StatsWindowTest, ChartKindsFollowTheGrouping) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    struct Case {
        const char* by;
        const char* then;
        bool line, pie;
    };
    // Items of the chart-kind box: 0 bars, 1 line, 2 pie. Bars must always be allowed, while line
    // and pie depend on the grouping.
    const Case cases[] = {
        {"day", nullptr, true, true},   {"month", nullptr, true, true}, {"examiner", nullptr, false, true},
        {"organ", nullptr, false, false}, {"diagnosis", nullptr, false, false}, {"age", nullptr, false, true},
        {"examiner", "month", false, false},
    };
    auto* kind = in<QComboBox>(win, "统计图表组合框");
    // The box's model is cast to QStandardItemModel so that each item's enabled flag can be read.
    auto* items = qobject_cast<QStandardItemModel*>(kind->model());
    ASSERT_NE(items, nullptr);
    for (const auto& c : cases) {
        choose(win, "2023-01-01", "2024-12-31", c.by, c.then);
        EXPECT_TRUE(items->item(0)->isEnabled()) << c.by;
        EXPECT_EQ(items->item(1)->isEnabled(), c.line) << c.by;
        EXPECT_EQ(items->item(2)->isEnabled(), c.pie) << c.by;
        // Whatever kind was selected before, the current kind must never be a disabled one.
        EXPECT_TRUE(items->item(kind->currentIndex())->isEnabled()) << c.by;
    }
}

TEST_F(StatsWindowTest, ClickingABarListsItsExaminationsAndOneOpensOnTheRecordsPage) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    choose(win, "2023-01-01", "2024-12-31", "organ", nullptr);
    auto* chart = in<QChartView>(win, "统计图表");
    ASSERT_EQ(chart->chart()->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(chart->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    // The signal is emitted directly for the first bar of the only bar set, instead of clicking at
    // a screen position.
    emit bars->clicked(0, bars->barSets().front());  // 肝脏, the largest
    win->waitForWorker();
    auto* list = in<QTableWidget>(win, "统计检查列表");
    std::vector<std::string> names;
    // Column 1 of the examination list holds the patient's name.
    for (int r = 0; r < list->rowCount(); ++r) names.push_back(list->item(r, 1)->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"周七", "张一", "李二"}));

    // Row 1 is 张一. Selecting it must switch to the records page and show that record.
    list->cellClicked(1, 1);
    EXPECT_EQ(window().pages()->currentIndex(), int(MainWindow::RecordsPageIndex));
    EXPECT_EQ(find<QLineEdit>("姓名记录编辑框")->text(), QStringLiteral("张一"));
}

TEST_F(StatsWindowTest, TreeMenuOpensTheWindowOnAYearOrMonthFolderOnly) {
    logIn();
    RecordsUi* records = controllers().records;
    ASSERT_NE(records, nullptr);
    RecordTreeController& tree = records->tree();
    QAction* action = nullptr;
    for (QAction* a : tree.menu()->actions())
        if (a->objectName() == QStringLiteral("统计分析")) action = a;
    ASSERT_NE(action, nullptr);
    // Rows: 2024年(0) 3月(1) with four examinations (2-5), 4月(6) with two (7, 8), 2023年(9) 12月(10)
    // with one (11).
    struct Case {
        int item;
        bool shown;
        const char* from;
        const char* to;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {2, false, nullptr, nullptr, {}},
        {1, true, "2024-03-01", "2024-03-31", {"2024-03-06\t1", "2024-03-05\t3", "合计\t4"}},
        {0, true, "2024-01-01", "2024-12-31", {"2024-04\t2", "2024-03\t4", "合计\t6"}},
        {10, true, "2023-12-01", "2023-12-31", {"2023-12-31\t1", "合计\t1"}},
    };
    for (const auto& c : cases) {
        // aboutToShow is emitted by hand, as the menu does before it opens, so that the action's
        // visibility is updated for the selected row.
        tree.selectItem(c.item);
        emit tree.menu()->aboutToShow();
        EXPECT_EQ(action->isVisible(), c.shown) << c.item;
        // Row 2 is an examination, not a folder, so there is nothing to open and the case ends
        // here.
        if (!c.shown) continue;
        action->trigger();
        auto* win = window().findChild<StatsWindow*>(QStringLiteral("统计窗口"));
        ASSERT_NE(win, nullptr);
        win->waitForWorker();
        EXPECT_EQ(win->resultQuery().from, QDate::fromString(c.from, Qt::ISODate)) << c.item;
        EXPECT_EQ(win->resultQuery().to, QDate::fromString(c.to, Qt::ISODate)) << c.item;
        // The expected lines show that a month folder groups by day and a year folder by month.
        EXPECT_EQ(tableLines(win, false), c.lines) << c.item;
    }
}

TEST_F(StatsWindowTest, ExportWritesTheTableAndTheChartAndPrintMakesOnePage) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    choose(win, "2023-01-01", "2024-12-31", "examiner", nullptr);
    const std::string xlsPath = path("docs") + "/统计.xls";
    // The seam supplies the path instead of a file dialog. The docs folder is inside the temporary
    // directory.
    FileDialog::setNextFileName(xlsPath);
    in<QPushButton>(win, "统计导出按钮")->click();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(xlsPath)));
    // The chart is inside the workbook (a PNG in its drawing), not a file beside it.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("docs") + "/统计.png")));
    QFile xls(QString::fromStdString(xlsPath));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    // The 8-byte PNG file signature. Finding it in the workbook shows the chart image is stored
    // inside the .xls.
    EXPECT_TRUE(xls.readAll().contains(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    xls.close();
    if (const QString dir = qEnvironmentVariable("USWS_SCREENSHOT_DIR"); !dir.isEmpty())
        QFile::copy(QString::fromStdString(xlsPath), dir + QStringLiteral("/统计导出.xls"));  // to open in a spreadsheet
    // Read back with an independent reader: the header row, then one row per group and 合计.
    const void* h = nullptr;
    ASSERT_EQ(freexl_open(xlsPath.c_str(), &h), FREEXL_OK);
    freexl_select_active_worksheet(h, 0);
    std::vector<std::string> rows;
    // Reads rows 3 to 7 of the first worksheet, five columns each. Only text cells are added to a
    // row, so the counts and percentages checked here are stored as text.
    for (unsigned r = 3; r < 8; ++r) {
        std::string line;
        for (unsigned short c = 0; c < 5; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT))
                line += std::string(c ? "\t" : "") + v.value.text_value;
        }
        rows.push_back(line);
    }
    freexl_close(h);
    // Percentages are counted from the totals. For example, 陈静's 4 of 7 is 57.1% and 1 positive of
    // 4 is 25.0%. The 合计 row has 4 positives of 7, which is also 57.1%.
    EXPECT_EQ(rows, (std::vector<std::string>{"检查医师\t人数\t占比\t阳性数\t阳性率", "陈静\t4\t57.1%\t1\t25.0%",
                                              "王明\t2\t28.6%\t2\t100.0%", "（空）\t1\t14.3%\t1\t100.0%", "合计\t7\t100.0%\t4\t57.1%"}));

    const QString pdf = QString::fromStdString(path("docs") + "/统计.pdf");
    // Printing goes to this PDF file instead of a printer, so the page count and text can be
    // checked.
    win->setPdfOutput(pdf);
    in<QPushButton>(win, "统计打印按钮")->click();
    QProcess info;
    // pdfinfo and pdftotext are run as separate processes, each given up to 30 seconds.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* word : {"超声检查工作量统计", "陈静", "王明", "合计"}) EXPECT_TRUE(printed.contains(QString::fromUtf8(word))) << word << "\n" << printed.toStdString();
}

// Each chart kind draws something (not a blank view); with USWS_SCREENSHOT_DIR set the window is
// saved once per kind for a person to look at.
TEST_F(StatsWindowTest, EachChartKindDraws) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    // The window is given a fixed size so every chart has room to draw, and the saved pictures are
    // the same size.
    win->resize(1200, 760);
    const QString dir = qEnvironmentVariable("USWS_SCREENSHOT_DIR");
    struct Case {
        const char* file;
        const char* by;
        const char* then;
        int kind;
    };
    const Case cases[] = {
        {"统计-柱状图-检查医师.png", "examiner", nullptr, 0}, {"统计-折线图-按日.png", "day", nullptr, 1},
        {"统计-饼图-年龄段.png", "age", nullptr, 2},          {"统计-柱状图-检查部位.png", "organ", nullptr, 0},
        {"统计-交叉-医师按月.png", "examiner", "month", 0},
    };
    for (const auto& c : cases) {
        choose(win, "2023-01-01", "2024-12-31", c.by, c.then);
        in<QComboBox>(win, "统计图表组合框")->setCurrentIndex(c.kind);
        // Lets the chart be rebuilt for the new kind before it is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(in<QComboBox>(win, "统计图表组合框")->currentIndex(), c.kind) << c.file;
        const QImage chart = in<QChartView>(win, "统计图表")->grab().toImage();
        // Samples every fourth pixel in each direction. More than 8 distinct colours means more
        // than a background and an empty frame was drawn.
        std::set<QRgb> colours;
        for (int y = 0; y < chart.height(); y += 4)
            for (int x = 0; x < chart.width(); x += 4) colours.insert(chart.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << c.file;
        if (!dir.isEmpty()) win->grab().save(dir + QLatin1Char('/') + QString::fromUtf8(c.file));
    }
    if (!dir.isEmpty()) {
        window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
        window().grab().save(dir + QStringLiteral("/记录页-统计按钮.png"));
    }
}

// A query that takes long shows the busy bar once 200 ms have passed, never before, and hides it when
// the answer comes; a grouping asked meanwhile is the one computed next. The query is held back by
// taking the program's connection (the worker waits on it), not by a timer of the test's own.
TEST_F(StatsWindowTest, ProgressShowsAfter200msOfASlowQueryAndTheLastRequestWins) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    auto* bar = in<QProgressBar>(win, "统计进度条");
    // The SQLite connection's own mutex. While the test holds it, the window's worker cannot run
    // its query.
    sqlite3_mutex* connection = sqlite3_db_mutex(window().store().exam()->table().handle());
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(bar->isVisible());

    in<QDateEdit>(win, "统计起始日期框")->setDate(QDate(2023, 1, 1));
    in<QDateEdit>(win, "统计终止日期框")->setDate(QDate(2024, 12, 31));
    auto* byBox = in<QComboBox>(win, "统计分组组合框");
    sqlite3_mutex_enter(connection);
    QElapsedTimer clock;
    clock.start();
    byBox->setCurrentIndex(byBox->findData(int(records::StatsKey::Examiner)));
    in<QPushButton>(win, "开始统计按钮")->click();
    // The window counts as busy as soon as the query starts, well before the bar appears.
    EXPECT_TRUE(win->busy());
    QTest::qWait(120);
    if (clock.elapsed() < 190) {  // a busy machine may have let the 200 ms pass already
        EXPECT_FALSE(bar->isVisible()) << clock.elapsed() << " ms";
    }
    // Waits up to 10 seconds for the bar, then requires that at least 200 ms have passed since the
    // click.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
    EXPECT_GE(clock.elapsed(), 200);
    // The window still answers: a second request while the first waits replaces nothing it shows yet.
    byBox->setCurrentIndex(byBox->findData(int(records::StatsKey::Sex)));
    in<QPushButton>(win, "开始统计按钮")->click();
    EXPECT_TRUE(bar->isVisible());
    // Releasing the mutex lets the worker go on. The result must be that of the last request,
    // grouped by sex.
    sqlite3_mutex_leave(connection);
    win->waitForWorker();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(win->resultQuery().by, records::StatsKey::Sex);
    // The fixture's seven examinations split into 4 女 and 3 男.
    EXPECT_EQ(tableLines(win, false), (std::vector<std::string>{"女\t4", "男\t3", "合计\t7"}));
}

// Hovering a bar, a stacked bar, a point of the line or a slice of the pie tells its group and count.
// The mouse is moved over the item as drawn (its place found from the chart's own mapping).
TEST_F(StatsWindowTest, HoveringTellsTheGroupAndItsCount) {
    logIn();
    StatsWindow* win = openWindow();
    ASSERT_NE(win, nullptr);
    win->resize(1200, 760);
    struct Case {
        const char* by;
        const char* then;
        int kind;        // 0 bars, 1 line, 2 pie
        double x;        // the group in the chart's order (between two for a line)
        double height;   // how far up the bar, stack or line to point (counts)
        const char* tip;
    };
    // The pie case points at slice 0, so x is used there as a slice index and height is not used.
    const Case cases[] = {
        {"examiner", nullptr, 0, 0, 2, "陈静：4人"},
        {"examiner", nullptr, 0, 2, 0.5, "（空）：1人"},
        // Three quarters of the way from 2023-12 (1) to 2024-03 (4): still the count of 2024-03.
        {"month", nullptr, 1, 0.75, 3.25, "2024-03：4人"},
        {"examiner", "month", 0, 0, 1.5, "陈静 2024-03：2人"},
        {"sex", nullptr, 2, 0, 0, "女 57.1%，4人"},
    };
    auto* view = in<QChartView>(win, "统计图表");
    for (const auto& c : cases) {
        choose(win, "2023-01-01", "2024-12-31", c.by, c.then);
        in<QComboBox>(win, "统计图表组合框")->setCurrentIndex(c.kind);
        QCoreApplication::processEvents();
        QChart* chart = view->chart();
        ASSERT_EQ(chart->series().size(), 1) << c.tip;
        QAbstractSeries* series = chart->series().front();
        QPointF at;
        if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            // Half way out along the middle of the slice; angles run clockwise from 12 o'clock.
            const QPieSlice* slice = pie->slices().at(int(c.x));
            const double mid = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2);
            const QRectF plot = chart->plotArea();
            // The pie's diameter is pieSize times the shorter side of the plot area, so halving
            // its radius gives a divisor of 4: half way out from the centre.
            const double r = std::min(plot.width(), plot.height()) * pie->pieSize() / 4;
            // Angles run clockwise from 12 o'clock and screen y grows downward, so x uses sin and
            // y uses −cos.
            at = plot.center() + QPointF(r * std::sin(mid), -r * std::cos(mid));
        } else {
            // Converts the value (group, count) into the chart's position for that series.
            at = chart->mapToPosition(QPointF(c.x, c.height), series);
        }
        QToolTip::hideText();
        // Goes from chart coordinates to scene coordinates, then to viewport coordinates, where
        // the mouse event is sent.
        QTest::mouseMove(view->viewport(), view->mapFromScene(chart->mapToScene(at)));
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString::fromUtf8(c.tip), 3000);
        // Leaving the chart takes the text away.
        QTest::mouseMove(view->viewport(), QPoint(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 3000);
    }
}

// Ticks two organs on the diagnosis page and files the examination. Each ticked organ must then
// have one row in the disease table, linked to the new record, with an empty disease.
TEST_F(StatsWindowTest, FilingKeepsTheTickedOrgansAndDiseases) {
    logIn();
    window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    find<QLineEdit>("姓名编辑框")->setText(QStringLiteral("新病人"));
    QTest::mouseClick(find<QWidget>("胆囊选择框"), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("甲状腺选择框"), Qt::LeftButton);
    find<QPushButton>("记录备案按钮")->click();
    sqlite3* db = window().store().exam()->table().handle();
    // The table name is put in double quotes so that SQLite takes it as an identifier.
    const std::string t = std::string("\"") + records::kDiseaseTable + "\"";
    EXPECT_EQ(records::sql::scalar(db, "SELECT count(*) FROM " + t + " d JOIN records r ON r.rowid=d.exam WHERE r.\"姓名\"='新病人' AND d.organ IN "
                                       "('胆囊','甲状腺') AND d.disease=''", -1),
              2);
}

}  // namespace
}  // namespace usws::test
