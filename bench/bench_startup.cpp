// Start-up to window shown: a fresh program folder each run (default template written, set.dll
// read, scratch table created, window built, settings applied, controllers attached, window shown
// and painted once). Beside it, its floor: a bare tabbed Qt window with the same six Chinese tab
// labels, a Chinese label on each page and the same size, shown and painted once.
// BM_StartBesideFloor alternates the two and gives both medians and their ratio.
// Run headless: QT_QPA_PLATFORM=offscreen ./build/bench/bench_startup
// or on a display: xvfb-run -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb ./build/bench/bench_startup
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ExamWorkstation.h"
#include "ui/MainWindow.h"

namespace {

// The floor once: a bare tabbed window built, shown and painted; milliseconds, closing excluded.
double floorOnce() {
    QElapsedTimer t;
    t.start();
    QTabWidget w;
    w.setWindowTitle(QStringLiteral("澄影超声工作站"));
    for (const char* tab : {"登录", "诊断", "记录", "设置", "知识", "帮助"})
        w.addTab(new QLabel(QStringLiteral("超声图文报告工作站：") + QString::fromUtf8(tab)), QString::fromUtf8(tab));
    w.setFixedSize(994, 687);  // the workstation window's size
    w.show();
    w.repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// The workstation's start once, in a fresh program folder (made and removed untimed).
double startOnce() {
    QTemporaryDir dir;
    for (const char* d : {"run", "desktop", "tmp"}) QDir().mkpath(dir.path() + "/" + d);
    usws::StartOptions o;
    o.programPath = (dir.path() + "/run/usws").toStdString();
    o.runDirectory = (dir.path() + "/run").toStdString();
    o.desktopDirectory = (dir.path() + "/desktop").toStdString();
    o.tempDirectory = (dir.path() + "/tmp").toStdString();
    o.registerHotkey = false;
    QElapsedTimer t;
    t.start();
    usws::ExamWorkstation ws(o);
    ws.start();
    ws.window()->repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

static void BM_Floor_BareTabbedWindow(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(floorOnce() / 1e3);
}
BENCHMARK(BM_Floor_BareTabbedWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

static void BM_StartToWindowShown(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(startOnce() / 1e3);
}
BENCHMARK(BM_StartToWindowShown)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

// The two alternating, one of each per iteration, so that a busy machine weighs on both alike:
// the medians and their ratio as counters (milliseconds).
static void BM_StartBesideFloor(benchmark::State& state) {
    std::vector<double> floor, start;
    for (auto _ : state) {
        floor.push_back(floorOnce());
        start.push_back(startOnce());
        state.SetIterationTime((floor.back() + start.back()) / 1e3);
    }
    state.counters["floor_ms"] = median(floor);
    state.counters["start_ms"] = median(start);
    state.counters["ratio"] = median(start) / std::max(1e-9, median(floor));
}
BENCHMARK(BM_StartBesideFloor)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    std::printf("QApplication construction: %.1f ms\n", t.nsecsElapsed() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
