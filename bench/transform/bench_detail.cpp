// Local contrast and shadow/highlight on a 24 Mpx working image, through the
// transformation driver with the settings the application's dialogs use:
// radius 2.5 % of the short side (100 px), the quality steps of the halo
// reduction (maskthreshold / gridradius 0.1 / 10 and 1 / 5).
#include <benchmark/benchmark.h>
#include <zel/config_params.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include <string>

#include "scene.h"

namespace {

// The counter holds total megapixels, and kIsRate divides it by the measured time. For example, 10
// iterations of a 24 Mpx scene in 5 s report 48 Mpx/s.
void detail_set_pixels_per_second(benchmark::State& state, int width, int height) {
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * width * height * 1e-6,
                           benchmark::Counter::kIsRate);
}

// Runs one transformation by name, restoring the B plane between runs so that
// every iteration sees the same scene.
void run_by_name(benchmark::State& state, const std::string& name,
                 const zel::_config_params& params) {
    // The B plane is copied once, before the first run. The later copy back restores only B, so
    // iterations start from the same scene only while a transformation changes no other plane.
    auto image = bench_scene::make_scene();
    const zel::_channel<float> original = image->get_channel_B();
    zel::transformation::_transform_driver driver;
    zel::_task_controller_dummy controller;
    for (auto _ : state) {
        driver.run(name, image.get(), params, &controller);
        // Pausing keeps the restore copy out of the measured time, and out of the Mpx/s rate as
        // well.
        state.PauseTiming();
        // The copy writes original.size() values, which assumes the plane kept its size after the
        // transformation.
        std::copy_n(original.data(), original.size(), image->get_channel_B().data());
        state.ResumeTiming();
    }
    detail_set_pixels_per_second(state, bench_scene::WIDTH, bench_scene::HEIGHT);
}

// range(0): the quality step (3: 0.1 / 10, 1: 1 / 5).
void BM_3local_contrast(benchmark::State& state) {
    // Any argument other than 3 selects the coarse step (1 / 5). The registration below runs both
    // steps, 3 and then 1.
    const bool fine = state.range(0) == 3;
    zel::_config_params params;
    params.set_float("3local-contrast.gamma", 1.5f);
    params.set_float("3local-contrast.radius", 100.0f);
    params.set_float("3local-contrast.maskthreshold", fine ? 0.1f : 1.0f);
    params.set_float("3local-contrast.gridradius", fine ? 10.0f : 5.0f);
    run_by_name(state, "3local-contrast", params);
}
BENCHMARK(BM_3local_contrast)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_local_contrast(benchmark::State& state) {
    zel::_config_params params;
    params.set_float("local-contrast.gamma", 1.5f);
    params.set_float("local-contrast.radius", 100.0f);
    run_by_name(state, "local-contrast", params);
}
BENCHMARK(BM_local_contrast)->Unit(benchmark::kMillisecond)->UseRealTime();

// Midtone 2 EV below the display white (Binvariant 1.416372 / 4).
void BM_3shadow_highlight(benchmark::State& state) {
    const bool fine = state.range(0) == 3;
    zel::_config_params params;
    params.set_float("3shadow-highlight.shadow", 0.7f);
    params.set_float("3shadow-highlight.highlight", 0.8f);
    params.set_float("3shadow-highlight.radius", 100.0f);
    params.set_float("3shadow-highlight.Binvariant", 0.354093f);
    params.set_float("3shadow-highlight.maskthreshold", fine ? 0.1f : 1.0f);
    params.set_float("3shadow-highlight.gridradius", fine ? 10.0f : 5.0f);
    run_by_name(state, "3shadow-highlight", params);
}
BENCHMARK(BM_3shadow_highlight)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// These are the same shadow, highlight, radius and Binvariant as the three-plane variant, minus
// the halo-reduction parameters, so the two can be compared directly.
void BM_shadow_highlight(benchmark::State& state) {
    zel::_config_params params;
    params.set_float("shadow-highlight.shadow", 0.7f);
    params.set_float("shadow-highlight.highlight", 0.8f);
    params.set_float("shadow-highlight.radius", 100.0f);
    params.set_float("shadow-highlight.Binvariant", 0.354093f);
    run_by_name(state, "shadow-highlight", params);
}
BENCHMARK(BM_shadow_highlight)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The bilateral noise filters at radius 1, 3 and 5 (sigma 8, the default).
void BM_nr_brightness(benchmark::State& state) {
    zel::_config_params params;
    // The radius comes from the benchmark argument, giving one run each for 1, 3 and 5.
    params.set_float("nr-brightness.radius", static_cast<float>(state.range(0)));
    params.set_float("nr-brightness.sigma", 8.0f);
    run_by_name(state, "nr-brightness", params);
}
// Iterations(1) times a single pass per radius instead of letting the harness choose the
// repetitions. Larger radii cost more per pass.
BENCHMARK(BM_nr_brightness)
    ->Arg(1)
    ->Arg(3)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// This is the chromatic counterpart, with the same radii and sigma and the same single pass per
// radius.
void BM_nr_chromatic(benchmark::State& state) {
    zel::_config_params params;
    params.set_float("nr-chromatic.radius", static_cast<float>(state.range(0)));
    params.set_float("nr-chromatic.sigma", 8.0f);
    run_by_name(state, "nr-chromatic", params);
}
BENCHMARK(BM_nr_chromatic)
    ->Arg(1)
    ->Arg(3)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
