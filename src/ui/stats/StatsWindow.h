#pragma once
// The statistics window "统计窗口": a date range and a grouping (and a second grouping crossing it),
// the table of groups (count, share, positive count and rate) beside a chart of them (bars for
// counts, a line for a trend by day or month, a pie for the shares of a whole). Hovering a bar shows
// its count; a click on a bar, slice, point or table row lists those examinations, and a click on one
// of them shows it on the 记录 page. 导出 writes the table to .xls with the chart inside; 打印
// prints table and chart on one page.
//
// Every query runs on a worker thread over the program's connection (SQLite's serialized mode): the
// window stays responsive and shows a progress bar once a query has taken 200 ms. The window waits
// for its worker before the database can be closed (going to the 登录 page closes it).
#include <QDate>
#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "records/Statistics.h"
#include "ui/stats/StatsControls.h"

class QPainter;
class QPagedPaintDevice;
class QTimer;

namespace usws {

class MainWindow;
class OrganGroup;
class RecordsUi;

enum class StatsChart { Bars, Line, Pie };

class StatsWindow : public QDialog {
    Q_OBJECT
public:
    StatsWindow(MainWindow& w, RecordsUi* records);
    ~StatsWindow() override;

    const StatsControls& controls() const { return ui_; }

    // Sets the range (preset 自定义) and the grouping, then computes.
    void showRange(const QDate& from, const QDate& to, records::StatsKey by);
    // Computes with what the controls say (开始统计).
    void compute();
    // The last finished result and the query it answers.
    const records::StatsResult& result() const { return result_; }
    const records::StatsQuery& resultQuery() const { return resultQuery_; }
    bool busy() const { return worker_.joinable(); }
    // Waits for the running query (tests; before the database closes).
    void waitForWorker();

    // The chart kinds the current result allows: a line only for day or month, a pie only for
    // groups that split the whole.
    bool chartAllowed(StatsChart kind) const;
    // Lists the examinations of a group (and second group) below the table.
    void listExaminations(const std::string& group, const std::string& group2 = {});
    // 导出 and 打印; tests print into a PDF file instead of the printer.
    void exportTable();
    void printPage();
    void setPdfOutput(const QString& path) { pdfOutput_ = path; }
    // Draws the printed page (title, range, table, chart) on any paged device.
    void paintPage(QPagedPaintDevice& device);

signals:
    // A query finished and the table and chart show it.
    void computed();
    void examinationsListed();

private:
    void build();
    void applyPreset(int index);
    records::StatsQuery currentQuery() const;
    // Runs work on the worker; done gets its result on the GUI thread. A request made while one
    // runs replaces any waiting one and starts when the running one ends.
    void run(std::function<std::function<void()>()> work);
    void startNext();
    void finished(std::function<void()> apply);
    void showResult(const records::StatsQuery& q, records::StatsResult r);
    void fillTable();
    void drawChart();
    void updateChartChoices();
    void examClicked(int row);
    void groupClicked(int chartIndex);

    MainWindow& w_;
    QPointer<RecordsUi> records_;
    StatsControls ui_;
    QTimer* progressDelay_ = nullptr;
    std::thread worker_;
    std::function<std::function<void()>()> waiting_;
    records::StatsQuery resultQuery_;
    records::StatsResult result_;
    std::vector<std::string> chartLabels_;  // the chart's groups in its order
    std::vector<long long> listedRowids_;
    QString pdfOutput_;
    bool settingPreset_ = false;
    bool resultDepartment_ = false;  // the result shown is the department's (its examinations are the rooms')
};

// The department's statistics (the 全科 scope), set once by the archive link: called on the GUI thread
// when 全科 is chosen, it gives the computation to run on the worker, or an empty function with `why`
// (Chinese) when the archive is not set up. Without it the window has no scope switch.
using DepartmentStats = std::function<std::function<records::StatsResult(const records::StatsQuery&)>(std::string& why)>;
void setDepartmentStats(DepartmentStats source);

// The window kept in `open` (made on first use), shown and raised.
StatsWindow* showStatsWindow(MainWindow& w, RecordsUi* records, QPointer<StatsWindow>& open);
// The 记录 page's button "统计窗口按钮", the tree menu's "统计分析" on a year or month folder, and the
// organ page's choices recorded at filing (one line in attachControllers).
void attachStats(MainWindow& w, RecordsUi& records, const OrganGroup& organs);

}  // namespace usws
