// Cost of the gynaecology and pregnancy builders: each builder with its whole list marked, and
// 快速结论 / 快速描述 with every box ticked and every list fully marked (target: 1 ms each).
#include <benchmark/benchmark.h>

#include <string>

#include "report/Generators.h"

namespace {

using namespace usws::report;

std::string wholeList(int organ) {
    std::string s;
    const OrganEntry* e = organEntry(organ);
    for (std::size_t n = 1; e && n <= e->diseases.size(); ++n) s += marker(int(n));
    return s;
}

void BM_GynFindingsBuilder(benchmark::State& state) {
    const int organ = int(state.range(0));
    const std::string sel = wholeList(organ);
    const FindingsBuilder& b = *BuilderRegistry::instance().findings(organ);
    for (auto _ : state) benchmark::DoNotOptimize(b({sel, {}, true}));
    state.SetLabel(std::string(organEntry(organ)->caption));
}
BENCHMARK(BM_GynFindingsBuilder)->Arg(organ::Uterus)->Arg(organ::RightAdnexa)->Arg(organ::VeryEarlyPregnancy)
    ->Arg(organ::EarlyPregnancy)->Arg(organ::EarlyMidPregnancy)->Arg(organ::MidLatePregnancy);

void BM_GynImpressionBuilder(benchmark::State& state) {
    const int organ = int(state.range(0));
    const std::string sel = wholeList(organ);
    const ImpressionBuilder& b = *BuilderRegistry::instance().impression(organ);
    for (auto _ : state) benchmark::DoNotOptimize(b({sel, {}}));
    state.SetLabel(std::string(organEntry(organ)->caption));
}
BENCHMARK(BM_GynImpressionBuilder)->Arg(organ::Uterus)->Arg(organ::RightAdnexa)->Arg(organ::VeryEarlyPregnancy)
    ->Arg(organ::EarlyPregnancy)->Arg(organ::EarlyMidPregnancy)->Arg(organ::MidLatePregnancy);

struct AllTicked {
    TickedBoxes ticked{};
    OrganSelection sel;
    AllTicked() {
        for (const OrganEntry& e : organEntries()) {
            ticked[e.index] = true;
            sel.setSelection(e.index, wholeList(e.index));
        }
        sel.setSelection(organ::Uterus, wholeList(organ::Uterus).substr(0, 22));  // keep the adnexa
    }
};

void BM_ComposeDescriptionEveryBox(benchmark::State& state) {
    const AllTicked all;
    for (auto _ : state) benchmark::DoNotOptimize(composeDescription(all.ticked, all.sel, true, {}));
}
BENCHMARK(BM_ComposeDescriptionEveryBox)->Unit(benchmark::kMicrosecond);

void BM_ComposeConclusionEveryBox(benchmark::State& state) {
    const AllTicked all;
    for (auto _ : state) benchmark::DoNotOptimize(composeConclusion(all.ticked, all.sel, {}));
}
BENCHMARK(BM_ComposeConclusionEveryBox)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
