// The application's dynamic range mapping modes on a 24 Mpx working image:
// Fast ("wand-contrast"), Optimal ("3wand-contrast"), Quality ("3wand-shl")
// and Highlights Priority ("wand-highlights"), with their default
// parameters, through the transformation driver. Each iteration starts from
// the same scene.
#include <benchmark/benchmark.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "scene.h"

namespace {

void run_mode(benchmark::State& state, const std::string& name) {
    auto image = bench_scene::make_scene();
    const zel::_channel<float> B = image->get_channel_B();
    const zel::_channel<float> e = image->get_channel_e();
    const zel::_channel<float> f = image->get_channel_f();
    const float B0 = image->get_B0();
    zel::transformation::_transform_driver driver;
    zel::_task_controller_dummy controller;
    const zel::_config_params params;
    bool without_chroma = false;
    for (auto _ : state) {
        try {
            driver.run(name, image.get(), params, &controller);
        } catch (const zel::_nvserror_not_implemented&) {
            without_chroma = true;  // the library has no "chroma" yet: its stage is left out
        }
        state.PauseTiming();
        image->set_channels(B.width(), B.height(), B, e, f);
        image->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
        state.ResumeTiming();
    }
    if (without_chroma) state.SetLabel("without the chroma stage");
    // The process's peak resident memory: the mode's own when it runs alone
    // (bench/peers/wand_peer.sh runs each mode in its own process).
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * bench_scene::WIDTH * bench_scene::HEIGHT * 1e-6,
        benchmark::Counter::kIsRate);
}

void BM_wand_fast(benchmark::State& state) { run_mode(state, "wand-contrast"); }
void BM_wand_optimal(benchmark::State& state) { run_mode(state, "3wand-contrast"); }
void BM_wand_quality(benchmark::State& state) { run_mode(state, "3wand-shl"); }
void BM_wand_highlights(benchmark::State& state) { run_mode(state, "wand-highlights"); }

BENCHMARK(BM_wand_fast)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_wand_optimal)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_wand_quality)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_wand_highlights)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
