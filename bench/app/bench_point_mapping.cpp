// The colour-tuning dialog's influence view: rendered on every drag, so one
// 401 x 401 view with three sources should fit in a 60 Hz frame (16 ms).
#include <benchmark/benchmark.h>

#include <zel/image/internal_image.h>

#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"
#include "helpers/image/point_mapping.h"

namespace {

zel::ccol::_point_mapping three_sources() {
    zel::ccol::_point_mapping mapping;
    mapping.add_point({0.5f, 0.3f});
    mapping.add_point({0.4f, 2.3f});
    mapping.add_point({0.6f, -1.9f});
    return mapping;
}

// The model's working image alone.
void BM_RenderInfluence401(benchmark::State& state) {
    _zelinstance::get_instance();
    const auto mapping = three_sources();
    for (auto _ : state) {
        auto view = mapping.render_influence(1, 401, 1.0f);
        benchmark::DoNotOptimize(view.get());
    }
}
BENCHMARK(BM_RenderInfluence401)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the dialog shows: the model's image through the display converter.
void BM_RenderTuningInfluence401(benchmark::State& state) {
    _zelinstance::get_instance();
    const auto mapping = three_sources();
    _image_converter converter;
    for (auto _ : state) {
        auto view = converter.render_tuning_influence(mapping, 1, nullptr, 1.0f, 401);
        benchmark::DoNotOptimize(view.get());
    }
}
BENCHMARK(BM_RenderTuningInfluence401)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
