// Start-up to window shown: a fresh program folder each run (default template written, set.dll
// read, scratch table created, window built, settings applied, controllers attached, window shown
// and painted once). Run headless: QT_QPA_PLATFORM=offscreen ./build/bench/bench_startup
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/ExamWorkstation.h"
#include "ui/MainWindow.h"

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
