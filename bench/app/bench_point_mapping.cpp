// The colour-tuning dialog's influence view: rendered on every drag, so one
// 401 x 401 view with three sources should fit in a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <zel/library.h>

#include "helpers/image/point_mapping.h"

namespace {

void BM_RenderInfluence401(benchmark::State& state) {
    zel::initialize();
    zel::ccol::_point_mapping mapping;
    mapping.add_point({0.5f, 0.3f});
    mapping.add_point({0.4f, 2.3f});
    mapping.add_point({0.6f, -1.9f});
    for (auto _ : state) {
        auto view = mapping.render_influence(1, 401, 1.0f);
        benchmark::DoNotOptimize(view.get());
    }
}
BENCHMARK(BM_RenderInfluence401)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
