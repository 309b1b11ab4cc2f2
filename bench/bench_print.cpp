// Report printing: wrapping, laying out and rendering one page into a PDF.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "output/ReportPrinter.h"
#include "output/WrapReportText.h"

namespace {

using namespace usws;

std::string findingsText() {
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += "肝脏形态大小正常，包膜光整，实质回声均匀，肝内管道结构清晰，门静脉内径约1.1cm，CDFI：血流通畅。\r\n";
    return s;
}

ReportContent content() {
    ReportContent c;
    c.title = "澄影医院超声影像报告单";
    c.name = "张三";
    c.sex = "男";
    c.age = "35岁";
    c.addressCaption = "住院号";
    c.address = "A12345";
    c.department = "内科";
    c.findings = findingsText();
    c.impression = "1.肝胆胰脾未见明显异常";
    c.remark = "本报告仅供临床参考";
    c.date = QDate(2024, 3, 5);
    c.referringDoctor = "李医生";
    c.examiningDoctor = "王医生";
    c.picture = QImage(918, 358, QImage::Format_RGB32);
    c.picture.fill(Qt::gray);
    c.logo = QImage(128, 128, QImage::Format_RGB32);
    c.logo.fill(Qt::blue);
    return c;
}

void BM_wrapFindings(benchmark::State& state) {
    const std::string text = findingsText();
    for (auto _ : state) benchmark::DoNotOptimize(wrapReportText(text, kFindingsWrapWidth));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_wrapFindings);

void BM_layoutReport(benchmark::State& state) {
    const ReportContent c = content();
    for (auto _ : state) benchmark::DoNotOptimize(layoutReport(c, ReportVariant::DiagnosisReport));
}
BENCHMARK(BM_layoutReport);

// From the press to a finished PDF file: what a physician waits for behind the worker thread.
void BM_writeReportPdf(benchmark::State& state) {
    QTemporaryDir dir;
    const ReportContent c = content();
    const std::string path = (dir.path() + "/r.pdf").toStdString();
    for (auto _ : state) benchmark::DoNotOptimize(writeReportPdf(path, c, ReportVariant::DiagnosisReport));
}
BENCHMARK(BM_writeReportPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
