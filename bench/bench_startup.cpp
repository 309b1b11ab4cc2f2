// Start-up to window shown: a fresh program folder each run (default template written, set.dll
// read, scratch table created, window built, settings applied, controllers attached, window shown
// and painted once). Beside it, its floor: a bare tabbed Qt window with the same six Chinese tab
// labels, a Chinese label on each page and the same size, shown and painted once.
// Run headless: QT_QPA_PLATFORM=offscreen ./build/bench/bench_startup
// or on a display: xvfb-run -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb ./build/bench/bench_startup
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/ExamWorkstation.h"
#include "ui/MainWindow.h"

static void BM_Floor_BareTabbedWindow(benchmark::State& state) {
    for (auto _ : state) {
        {
            QTabWidget w;
            w.setWindowTitle(QStringLiteral("澄影超声工作站"));
            for (const char* tab : {"登录", "诊断", "记录", "设置", "知识", "帮助"})
                w.addTab(new QLabel(QStringLiteral("超声图文报告工作站：") + QString::fromUtf8(tab)), QString::fromUtf8(tab));
            w.setFixedSize(994, 687);  // the workstation window's size
            w.show();
            w.repaint();
            QApplication::processEvents();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Floor_BareTabbedWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_StartToWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        for (const char* d : {"run", "desktop", "tmp"}) QDir().mkpath(dir.path() + "/" + d);
        usws::StartOptions o;
        o.programPath = (dir.path() + "/run/usws").toStdString();
        o.runDirectory = (dir.path() + "/run").toStdString();
        o.desktopDirectory = (dir.path() + "/desktop").toStdString();
        o.tempDirectory = (dir.path() + "/tmp").toStdString();
        o.registerHotkey = false;
        state.ResumeTiming();
        {
            usws::ExamWorkstation ws(o);
            ws.start();
            ws.window()->repaint();
            QApplication::processEvents();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToWindowShown)->Unit(benchmark::kMillisecond)->Iterations(10);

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
