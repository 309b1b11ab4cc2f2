// The help file on opening page 4 or 5: the check of the file in the program's folder (digest of the
// right file) and showing a page with its style sheet and pictures read out of the .chm.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "ui/help/HelpBrowser.h"
#include "ui/help/HelpFile.h"
#include "ui/help/HelpHeldCopy.h"

using namespace usws::help;

static void BM_EnsureRightFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string run = dir.path().toStdString();
    HelpFile::ensure(run);
    for (auto _ : state) benchmark::DoNotOptimize(HelpFile::ensure(run));
}
BENCHMARK(BM_EnsureRightFile)->Unit(benchmark::kMicrosecond);

static void BM_ShowReferencePage(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string run = dir.path().toStdString();
    HelpFile::ensure(run);
    HelpBrowser browser;
    browser.setExpectedDigest(QString::fromLatin1(heldDigest().data(), 32));
    const QString path = QString::fromStdString(helpFilePath(run));
    bool flip = false;
    for (auto _ : state) {
        // Alternate pages so every round parses and lays out a page anew.
        benchmark::DoNotOptimize(browser.showPage(path, flip ? QStringLiteral("/参考值.htm") : QStringLiteral("/帮助首页.htm")));
        flip = !flip;
    }
}
BENCHMARK(BM_ShowReferencePage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
