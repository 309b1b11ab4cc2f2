// 快速描述 / 快速结论 with every organ box ticked and every disease of every box marked.
// Target: at most 1 ms per press on this machine.
#include <benchmark/benchmark.h>

#include "report/Generators.h"

using namespace usws::report;

namespace {

struct FullPage {
    TickedBoxes ticked{};
    OrganSelection sel;
    FullPage(bool abdominalOnly) {
        for (const OrganEntry& e : organEntries()) {
            const int i = e.index;
            const bool abdominal = i <= 10 || i == organ::Intestine || i == organ::SeminalVesicles ||
                                   i == organ::RightTestis || i == organ::LeftTestis;
            if (abdominalOnly && !abdominal) continue;
            ticked[i] = true;
            for (int n = 1; n <= int(e.diseases.size()); ++n) sel.addDisease(i, n);
        }
    }
};

void BM_QuickConclusion(benchmark::State& state) {
    const FullPage page(state.range(0) != 0);
    BuilderRegistry::instance();  // registration happens once per process, not per press
    for (auto _ : state) benchmark::DoNotOptimize(composeConclusion(page.ticked, page.sel, ""));
}

void BM_QuickDescription(benchmark::State& state) {
    const FullPage page(state.range(0) != 0);
    const bool colour = state.range(1) != 0;
    BuilderRegistry::instance();
    for (auto _ : state) benchmark::DoNotOptimize(composeDescription(page.ticked, page.sel, colour, ""));
}

}  // namespace

// Arg 0: 1 = only the abdominal, urinary and male boxes, 0 = all 34 boxes.
BENCHMARK(BM_QuickConclusion)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// Args: (abdominal only, colour report)
BENCHMARK(BM_QuickDescription)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
