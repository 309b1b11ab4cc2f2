// Start-up to window shown: a fresh program folder each run (default template written, set.dll
// read, window built, settings applied, window shown and painted once); the program builds the
// work pages and attaches the controllers after that first paint, which ready_ms counts as well. Beside it, its floor: a bare tabbed Qt window with the same six Chinese tab
// labels, a Chinese label on each page and the same size, shown and painted once.
// BM_StartBesideFloor alternates the two and gives both medians and their ratio, for the wall time
// and for the CPU time (user + system of the process): on a busy machine the wall time mostly
// measures the wait for a core, the CPU time what the start itself costs.
// Run headless: QT_QPA_PLATFORM=offscreen ./build/bench/bench_startup
// or on a display: xvfb-run -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb ./build/bench/bench_startup
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ExamWorkstation.h"
#include "ui/MainWindow.h"

namespace {

struct Spent {
    double wallMs = 0, cpuMs = 0;
};

double cpuNowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds since it was made.
class Stopwatch {
public:
    Stopwatch() : cpu0_(cpuNowMs()) { wall_.start(); }
    Spent spent() const { return {double(wall_.nsecsElapsed()) / 1e6, cpuNowMs() - cpu0_}; }

private:
    QElapsedTimer wall_;
    double cpu0_;
};

// The floor once: a bare tabbed window built, shown and painted; milliseconds, closing excluded.
Spent floorOnce() {
    Stopwatch t;
    QTabWidget w;
    w.setWindowTitle(QStringLiteral("澄影超声工作站"));
    for (const char* tab : {"登录", "诊断", "记录", "设置", "知识", "帮助"})
        w.addTab(new QLabel(QStringLiteral("超声图文报告工作站：") + QString::fromUtf8(tab)), QString::fromUtf8(tab));
    w.setFixedSize(994, 687);  // the workstation window's size
    w.show();
    w.repaint();
    QApplication::processEvents();
    return t.spent();
}

// The workstation's start once, in a fresh program folder (made and removed untimed).
struct StartSpent {
    Spent painted;  // to the window shown and painted once
    Spent ready;    // to every page built and every controller attached
};
StartSpent startOnce() {
    QTemporaryDir dir;
    for (const char* d : {"run", "desktop", "tmp"}) QDir().mkpath(dir.path() + "/" + d);
    usws::StartOptions o;
    o.programPath = (dir.path() + "/run/usws").toStdString();
    o.runDirectory = (dir.path() + "/run").toStdString();
    o.desktopDirectory = (dir.path() + "/desktop").toStdString();
    o.tempDirectory = (dir.path() + "/tmp").toStdString();
    o.registerHotkey = false;
    Stopwatch t;
    usws::ExamWorkstation ws(o);
    Spent painted;
    QObject::connect(&ws, &usws::ExamWorkstation::firstPainted, [&] { painted = t.spent(); });
    ws.start();
    ws.window()->repaint();
    // The program goes on to the work pages and the controllers after the first paint.
    while (!ws.startFinished()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    return {painted, t.spent()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

static void BM_Floor_BareTabbedWindow(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(floorOnce().wallMs / 1e3);
}
BENCHMARK(BM_Floor_BareTabbedWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

static void BM_StartToWindowShown(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(startOnce().painted.wallMs / 1e3);
}
BENCHMARK(BM_StartToWindowShown)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

// The two alternating, one of each per iteration, so that a busy machine weighs on both alike:
// the medians and their ratio as counters (milliseconds).
static void BM_StartBesideFloor(benchmark::State& state) {
    std::vector<double> floor, start, floorCpu, startCpu, ready, readyCpu;
    for (auto _ : state) {
        const Spent f = floorOnce();
        const StartSpent s = startOnce();
        floor.push_back(f.wallMs);
        start.push_back(s.painted.wallMs);
        floorCpu.push_back(f.cpuMs);
        startCpu.push_back(s.painted.cpuMs);
        ready.push_back(s.ready.wallMs);
        readyCpu.push_back(s.ready.cpuMs);
        state.SetIterationTime((f.wallMs + s.painted.wallMs) / 1e3);
    }
    state.counters["ready_ms"] = median(ready);
    state.counters["ready_cpu_ms"] = median(readyCpu);
    state.counters["floor_ms"] = median(floor);
    state.counters["start_ms"] = median(start);
    state.counters["ratio"] = median(start) / std::max(1e-9, median(floor));
    state.counters["floor_cpu_ms"] = median(floorCpu);
    state.counters["start_cpu_ms"] = median(startCpu);
    state.counters["cpu_ratio"] = median(startCpu) / std::max(1e-9, median(floorCpu));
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
