#include <benchmark/benchmark.h>
#include <zel/utils/mformat.h>

// Message formatting sits on every log line and error location.
static void BM_MformatTwoArgs(benchmark::State& state) {
    for (auto _ : state) {
        auto s = (zel::utils::mformat("{0}: {1} done") % "brightness" % 42).str();
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_MformatTwoArgs);
