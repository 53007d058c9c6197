// The channel averages on a 24 Mpx (6000 x 4000) brightness plane. Every
// benchmark reports pixels per second (items_per_second, and the counter
// "pixels/s"). The last argument chooses the path: 1 vector (SSE), 0 scalar.
//
// The edge-aware average at full resolution costs (2n+1)^2 range lookups per
// pixel (n = 216 at radius 100), so at radii 20 and 100 it runs on a band of
// the plane (6000 x 256 and 6000 x 64 rows); its rate there is per pixel of
// the band.
#include <benchmark/benchmark.h>
#include <zel/channel.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <cmath>
#include <cstdint>

namespace {

using channel = zel::_channel<float>;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like lin-log brightness plane: smooth shading, hard edges and fine
// detail well below the fast average's tolerance of 0.1.
channel make_plane(int width, int height) {
    channel c(width, height);
    std::uint32_t seed = 12345u;
    for (int y = 0; y < height; ++y) {
        float* row = c[y];
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) * (1.f / 16777216.f) - 0.5f;
            float b = 1.f + 0.6f * std::sin(x * 0.0021f) * std::cos(y * 0.0017f) +
                      0.25f * std::sin(x * 0.031f + y * 0.023f);
            if ((x / 700 + y / 500) % 3 == 0) b += 1.2f;
            row[x] = b + 0.03f * noise;
        }
    }
    return c;
}

const channel& plane(int height) {
    static const channel full = make_plane(kWidth, kHeight);
    static const channel band256 = make_plane(kWidth, 256);
    static const channel band64 = make_plane(kWidth, 64);
    return height == 256 ? band256 : height == 64 ? band64 : full;
}

// Chooses the vector or the scalar path for one benchmark run.
class Path {
public:
    explicit Path(std::int64_t vector) : previous_(zel::utils::scalar_forced()) {
        zel::utils::detect_cpu_features();
        zel::utils::force_scalar(vector == 0);
    }
    ~Path() { zel::utils::force_scalar(previous_); }

private:
    bool previous_;
};

void report(benchmark::State& state, const channel& src) {
    const auto pixels = static_cast<double>(src.size());
    state.SetItemsProcessed(state.iterations() * src.size());
    state.counters["pixels/s"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpx"] = pixels / 1e6;
}

// Arguments: radius x 10, path.
void BM_GaussAverage(benchmark::State& state) {
    const Path path(state.range(1));
    const float radius = static_cast<float>(state.range(0)) / 10.f;
    const channel& src = plane(kHeight);
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    for (auto _ : state) {
        out.gauss_average(src, ctrl, radius);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, src);
}
// 0.5, 5, 20, 100; 10 is the radius of the reference-brightness choice on load.
BENCHMARK(BM_GaussAverage)
    ->ArgsProduct({{5, 50, 100, 200, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GaussAverageMasked(benchmark::State& state) {
    const Path path(1);
    const float radius = static_cast<float>(state.range(0)) / 10.f;
    const channel& src = plane(kHeight);
    channel mask(kWidth, kHeight);
    for (std::int64_t i = 0; i < mask.size(); ++i)
        mask.data()[i] = static_cast<float>(i % 3) * 0.5f;
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    for (auto _ : state) {
        out.gauss_average(src, ctrl, radius, &mask);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, src);
}
BENCHMARK(BM_GaussAverageMasked)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: radius x 10, rows of the plane, path. Threshold 3 as the tone
// transformations use.
void BM_AdvancedAverage(benchmark::State& state) {
    const Path path(state.range(2));
    const float radius = static_cast<float>(state.range(0)) / 10.f;
    const channel& src = plane(static_cast<int>(state.range(1)));
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    for (auto _ : state) {
        out.advanced_average(src, ctrl, radius, 3.f);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, src);
}
BENCHMARK(BM_AdvancedAverage)
    ->Args({5, kHeight, 1})
    ->Args({5, kHeight, 0})
    ->Args({50, kHeight, 1})
    ->Args({50, kHeight, 0})
    ->Args({200, 256, 1})
    ->Args({1000, 64, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: radius x 10, path. Threshold 3, tolerance 0.1 and downsampling
// threshold 10, the values of the tone transformations. Radii: 0.5, 5, 20
// and 100, plus those of the tone transformations on a 6000 x 4000 image:
// 0.4 (the final local-contrast passes), 40 (the mask radius, 1 % of the
// shorter side), 50 (the highlights compression), 100 (the shadow/highlight
// local contrast, 2.5 % of the shorter side).
void BM_FastAdvancedAverage(benchmark::State& state) {
    const Path path(state.range(1));
    const float radius = static_cast<float>(state.range(0)) / 10.f;
    const channel& src = plane(kHeight);
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    for (auto _ : state) {
        out.fast_advanced_average(src, ctrl, radius, 3.f, 0.1f, 10.f);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, src);
}
BENCHMARK(BM_FastAdvancedAverage)
    ->ArgsProduct({{4, 5, 50, 200, 400, 500, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The local-contrast default (radius 0.5, sigma 1.07) with a mask.
void BM_FastAdvancedAverageMasked(benchmark::State& state) {
    const Path path(1);
    const channel& src = plane(kHeight);
    channel mask(kWidth, kHeight);
    for (std::int64_t i = 0; i < mask.size(); ++i)
        mask.data()[i] = static_cast<float>(i % 3) * 0.5f;
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    for (auto _ : state) {
        out.fast_advanced_average(src, ctrl, 0.5f, 1.07f, 0.1f, 10.f, &mask);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, src);
}
BENCHMARK(BM_FastAdvancedAverageMasked)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
