// Tone kernels on a 24 Mpx working image (6000 x 4000).
#include <benchmark/benchmark.h>
#include <zel/color/ccs_converter.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/bleaching.h>
#include <zel/transformation/tone.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transformations.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int TONE_WIDTH = 6000;
constexpr int TONE_HEIGHT = 4000;

// call_once lets every benchmark call make_scene while registration happens only once per process.
void tone_set_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        zel::color::register_converters();
        zel::utils::locus::init();
        zel::transformation::register_transformations();
    });
}

// A smooth scene: lin-log brightness from 0 to about 6, mild colours.
std::unique_ptr<zel::image::_internal_image> make_scene() {
    // Set-up must come before the image is built and before any kernel or driver runs.
    tone_set_up();
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(TONE_WIDTH, TONE_HEIGHT, 0.18f));
    for (int row = 0; row < TONE_HEIGHT; ++row) {
        float* b = image->get_channel_B()[row];
        float* e = image->get_channel_e()[row];
        float* f = image->get_channel_f()[row];
        for (int col = 0; col < TONE_WIDTH; ++col) {
            b[col] = 3.0f + 3.0f * std::sin(0.001f * col) * std::cos(0.0013f * row);
            e[col] = 0.2f * std::sin(0.002f * (col + row));
            f[col] = 0.2f * std::cos(0.003f * col);
        }
    }
    return image;
}

// Each row ramps the weight from 0 to 1 every 100 columns. At col 0 the weight is 0, at col 99 it
// is 1, and at col 250 it is 50/99, about 0.505. Masked kernels therefore meet every weight in the
// range, not one constant value.
zel::_channel<float> make_mask() {
    zel::_channel<float> mask(TONE_WIDTH, TONE_HEIGHT);
    for (int row = 0; row < TONE_HEIGHT; ++row)
        for (int col = 0; col < TONE_WIDTH; ++col) mask[row][col] = (col % 100) / 99.0f;
    return mask;
}

// Rate counter: iterations times 24 Mpx, divided by the measured time. For example, 5 iterations
// in 1 s report 120 M pixels/s.
void tone_set_pixels_per_second(benchmark::State& state) {
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * TONE_WIDTH * TONE_HEIGHT, benchmark::Counter::kIsRate);
}

void BM_brightness(benchmark::State& state) {
    // The scene is built once, before the loop, and the same image is passed to the kernel in
    // every iteration.
    auto image = make_scene();
    zel::_task_controller_dummy controller;
    float EV = 0.5f;
    for (auto _ : state) {
        zel::transformation::brightness_kernel(image.get(), &controller, EV, nullptr);
        // The sign alternates, +0.5 then -0.5, so consecutive iterations apply opposite steps
        // instead of repeating the same one.
        EV = -EV;
    }
}
// Without UseRealTime, the reported time is the main thread's CPU time, in microseconds.
BENCHMARK(BM_brightness)->Unit(benchmark::kMicrosecond);

void BM_brightness_masked(benchmark::State& state) {
    auto image = make_scene();
    const zel::_channel<float> mask = make_mask();
    zel::_task_controller_dummy controller;
    float EV = 0.5f;
    for (auto _ : state) {
        // Unlike BM_brightness, which passes nullptr, this passes the ramp mask, so the two runs
        // differ only in masking.
        zel::transformation::brightness_kernel(image.get(), &controller, EV, &mask);
        EV = -EV;
    }
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_brightness_masked)->Unit(benchmark::kMillisecond)->UseRealTime();

// By name through the driver, as the application runs it.
void BM_contrast(benchmark::State& state) {
    auto image = make_scene();
    // Going through the driver adds the lookup by name and the reading of parameters to the
    // kernel's own time.
    zel::transformation::_transform_driver driver;
    zel::_task_controller_dummy controller;
    zel::_config_params params;
    float gamma = 0.8f;
    for (auto _ : state) {
        // The parameter is set again in every iteration because gamma changes. It alternates
        // between 0.8 and 1.25, since 1/0.8 is 1.25.
        params.set_float("contrast.gamma", gamma);
        driver.run("contrast", image.get(), params, &controller);
        gamma = 1.0f / gamma;
    }
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_contrast)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_contrast_masked(benchmark::State& state) {
    auto image = make_scene();
    const zel::_channel<float> mask = make_mask();
    zel::_task_controller_dummy controller;
    float gamma = 0.8f;
    for (auto _ : state) {
        // This calls the kernel directly, not through the driver, so it has no parameter lookup.
        zel::transformation::contrast_kernel(image.get(), &controller, gamma, 0.4f, &mask);
        gamma = 1.0f / gamma;
    }
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_contrast_masked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_toning(benchmark::State& state) {
    auto image = make_scene();
    zel::transformation::_transform_driver driver;
    zel::_task_controller_dummy controller;
    zel::_config_params params;
    // The parameters are set once, outside the loop. Unlike brightness and contrast, the same
    // values go to every iteration.
    params.set_float("toning.e", 0.1f);
    params.set_float("toning.f", -0.05f);
    for (auto _ : state) driver.run("toning", image.get(), params, &controller);
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_toning)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_toning_masked(benchmark::State& state) {
    auto image = make_scene();
    const zel::_channel<float> mask = make_mask();
    zel::_task_controller_dummy controller;
    for (auto _ : state)
        zel::transformation::toning_kernel(image.get(), &controller, 0.1f, -0.05f, &mask);
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_toning_masked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bleaching_absolute(benchmark::State& state) {
    auto image = make_scene();
    zel::_task_controller_dummy controller;
    float white = 0.01f;
    for (auto _ : state) {
        zel::transformation::bleaching_absolute_kernel(image.get(), &controller, white, nullptr);
        // The white value alternates between +0.01 and -0.01, in the same way as EV and gamma
        // above.
        white = -white;
    }
    tone_set_pixels_per_second(state);
}
BENCHMARK(BM_bleaching_absolute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
