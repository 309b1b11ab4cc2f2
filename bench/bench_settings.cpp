// Reading settings files full of junk: decoding GB18030 is linear in the file's size (the time per
// byte stays flat from 64 KB to 1 MB), and a read of an unchanged set.dll does not decode it again.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fstream>
#include <random>

#include "common/Text.h"
#include "settings/IniFile.h"

namespace {

std::string junk(std::size_t n) {
    std::mt19937 rng(9);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

void BM_DecodeRandomBytes(benchmark::State& state) {
    const std::string bytes = junk(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(usws::fromGb18030(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeRandomBytes)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

// One key of a 1 MB junk set.dll, as the window reads its settings one by one.
void BM_ReadKeyOfUnchangedJunkFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/set.dll";
    std::string bytes = "[set]\r\nztdx=12\r\n" + junk(1 << 20);
    std::ofstream(file, std::ios::binary) << bytes;
    for (auto _ : state) benchmark::DoNotOptimize(usws::ini::readValue(file, "set", "ztdx"));
}
BENCHMARK(BM_ReadKeyOfUnchangedJunkFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
