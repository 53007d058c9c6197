// Parking a 512 MB buffer in a temporary file and bringing it back. Only one
// buffer exists at a time (about 512 MB of memory plus the file on disk).
#include <benchmark/benchmark.h>

#include <cstdint>

#include <zel/utils/autobuf.h>

namespace {

void BM_ParkRestore512MB(benchmark::State& state) {
    const std::int64_t count = (std::int64_t(512) << 20) / sizeof(float);
    zel::utils::_autobuf<float> buf(count);
    for (std::int64_t i = 0; i < count; ++i)
        buf[i] = static_cast<float>(i & 0xffff);
    for (auto _ : state) {
        buf.unload();
        buf.load();
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * count * std::int64_t(sizeof(float)));
}
BENCHMARK(BM_ParkRestore512MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
