/*
 * A dialog that counts examinations in a date range grouped by one key, optionally crossed with a
 * second, and shows the counts as a table and a chart and, on a click, as the list of matching
 * examinations. Every query goes through run(): one worker thread at a time computes in the
 * background and queues the closure that applies its result back to the GUI thread through
 * finished(); at most one further request is parked in waiting_, a newer one replacing an older.
 * resultQuery_ and result_ hold what is shown, so the table, chart, export, print and click
 * handlers read the last result, not the controls. The preset combo box and the date edits keep
 * each other in step under the settingPreset_ guard, and attachStats wires the window into the 记录
 * page, the record tree's menu and the organ page's disease source.
 */
#include "ui/stats/StatsWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QImage>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/Clock.h"
#include "common/Codes.h"
#include "common/PrivateFile.h"
#include "common/Seams.h"
#include "output/ReportPrinter.h"
#include "output/XlsWriter.h"
#include "records/ExamDatabase.h"
#include "records/ExamDiseases.h"
#include "report/OrganCatalogue.h"
#include "settings/AppState.h"
#include "settings/SettingsKeys.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"

namespace usws {

namespace {

// A function-local static, so setDepartmentStats can fill it before any window exists. Called with
// a string for the reason, it gives a query function, or an empty one with the reason filled in;
// an empty source means there is no department archive.
DepartmentStats& departmentStats() {
    static DepartmentStats source;
    return source;
}

using records::StatsKey;

// The 记录 page's index in the main window's page stack, which examClicked switches to.
constexpr int kRecordsPage = 2;
// Only a query still running after this long shows the busy bar.
constexpr int kProgressDelayMs = 200;
// A cross table's second groups beyond this many are summed into one column of the chart.
constexpr int kMaxStackedSets = 12;
// The height the record tree gives up for the button "统计窗口按钮" below it.
constexpr int kStatsButtonRoom = 32;

// The values are the indexes of kPresets in the preset combo box.
enum Preset { Today, ThisWeek, ThisMonth, LastMonth, ThisYear, Custom };
const char* const kPresets[] = {"今天", "本周", "本月", "上月", "本年", "自定义"};
// The order must match StatsChart's values, since the chart combo box's index is cast to
// StatsChart.
const char* const kCharts[] = {"柱状图", "折线图", "饼图"};

// The organ captions go with every query, in the catalogue's order.
std::vector<std::string> organCaptions() {
    std::vector<std::string> v;
    for (const auto& e : report::organEntries()) v.emplace_back(e.caption);
    return v;
}

// A zero or negative whole gives 0.0% instead of dividing; 3 of 8 gives 37.5%.
QString percent(long long part, long long whole) {
    if (whole <= 0) return QStringLiteral("0.0%");
    return QString::number(100.0 * double(part) / double(whole), 'f', 1) + QLatin1Char('%');
}

// Selectable and enabled but not editable; counts are right-aligned.
QTableWidgetItem* cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Counts from 0 to a round number above the largest, ticks on whole steps of 1, 2 or 5 × 10^n.
void fitCountAxis(QValueAxis* y, double largest) {
    double step = 1;
    // The factors 2, 2.5, 2 repeat, giving 1, 2, 5, 10, 20, 50, and the loop stops at the first
    // step with step × 5 at least largest. For a largest of 37 the steps go 1, 2, 5, 10, and 50 ≥
    // 37 stops it at 10.
    for (int i = 0; step * 5 < largest; ++i) step *= (i % 3 == 1) ? 2.5 : 2;  // 1, 2, 5, 10, 20, 50, …
    // The top is the next whole step at or above the largest, and at least 5: 37 gives 40, and an
    // empty chart gives 5.
    const double top = std::max(step * std::ceil(largest / step), 5.0);
    y->setRange(0, top);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(step);
    y->setLabelFormat(QStringLiteral("%d"));
}

// Category labels turn upright when many would not fit side by side.
void fitCategoryLabels(QBarCategoryAxis* x, bool longLabels) {
    // Time groups, or more than ten categories, turn the labels vertical.
    if (longLabels || x->count() > 10) x->setLabelsAngle(-90);
}

// An unknown code gives an empty string rather than a null pointer.
QString sexText(int sex) {
    const char* t = codes::sexText(sex);
    return t ? QString::fromUtf8(t) : QString();
}

// Only the text before the first CR or LF; text without a line break is returned whole.
QString firstLine(const std::string& text) {
    QString s = qs(text);
    const int cut = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return cut < 0 ? s : s.left(cut);
}

}  // namespace

StatsWindow::StatsWindow(MainWindow& w, RecordsUi* records) : QDialog(&w), w_(w), records_(records) {
    setObjectName(QStringLiteral("统计窗口"));
    setWindowTitle(QStringLiteral("工作量统计"));
    build();
    // Going to the 登录 page is the way to close the database: the worker must be done by then.
    connect(&w_, &MainWindow::pageChanged, this, [this](int page) {
        // Page 0 is the 登录 page. waitForWorker keeps the event loop running until both the running
        // and the parked query have finished, and only then does the window close.
        if (page == 0) {
            waitForWorker();
            close();
        }
    });
}

StatsWindow::~StatsWindow() {
    // A std::thread destroyed while still joinable terminates the program, so a running worker is
    // joined first.
    if (worker_.joinable()) worker_.join();
}

void StatsWindow::build() {
    resize(1100, 720);
    auto* top = new QHBoxLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };

    ui_.preset = named(new QComboBox(this), "统计时间段组合框");
    for (const char* p : kPresets) ui_.preset->addItem(QString::fromUtf8(p));
    const QDate today = Clock::now().date();
    ui_.from = named(new QDateEdit(today, this), "统计起始日期框");
    ui_.to = named(new QDateEdit(today, this), "统计终止日期框");
    for (QDateEdit* d : {ui_.from, ui_.to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    ui_.by = named(new QComboBox(this), "统计分组组合框");
    ui_.then = named(new QComboBox(this), "统计交叉分组组合框");
    // 不交叉 carries -1, which currentQuery reads as no second key; every other item carries its
    // key's number, the same in both combo boxes.
    ui_.then->addItem(QStringLiteral("不交叉"), -1);
    for (const auto& k : records::statsKeys()) {
        ui_.by->addItem(QString::fromUtf8(k.caption), int(k.key));
        ui_.then->addItem(QStringLiteral("再") + QString::fromUtf8(k.caption), int(k.key));
    }
    ui_.chartKind = named(new QComboBox(this), "统计图表组合框");
    for (const char* c : kCharts) ui_.chartKind->addItem(QString::fromUtf8(c));
    ui_.run = named(new QPushButton(QStringLiteral("统计"), this), "开始统计按钮");
    ui_.exportXls = named(new QPushButton(QStringLiteral("导出"), this), "统计导出按钮");
    ui_.print = named(new QPushButton(QStringLiteral("打印"), this), "统计打印按钮");
    ui_.scopeLocal = named(new QRadioButton(QStringLiteral("本机"), this), "统计本机单选框");
    ui_.scopeDepartment = named(new QRadioButton(QStringLiteral("全科"), this), "统计全科单选框");
    // 本机 is checked from the start, so the first query is always local.
    ui_.scopeLocal->setChecked(true);
    // The switch is there while the department archive is set up.
    std::string why;
    // The switch is shown only when the source exists and also yields a query function when
    // called.
    const bool department = departmentStats() && departmentStats()(why);
    for (QRadioButton* b : {ui_.scopeLocal, ui_.scopeDepartment}) {
        b->setVisible(department);
        top->addWidget(b);
        // Changing the choice toggles both buttons; only the one switched on recomputes, so one
        // click runs one query.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
    }
    top->addWidget(label("时间段"));
    top->addWidget(ui_.preset);
    top->addWidget(ui_.from);
    top->addWidget(label("至"));
    top->addWidget(ui_.to);
    top->addSpacing(12);
    top->addWidget(ui_.by);
    top->addWidget(ui_.then);
    top->addWidget(ui_.chartKind);
    top->addStretch(1);
    top->addWidget(ui_.run);
    top->addWidget(ui_.exportXls);
    top->addWidget(ui_.print);

    ui_.table = named(new QTableWidget(this), "统计表格");
    ui_.table->verticalHeader()->hide();
    ui_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.table->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.chart = named(new QChartView(this), "统计图表");
    ui_.chart->setRenderHint(QPainter::Antialiasing);
    ui_.chart->setMinimumWidth(480);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(ui_.table);
    split->addWidget(ui_.chart);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({360, 720});

    ui_.exams = named(new QTableWidget(0, 5, this), "统计检查列表");
    ui_.exams->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("姓名"), QStringLiteral("性别"),
                                          QStringLiteral("检查医师"), QStringLiteral("超声提示")});
    ui_.exams->verticalHeader()->hide();
    ui_.exams->horizontalHeader()->setStretchLastSection(true);
    ui_.exams->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.exams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.exams->setMaximumHeight(180);

    ui_.summary = named(new QLabel(this), "统计合计标签");
    ui_.progress = named(new QProgressBar(this), "统计进度条");
    ui_.progress->setRange(0, 0);  // a busy bar: one SQL query has no steps to count
    ui_.progress->setFormat(QStringLiteral("正在统计…"));
    ui_.progress->setTextVisible(true);
    ui_.progress->setMaximumWidth(220);
    ui_.progress->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ui_.summary, 1);
    bottom->addWidget(ui_.progress);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(split, 1);
    v->addWidget(ui_.exams);
    v->addLayout(bottom);

    progressDelay_ = new QTimer(this);
    progressDelay_->setSingleShot(true);
    // finished stops this timer and hides the bar, so a quick query never shows it.
    connect(progressDelay_, &QTimer::timeout, this, [this] { ui_.progress->show(); });

    // A preset sets the dates and queries; 自定义 leaves the dates to the user. Changes made by code
    // under the guard are ignored.
    connect(ui_.preset, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (settingPreset_) return;
        applyPreset(i);
        if (i != Custom) compute();
    });
    // A date edited by hand turns the preset to 自定义. The guard keeps that index change from
    // calling applyPreset, and dates set while a preset is applied skip it. An edited date does
    // not query by itself; 统计 does.
    auto toCustom = [this] {
        if (!settingPreset_) {
            settingPreset_ = true;
            ui_.preset->setCurrentIndex(Custom);
            settingPreset_ = false;
        }
    };
    connect(ui_.from, &QDateEdit::dateChanged, this, toCustom);
    connect(ui_.to, &QDateEdit::dateChanged, this, toCustom);
    // A new grouping changes which charts are allowed, so the choices are refreshed before the
    // query.
    connect(ui_.by, &QComboBox::currentIndexChanged, this, [this] {
        updateChartChoices();
        compute();
    });
    connect(ui_.then, &QComboBox::currentIndexChanged, this, [this] {
        updateChartChoices();
        compute();
    });
    // Only the chart is redrawn, from the result already held.
    connect(ui_.chartKind, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    connect(ui_.run, &QPushButton::clicked, this, &StatsWindow::compute);
    connect(ui_.exportXls, &QPushButton::clicked, this, &StatsWindow::exportTable);
    connect(ui_.print, &QPushButton::clicked, this, &StatsWindow::printPage);
    connect(ui_.table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // Without a cross key the last row is 合计 and is ignored; a cross table has no 合计 row. A
        // click on the group column or the sum column lists the whole group, one on a second-group
        // column lists only that cell.
        if (row < 0 || row >= int(ui_.table->rowCount()) - (resultQuery_.then ? 0 : 1)) return;  // not 合计
        const std::string g = ss(ui_.table->item(row, 0)->text());
        if (resultQuery_.then && column > 0 && column < ui_.table->columnCount() - 1)
            listExaminations(g, ss(ui_.table->horizontalHeaderItem(column)->text()));
        else
            listExaminations(g);
    });
    connect(ui_.exams, &QTableWidget::cellClicked, this, [this](int row, int) { examClicked(row); });

    // The initial preset is set under the guard, so it queries nothing; showStatsWindow runs the
    // first query.
    settingPreset_ = true;
    ui_.preset->setCurrentIndex(ThisMonth);
    applyPreset(ThisMonth);
    settingPreset_ = false;
    updateChartChoices();
}

void StatsWindow::applyPreset(int index) {
    if (index == Custom) return;
    const QDate today = Clock::now().date();
    QDate a = today, b = today;
    switch (index) {
    case ThisWeek:
        // dayOfWeek is 1 for Monday, so the week runs Monday to Sunday: a Thursday the 14th gives
        // the 11th to the 17th.
        a = today.addDays(1 - today.dayOfWeek());
        b = a.addDays(6);
        break;
    case ThisMonth:
        a = QDate(today.year(), today.month(), 1);
        // The last day of a month is the first of the next less one day.
        b = a.addMonths(1).addDays(-1);
        break;
    case LastMonth:
        a = QDate(today.year(), today.month(), 1).addMonths(-1);
        b = a.addMonths(1).addDays(-1);
        break;
    case ThisYear:
        a = QDate(today.year(), 1, 1);
        b = QDate(today.year(), 12, 31);
        break;
    default: break;
    }
    // The guard's previous value is restored rather than cleared, because build calls this with
    // the guard already set.
    const bool was = settingPreset_;
    settingPreset_ = true;
    ui_.from->setDate(a);
    ui_.to->setDate(b);
    settingPreset_ = was;
}

// The guard stops the preset and date handlers and the blocker stops the grouping handler, so the
// preset, the dates and the first key all change and exactly one query follows. The cross key
// stays as it was.
void StatsWindow::showRange(const QDate& from, const QDate& to, StatsKey by) {
    settingPreset_ = true;
    ui_.preset->setCurrentIndex(Custom);
    ui_.from->setDate(from);
    ui_.to->setDate(to);
    {
        const QSignalBlocker block(ui_.by);
        ui_.by->setCurrentIndex(ui_.by->findData(int(by)));
    }
    settingPreset_ = false;
    updateChartChoices();
    compute();
}

records::StatsQuery StatsWindow::currentQuery() const {
    records::StatsQuery q;
    q.from = ui_.from->date();
    q.to = ui_.to->date();
    q.by = StatsKey(ui_.by->currentData().toInt());
    const int then = ui_.then->currentData().toInt();
    // A second key equal to the first is dropped, so the result is a plain table.
    if (then >= 0 && StatsKey(then) != q.by) q.then = StatsKey(then);
    q.organs = organCaptions();
    return q;
}

void StatsWindow::compute() {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    // The handle is taken on the GUI thread and handed to the worker along with a copy of the
    // query.
    sqlite3* handle = db->table().handle();
    const records::StatsQuery q = currentQuery();
    std::function<records::StatsResult(const records::StatsQuery&)> department;
    // With 全科 chosen, the source must yield a query function; if it yields none, its reason is
    // shown and no query runs.
    if (ui_.scopeDepartment->isChecked() && departmentStats()) {
        std::string why;
        department = departmentStats()(why);
        if (!department) {
            ui_.summary->setText(qs(why));
            return;
        }
    }
    // The work returns the closure that applies its result. That closure runs later on the GUI
    // thread with the query it was computed for, so the controls may have changed by then.
    run([this, handle, q, department]() -> std::function<void()> {
        records::StatsResult r = department ? department(q) : records::computeStatistics(handle, q);
        // Whether the result came from the department archive is stored alongside it, because
        // listExaminations checks it.
        return [this, q, r = std::move(r), d = bool(department)]() mutable {
            resultDepartment_ = d;
            showResult(q, std::move(r));
        };
    });
}

void StatsWindow::run(std::function<std::function<void()>()> work) {
    // While a worker runs, the request is parked, replacing any request parked earlier; finished
    // starts it.
    if (worker_.joinable()) {
        waiting_ = std::move(work);
        return;
    }
    progressDelay_->start(kProgressDelayMs);
    // The worker computes, then queues finished on the window's thread, where the thread object is
    // joined.
    worker_ = std::thread([this, work = std::move(work)] {
        std::function<void()> apply = work();
        QMetaObject::invokeMethod(this, [this, apply = std::move(apply)] { finished(apply); }, Qt::QueuedConnection);
    });
}

void StatsWindow::finished(std::function<void()> apply) {
    // Posting finished is the worker's last step, so this join only waits for the thread to end.
    if (worker_.joinable()) worker_.join();
    progressDelay_->stop();
    ui_.progress->hide();
    if (apply) apply();
    // A parked request starts only after the join, so there is never more than one worker.
    if (waiting_) {
        auto next = std::move(waiting_);
        waiting_ = nullptr;
        run(std::move(next));
    }
}

// Events are processed in slices of up to 20 ms so that queued finished calls run, until no worker
// is running and nothing is parked.
void StatsWindow::waitForWorker() {
    while (worker_.joinable() || waiting_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void StatsWindow::showResult(const records::StatsQuery& q, records::StatsResult r) {
    resultQuery_ = q;
    result_ = std::move(r);
    // On failure only the summary changes: the table and chart keep their old contents, while
    // result_ holds the failed result, which export and print refuse. Local failures get a prefix;
    // department errors are shown as given.
    if (!result_.ok) {
        ui_.summary->setText(resultDepartment_ ? qs(result_.error) : QStringLiteral("无法读取数据库：") + qs(result_.error));
        return;
    }
    fillTable();
    // The choices are refreshed after result_ is set, because the switch to a line above 31 rows
    // reads the result's row count.
    updateChartChoices();
    drawChart();
    ui_.summary->setText(QStringLiteral("%1 至 %2：共%3人次检查，阳性%4（%5）")
                             .arg(q.from.toString(QStringLiteral("yyyy-MM-dd")), q.to.toString(QStringLiteral("yyyy-MM-dd")))
                             .arg(result_.total)
                             .arg(result_.totalPositive)
                             .arg(percent(result_.totalPositive, result_.total)));
    // The examination list belongs to the previous result, so it is emptied along with its rowids.
    ui_.exams->setRowCount(0);
    listedRowids_.clear();
    emit computed();
}

void StatsWindow::fillTable() {
    QTableWidget* t = ui_.table;
    t->clear();
    const auto& rows = result_.rows;
    if (!resultQuery_.then) {
        // One row per group in the result's order, plus 合计. 占比 is a share of the grand total, and
        // 阳性率 is a share of the row's own count.
        t->setColumnCount(5);
        t->setHorizontalHeaderLabels({QString::fromUtf8(records::statsKeyInfo(resultQuery_.by).caption + 3), QStringLiteral("人数"),
                                      QStringLiteral("占比"), QStringLiteral("阳性数"), QStringLiteral("阳性率")});
        t->setRowCount(int(rows.size()) + 1);
        int i = 0;
        auto put = [&](const QString& g, long long n, long long pos) {
            t->setItem(i, 0, cell(g));
            t->setItem(i, 1, cell(QString::number(n), true));
            t->setItem(i, 2, cell(percent(n, result_.total), true));
            t->setItem(i, 3, cell(QString::number(pos), true));
            t->setItem(i, 4, cell(percent(pos, n), true));
            ++i;
        };
        for (const auto& r : rows) put(qs(r.group), r.count, r.positive);
        put(QString::fromUtf8(records::kStatsTotal), result_.total, result_.totalPositive);
    } else {
        // Rows: the first groups in order; columns: the second groups, in the same manner by their totals.
        std::vector<std::string> firsts, seconds;
        std::map<std::string, long long> secondTotals;
        std::map<std::pair<std::string, std::string>, long long> cells;
        // The rows arrive grouped by the first key; a first group is added whenever it differs
        // from the previous row's, so the result's order is kept.
        for (const auto& r : rows) {
            if (firsts.empty() || firsts.back() != r.group) firsts.push_back(r.group);
            secondTotals[r.group2] += r.count;
            cells[{r.group, r.group2}] = r.count;
        }
        // The map yields the second groups in text order, which stable_sort then reorders.
        for (const auto& [g, n] : secondTotals) seconds.push_back(g);
        const StatsKey second = *resultQuery_.then;
        // Time keys sort by text, descending; other keys by total, descending, with ties by text:
        // totals A 5, B 9, C 5 give B, A, C.
        std::stable_sort(seconds.begin(), seconds.end(), [&](const std::string& a, const std::string& b) {
            if (records::isTimeKey(second)) return a > b;
            return secondTotals[a] != secondTotals[b] ? secondTotals[a] > secondTotals[b] : a < b;
        });
        t->setColumnCount(int(seconds.size()) + 2);
        QStringList headers{QString::fromUtf8(records::statsKeyInfo(resultQuery_.by).caption + 3)};
        for (const auto& s : seconds) headers << qs(s);
        headers << (records::isWholeKey(second) ? QStringLiteral("合计") : QStringLiteral("合计（人次）"));
        t->setHorizontalHeaderLabels(headers);
        t->setRowCount(int(firsts.size()));
        for (int i = 0; i < int(firsts.size()); ++i) {
            t->setItem(i, 0, cell(qs(firsts[i])));
            long long sum = 0;
            for (int j = 0; j < int(seconds.size()); ++j) {
                const auto it = cells.find({firsts[i], seconds[j]});
                const long long n = it == cells.end() ? 0 : it->second;
                sum += n;
                // Empty cells are blank rather than 0; the row sum adds every second group's
                // count.
                t->setItem(i, j + 1, cell(n ? QString::number(n) : QString(), true));
            }
            t->setItem(i, int(seconds.size()) + 1, cell(QString::number(sum), true));
        }
    }
    t->resizeColumnsToContents();
}

// Reads the controls, not the shown result: bars always, a line only for a time key without a
// cross, a pie only for an isWholeKey key without a cross.
bool StatsWindow::chartAllowed(StatsChart kind) const {
    const records::StatsQuery q = currentQuery();
    switch (kind) {
    case StatsChart::Bars: return true;
    case StatsChart::Line: return !q.then && records::isTimeKey(q.by);
    case StatsChart::Pie: return !q.then && records::isWholeKey(q.by);
    }
    return false;
}

void StatsWindow::updateChartChoices() {
    // Items that do not fit the grouping are disabled; a line is the natural chart of a trend.
    auto* model = qobject_cast<QStandardItemModel*>(ui_.chartKind->model());
    const StatsChart kinds[] = {StatsChart::Bars, StatsChart::Line, StatsChart::Pie};
    for (int i = 0; i < 3; ++i)
        if (model) model->item(i)->setEnabled(chartAllowed(kinds[i]));
    // The blocker keeps the index changes below from calling drawChart; showResult draws
    // afterwards itself.
    const QSignalBlocker block(ui_.chartKind);
    const records::StatsQuery q = currentQuery();
    // A disallowed chart falls back to a line when a line is allowed, else bars. An allowed bar
    // chart of a time key without a cross becomes a line when the last result has more than 31
    // rows.
    if (!chartAllowed(StatsChart(ui_.chartKind->currentIndex())))
        ui_.chartKind->setCurrentIndex(chartAllowed(StatsChart::Line) ? int(StatsChart::Line) : int(StatsChart::Bars));
    else if (records::isTimeKey(q.by) && !q.then && ui_.chartKind->currentIndex() == int(StatsChart::Bars) && result_.rows.size() > 31)
        ui_.chartKind->setCurrentIndex(int(StatsChart::Line));
}

// A new chart is built each time from resultQuery_ and result_ and replaces the view's old chart.
void StatsWindow::drawChart() {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    const auto& q = resultQuery_;
    const bool time = records::isTimeKey(q.by);
    // chartLabels_ maps each bar, point or slice index back to its group for the hover and click
    // handlers.
    chartLabels_.clear();
    const StatsChart kind = StatsChart(ui_.chartKind->currentIndex());
    chart->setTitle(QString::fromUtf8(records::statsKeyInfo(q.by).caption) +
                    (q.then ? QStringLiteral("、") + QString::fromUtf8(records::statsKeyInfo(*q.then).caption) : QString()) +
                    QStringLiteral("统计"));

    if (q.then) {
        // Stacked bars: one bar per first group, one band per second group.
        std::vector<std::string> seconds;
        std::map<std::string, long long> secondTotals;
        for (const auto& r : result_.rows) {
            if (chartLabels_.empty() || chartLabels_.back() != r.group) chartLabels_.push_back(r.group);
            secondTotals[r.group2] += r.count;
        }
        // Time groups are drawn in reverse of the result's order, so the chart runs opposite to
        // the table.
        if (time) std::reverse(chartLabels_.begin(), chartLabels_.end());
        for (const auto& [g, n] : secondTotals) seconds.push_back(g);
        std::stable_sort(seconds.begin(), seconds.end(), [&](const std::string& a, const std::string& b) {
            // Here the time keys of the bands sort ascending, the opposite of the table's columns.
            if (records::isTimeKey(*q.then)) return a < b;
            return secondTotals[a] != secondTotals[b] ? secondTotals[a] > secondTotals[b] : a < b;
        });
        auto* series = new QStackedBarSeries;
        std::map<std::string, QBarSet*> sets;
        QBarSet* others = nullptr;
        // The first kMaxStackedSets second groups get a band each, and all the rest share one 其他
        // band, created once: 15 second groups give 12 bands plus 其他.
        for (std::size_t j = 0; j < seconds.size(); ++j) {
            if (int(j) < kMaxStackedSets) {
                sets[seconds[j]] = new QBarSet(qs(seconds[j]));
                series->append(sets[seconds[j]]);
            } else if (!others) {
                others = new QBarSet(QStringLiteral("其他"));
                series->append(others);
            }
        }
        std::map<std::string, int> at;
        for (int i = 0; i < int(chartLabels_.size()); ++i) at[chartLabels_[i]] = i;
        // Every set first gets a zero for each bar, so replace can add at any index.
        for (QBarSet* s : series->barSets())
            for (int i = 0; i < int(chartLabels_.size()); ++i) s->append(0);
        for (const auto& r : result_.rows) {
            QBarSet* s = sets.count(r.group2) ? sets[r.group2] : others;
            // Counts are added rather than set, because several second groups can fall into 其他 at
            // the same bar.
            if (s) s->replace(at[r.group], s->at(at[r.group]) + double(r.count));
        }
        chart->addSeries(series);
        chart->legend()->show();
        chart->legend()->setAlignment(Qt::AlignRight);
        connect(series, &QStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet* set) {
            if (on && index >= 0 && index < int(chartLabels_.size()))
                QToolTip::showText(QCursor::pos(), QStringLiteral("%1 %2：%3人").arg(qs(chartLabels_[std::size_t(index)]), set->label())
                                                       .arg(set->at(index)));
            else
                QToolTip::hideText();
        });
        connect(series, &QStackedBarSeries::clicked, this, [this](int index, QBarSet* set) {
            // 其他 mixes several groups, so clicking it lists nothing.
            if (index >= 0 && index < int(chartLabels_.size()) && set->label() != QStringLiteral("其他"))
                listExaminations(chartLabels_[std::size_t(index)], ss(set->label()));
        });
        auto* x = new QBarCategoryAxis;
        for (const auto& l : chartLabels_) x->append(qs(l));
        auto* y = new QValueAxis;
        y->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        // The axis fits the tallest stack, which is the sum of all bands at one bar.
        double largest = 0;
        for (int i = 0; i < int(chartLabels_.size()); ++i) {
            double sum = 0;
            for (QBarSet* set : series->barSets()) sum += set->at(i);
            largest = std::max(largest, sum);
        }
        fitCountAxis(y, largest);
        fitCategoryLabels(x, time);
    } else {
        std::vector<const records::StatsRow*> rows;
        for (const auto& r : result_.rows) rows.push_back(&r);
        if (time) std::reverse(rows.begin(), rows.end());  // a trend reads from left to right
        for (const auto* r : rows) chartLabels_.push_back(r->group);
        if (kind == StatsChart::Pie) {
            auto* series = new QPieSeries;
            series->setPieSize(0.6);  // room beside it for the slices' labels
            for (const auto* r : rows) {
                // The label names the group and its share; hovering tells the count as well.
                QPieSlice* s = series->append(qs(r->group) + QLatin1Char(' ') + percent(r->count, result_.total), double(r->count));
                // Slice labels are shown only for 16 slices or fewer.
                s->setLabelVisible(rows.size() <= 16);
            }
            chart->addSeries(series);
            connect(series, &QPieSeries::hovered, this, [](QPieSlice* s, bool on) {
                s->setExploded(on);
                if (on) QToolTip::showText(QCursor::pos(), s->label() + QStringLiteral("，%1人").arg(qRound(s->value())));
                else QToolTip::hideText();
            });
            // A slice's index in the series equals its index in chartLabels_, since both follow
            // rows.
            connect(series, &QPieSeries::clicked, this, [this, series](QPieSlice* s) {
                groupClicked(int(series->slices().indexOf(s)));
            });
        } else {
            auto* x = new QBarCategoryAxis;
            for (const auto& l : chartLabels_) x->append(qs(l));
            auto* y = new QValueAxis;
            y->setLabelFormat(QStringLiteral("%d"));
            chart->addAxis(x, Qt::AlignBottom);
            chart->addAxis(y, Qt::AlignLeft);
            if (kind == StatsChart::Line) {
                auto* series = new QLineSeries;
                for (int i = 0; i < int(rows.size()); ++i) series->append(i, double(rows[std::size_t(i)]->count));
                series->setPointsVisible(true);
                chart->addSeries(series);
                series->attachAxis(x);
                series->attachAxis(y);
                // p is where the mouse touches the line, anywhere along it: the count is the nearest point's.
                connect(series, &QLineSeries::hovered, this, [this, series](const QPointF& p, bool on) {
                    // Point i sits at x = i, so rounding x picks the nearest point.
                    const int i = qRound(p.x());
                    if (on && i >= 0 && i < int(chartLabels_.size()) && i < series->count())
                        QToolTip::showText(QCursor::pos(), QStringLiteral("%1：%2人").arg(qs(chartLabels_[std::size_t(i)])).arg(qRound(series->at(i).y())));
                    else
                        QToolTip::hideText();
                });
                connect(series, &QLineSeries::clicked, this, [this](const QPointF& p) { groupClicked(qRound(p.x())); });
            } else {
                auto* set = new QBarSet(QStringLiteral("人数"));
                for (const auto* r : rows) set->append(double(r->count));
                auto* series = new QBarSeries;
                series->append(set);
                // Each bar's count inside its top while the bars are wide enough to hold it.
                series->setLabelsVisible(rows.size() <= 24);
                series->setLabelsFormat(QStringLiteral("@value"));
                series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
                set->setLabelColor(Qt::white);
                chart->addSeries(series);
                series->attachAxis(x);
                series->attachAxis(y);
                connect(series, &QBarSeries::hovered, this, [this](bool on, int index, QBarSet* s) {
                    if (on && index >= 0 && index < int(chartLabels_.size()))
                        QToolTip::showText(QCursor::pos(), QStringLiteral("%1：%2人").arg(qs(chartLabels_[std::size_t(index)])).arg(s->at(index)));
                    else
                        QToolTip::hideText();
                });
                // Bar indexes follow rows, as chartLabels_ does.
                connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet*) { groupClicked(index); });
            }
            double largest = 0;
            for (const auto* r : rows) largest = std::max(largest, double(r->count));
            fitCountAxis(y, largest);
            fitCategoryLabels(x, time);
        }
    }
    // The view gets the new chart before the old one is deleted, so it never holds a deleted
    // chart.
    QChart* old = ui_.chart->chart();
    ui_.chart->setChart(chart);
    delete old;
}

void StatsWindow::groupClicked(int chartIndex) {
    if (chartIndex >= 0 && chartIndex < int(chartLabels_.size())) listExaminations(chartLabels_[std::size_t(chartIndex)]);
}

void StatsWindow::listExaminations(const std::string& group, const std::string& group2) {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    // With a department result the list is emptied and only a note is shown.
    if (resultDepartment_) {  // this room's file holds only its own share of them
        ui_.exams->setRowCount(0);
        listedRowids_.clear();
        ui_.summary->setText(QStringLiteral("全科统计的检查记录在各检查室，请在本机范围内查看本室的检查"));
        return;
    }
    sqlite3* handle = db->table().handle();
    // The list is drawn from resultQuery_, the query on show, not from the current controls.
    const records::StatsQuery q = resultQuery_;
    run([this, handle, q, group, group2]() -> std::function<void()> {
        bool ok = false;
        auto exams = records::examinationsInGroup(handle, q, group, group2, &ok);
        return [this, exams = std::move(exams), ok, group, group2] {
            QTableWidget* t = ui_.exams;
            // The table and listedRowids_ are refilled together, so a table row's index is also
            // its rowid's index.
            t->setRowCount(0);
            listedRowids_.clear();
            if (!ok) {
                ui_.summary->setText(QStringLiteral("无法读取这些检查记录。"));
                return;
            }
            t->setRowCount(int(exams.size()));
            for (int i = 0; i < int(exams.size()); ++i) {
                const auto& e = exams[std::size_t(i)];
                // The first ten characters of the stored time are used as the date.
                t->setItem(i, 0, cell(qs(e.time.substr(0, 10))));
                t->setItem(i, 1, cell(qs(e.name)));
                t->setItem(i, 2, cell(sexText(e.sex)));
                t->setItem(i, 3, cell(qs(e.examiner)));
                t->setItem(i, 4, cell(firstLine(e.impression)));
                listedRowids_.push_back(e.rowid);
            }
            t->resizeColumnsToContents();
            t->horizontalHeader()->setStretchLastSection(true);
            ui_.summary->setText(qs(group) + (group2.empty() ? QString() : QStringLiteral(" ") + qs(group2)) +
                                 QStringLiteral("：%1人次，单击一条可在记录页查看").arg(exams.size()));
            emit examinationsListed();
        };
    });
}

void StatsWindow::examClicked(int row) {
    if (row < 0 || row >= int(listedRowids_.size()) || !records_) return;
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    // The rowid is looked up again because the record may have been deleted after the list was
    // made; a negative index means it is gone.
    const int index = records::indexOfRowid(db->table().handle(), listedRowids_[std::size_t(row)]);
    if (index < 0) {
        MessageBox::inform("这条检查记录已被删除。", "提示", MsgIcon::Information);
        return;
    }
    records_->tree().selectItem(index);
    records_->showRow(index);
    w_.pages()->setCurrentIndex(kRecordsPage);
}

void StatsWindow::exportTable() {
    // A failed or empty result is not exported.
    if (!result_.ok || ui_.table->rowCount() == 0) {
        MessageBox::inform("请先统计，再导出。", "提示", MsgIcon::Information);
        return;
    }
    const std::string offered = "超声工作量统计-" + ss(Clock::now().date().toString(QStringLiteral("yyyyMMdd"))) + ".xls";
    std::string path = FileDialog::getSaveFileName("导出统计", dialogFile(w_.state(), "excel", offered), "EXCEL(*.xls)", "xls");
    if (path.empty()) return;
    // A name without a suffix gets .xls.
    if (QFileInfo(qs(path)).suffix().isEmpty()) path += ".xls";
    rememberDialogFolder(w_.state(), "excel", path);

    xls::Workbook book;
    const int sheet = book.addSheet("统计");
    const auto& q = resultQuery_;
    // Title in row 0, the range, grouping and total in row 1, the headers in row 3 and the table
    // rows from row 4 on.
    book.setText(sheet, 0, 0, "超声检查工作量统计");
    book.setText(sheet, 1, 0,
                 "时间段：" + ss(q.from.toString(QStringLiteral("yyyy-MM-dd"))) + " 至 " + ss(q.to.toString(QStringLiteral("yyyy-MM-dd"))) +
                     "　分组：" + records::statsKeyInfo(q.by).caption + (q.then ? std::string("、") + records::statsKeyInfo(*q.then).caption : "") +
                     "　检查人次：" + std::to_string(result_.total));
    QTableWidget* t = ui_.table;
    for (int c = 0; c < t->columnCount(); ++c) {
        book.setText(sheet, 3, c, ss(t->horizontalHeaderItem(c)->text()));
        book.setColumnWidth(sheet, c, c == 0 ? 16 : 10);
    }
    // Rows and columns past the workbook's limits are left out.
    for (int r = 0; r < t->rowCount() && r + 4 < xls::kMaxRows; ++r)
        for (int c = 0; c < t->columnCount() && c < xls::kMaxColumns; ++c)
            if (const QTableWidgetItem* item = t->item(r, c)) book.setText(sheet, r + 4, c, ss(item->text()));
    // The chart inside the workbook, beside the table from its header row on.
    QImage chart = ui_.chart->grab().toImage();
    // A chart wider than 800 pixels is shrunk to 800, keeping its proportions.
    if (chart.width() > 800) chart = chart.scaledToWidth(800, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    chart.save(&buffer, "PNG");
    // The picture starts at row 3, one column past the table's last, so a blank column separates
    // them.
    book.setPicture(sheet, 3, t->columnCount() + 1, chart.width(), chart.height(), std::string(png.constData(), std::size_t(png.size())));
    std::string why;
    // On failure the reason is shown and the summary keeps its text.
    if (!writePrivateFileAtomically(path, book.fileBytes(), &why)) {
        MessageBox::inform("无法写入" + path + "：" + why, "提示", MsgIcon::Information);
        return;
    }
    ui_.summary->setText(QStringLiteral("已导出：") + qs(path));
}

void StatsWindow::paintPage(QPagedPaintDevice& device) {
    QPainter p(&device);
    const QRect page = p.viewport();
    // mm is device pixels per millimetre, from the device's logical DPI.
    const double mm = device.logicalDpiX() / 25.4;
    int y = page.top();
    // The printed report's face: the PDF's text reads back as the characters drawn.
    QFont title(reportFontFamily(), 16, QFont::Bold);
    p.setFont(title);
    const int titleHeight = p.fontMetrics().height();
    p.drawText(QRect(page.left(), y, page.width(), titleHeight), Qt::AlignHCenter, QStringLiteral("超声检查工作量统计"));
    y += titleHeight + int(3 * mm);
    QFont text(reportFontFamily(), 9);
    p.setFont(text);
    const int line = p.fontMetrics().height();
    const auto& q = resultQuery_;
    p.drawText(page.left(), y + p.fontMetrics().ascent(),
               QStringLiteral("时间段：%1 至 %2　分组：%3　检查人次：%4　阳性：%5（%6）")
                   .arg(q.from.toString(QStringLiteral("yyyy-MM-dd")), q.to.toString(QStringLiteral("yyyy-MM-dd")),
                        QString::fromUtf8(records::statsKeyInfo(q.by).caption) +
                            (q.then ? QStringLiteral("、") + QString::fromUtf8(records::statsKeyInfo(*q.then).caption) : QString()))
                   .arg(result_.total)
                   .arg(result_.totalPositive)
                   .arg(percent(result_.totalPositive, result_.total)));
    y += line + int(2 * mm);

    // The chart in the upper half, the table below it; rows that do not fit are summed up in a line.
    const int chartHeight = page.height() * 2 / 5;
    // The chart view is rendered into the page's width and two fifths of its height.
    ui_.chart->render(&p, QRectF(page.left(), y, page.width(), chartHeight));
    y += chartHeight + int(4 * mm);

    QTableWidget* t = ui_.table;
    // At most ten columns are printed. The first gets a quarter of the width and the others share
    // the rest: five columns on a 1000-wide page give 250, then 187 each.
    const int columns = std::min(t->columnCount(), 10);
    const int firstWidth = page.width() / 4;
    const int otherWidth = columns > 1 ? (page.width() - firstWidth) / (columns - 1) : 0;
    auto columnRect = [&](int c, int top) {
        const int x = c == 0 ? page.left() : page.left() + firstWidth + (c - 1) * otherWidth;
        // Each cell is inset one millimetre on each side.
        return QRect(x + int(mm), top, (c == 0 ? firstWidth : otherWidth) - int(2 * mm), line);
    };
    QFont bold = text;
    bold.setBold(true);
    p.setFont(bold);
    for (int c = 0; c < columns; ++c)
        p.drawText(columnRect(c, y), (c ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString());
    y += line;
    p.drawLine(page.left(), y, page.right(), y);
    p.setFont(text);
    // One line is held back for the closing note: room for 30 lines prints 29 rows.
    const int rowsFit = std::max(0, (page.bottom() - y) / line - 1);
    const int rows = t->rowCount();
    for (int r = 0; r < rows; ++r) {
        // The note counts the rows not printed: 40 rows with 29 fitting gives 其余11组.
        if (r >= rowsFit && rows > rowsFit) {
            p.drawText(columnRect(0, y), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("……其余%1组见导出的表格").arg(rows - r));
            break;
        }
        for (int c = 0; c < columns; ++c)
            if (const QTableWidgetItem* item = t->item(r, c))
                p.drawText(columnRect(c, y), (c ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(item->text(), Qt::ElideRight, columnRect(c, y).width()));
        y += line;
    }
}

void StatsWindow::printPage() {
    if (!result_.ok) {
        MessageBox::inform("请先统计，再打印。", "提示", MsgIcon::Information);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // With pdfOutput_ set, the page goes to that PDF file instead of a printer.
    if (!pdfOutput_.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfOutput_);
    } else {
        // The printer named in set.dll, or the system default when none is named. An unknown name
        // gives a null info, and the print is refused.
        const std::string name = keys::read(w_.state().settingsPath(), keys::kPrinter);
        const QPrinterInfo info = name.empty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(qs(name));
        if (info.isNull()) {
            MessageBox::inform("没有可用的打印机，无法打印。", "提示", MsgIcon::Information);
            return;
        }
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(QStringLiteral("超声检查工作量统计"));
    paintPage(printer);
    ui_.summary->setText(QStringLiteral("统计表和图表已送往打印机。"));
}

void setDepartmentStats(DepartmentStats source) { departmentStats() = std::move(source); }

// The QPointer turns null once the window is deleted, and only then is a new window made. Only a
// new window runs a query here; a reshown one keeps its result.
StatsWindow* showStatsWindow(MainWindow& w, RecordsUi* records, QPointer<StatsWindow>& open) {
    const bool fresh = !open;
    if (fresh) open = new StatsWindow(w, records);
    StatsWindow* win = open;
    win->show();
    win->raise();
    win->activateWindow();
    if (fresh) win->compute();
    return win;
}

namespace {

// The range of a year or month folder of the record tree, from the folders' labels ("2024年", "3月").
std::optional<std::pair<QDate, QDate>> folderRange(RecordTreeController& tree, int item) {
    // Items whose image value is below FolderClosed are not folders and give nullopt, as does a
    // missing item.
    if (item < 0 || tree.itemImage(item) < records::img::FolderClosed) return std::nullopt;
    const int parent = tree.parentItem(item);
    const QString label = qs(tree.itemLabel(item));
    // The label must end with the unit and the rest must parse as an integer, else 0.
    auto number = [](QString s, const QString& unit) {
        bool ok = false;
        const int n = s.endsWith(unit) ? s.chopped(unit.size()).toInt(&ok) : 0;
        return ok ? n : 0;
    };
    // A top-level folder is a year; a child folder is a month of its parent's year.
    if (parent < 0) {
        const int year = number(label, QStringLiteral("年"));
        if (year <= 0) return std::nullopt;
        return std::pair{QDate(year, 1, 1), QDate(year, 12, 31)};
    }
    const int year = number(qs(tree.itemLabel(parent)), QStringLiteral("年"));
    const int month = number(label, QStringLiteral("月"));
    if (year <= 0 || month < 1 || month > 12) return std::nullopt;
    const QDate first(year, month, 1);
    return std::pair{first, first.addMonths(1).addDays(-1)};
}

}  // namespace

void attachStats(MainWindow& w, RecordsUi& records, const OrganGroup& organs) {
    // The organ page's ticks and diseases go into the side table with each filed examination.
    QPointer<OrganGroup> group(const_cast<OrganGroup*>(&organs));
    // The source is called later. Once the organ group is gone, the QPointer turns null and the
    // list is empty.
    records::setExamDiseasesSource([group]() {
        std::vector<records::ExamDisease> out;
        if (!group) return out;
        const report::OrganBoxesModel& m = group->model();
        for (const auto& e : report::organEntries()) {
            // Each ticked organ gives one entry per selected disease, numbered from 1, or one
            // entry with an empty disease when none is selected.
            if (!m.ticked(e.index)) continue;
            bool any = false;
            for (int n = 1; n <= int(e.diseases.size()); ++n)
                if (m.selection().hasDisease(e.index, n)) {
                    out.push_back({std::string(e.caption), std::string(e.diseases[std::size_t(n - 1)])});
                    any = true;
                }
            if (!any) out.push_back({std::string(e.caption), {}});
        }
        return out;
    });

    // The 记录 page's button, below the record tree (which gives up the room for it), in line with
    // the page's other buttons.
    RecordsUi* recordsUi = &records;
    // One window, shared by the button and the menu; a closed one is opened again as it was left.
    auto open = std::make_shared<QPointer<StatsWindow>>();
    // The tree is shortened by kStatsButtonRoom and the 70 × 26 button is placed 4 pixels below
    // its new bottom edge. The button and the menu entry share one pointer, so both open the same
    // window.
    if (QWidget* view = records.tree().view(); view && view->parentWidget()) {
        view->setGeometry(view->x(), view->y(), view->width(), view->height() - kStatsButtonRoom);
        auto* button = named(new QPushButton(QStringLiteral("统计"), view->parentWidget()), "统计窗口按钮");
        button->setGeometry(view->x(), view->y() + view->height() + 4, 70, 26);
        button->show();
        QObject::connect(button, &QPushButton::clicked, &w, [&w, recordsUi, open] { showStatsWindow(w, recordsUi, *open); });
    }

    // The tree's menu on a year or month folder.
    RecordTreeController& tree = records.tree();
    QMenu* menu = tree.menu();
    QAction* action = menu->addAction(QStringLiteral("统计分析"));
    action->setObjectName(QStringLiteral("统计分析"));
    // The entry is shown only when the selected item is a year or month folder.
    QObject::connect(menu, &QMenu::aboutToShow, action, [&tree, action] { action->setVisible(folderRange(tree, tree.selectedItem()).has_value()); });
    QObject::connect(action, &QAction::triggered, &w, [&w, &tree, recordsUi, open] {
        const int item = tree.selectedItem();
        const auto range = folderRange(tree, item);
        if (!range) return;
        StatsWindow* win = showStatsWindow(w, recordsUi, *open);
        // A year folder is shown by month, a month folder by day.
        win->showRange(range->first, range->second, tree.parentItem(item) < 0 ? records::StatsKey::Month : records::StatsKey::Day);
    });
}

}  // namespace usws
