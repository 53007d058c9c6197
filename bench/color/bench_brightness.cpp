// Linear brightness to lin-log (B -> b) over a 24-megapixel plane on one
// thread, the step every new working image's B plane passes: the array form
// (eight values at a time where the processor allows) beside the per-value
// mapping.
#include <benchmark/benchmark.h>

#include <zel/color/brightness.h>
#include <zel/utils/cpu_features.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int k_brightness_values = 24 * 1000 * 1000;

const std::vector<float>& linear() {
    static const std::vector<float> values = [] {
        std::vector<float> v(k_brightness_values);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> exponent(-6.0f, 6.0f);
        for (float& x : v) x = std::exp2(exponent(rng));
        return v;
    }();
    return values;
}

void BM_B2b_Range(benchmark::State& state) {
    zel::utils::detect_cpu_features();
    const zel::color::_B2b_mapping mapping(0.08852325f);
    std::vector<float> out(k_brightness_values);
    for (auto _ : state) {
        mapping.map_range(linear().data(), out.data(), k_brightness_values);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_B2b_PerValue(benchmark::State& state) {
    const zel::color::_B2b_mapping mapping(0.08852325f);
    std::vector<float> out(k_brightness_values);
    for (auto _ : state) {
        const float* in = linear().data();
        for (int i = 0; i < k_brightness_values; ++i) out[std::size_t(i)] = mapping.map(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_B2b_Range)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_B2b_PerValue)->Unit(benchmark::kMillisecond);
