// Resize (x2 and /3) and free rotation (5 degrees) of a 24 Mpx working image
// (6000 x 4000). Each iteration works on a fresh copy; the copy is not timed.
// The CPU column is that of all threads: on a busy machine it shows the work
// done when the wall time mostly shows the wait for cores.
#include <benchmark/benchmark.h>
#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/geometry.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <memory>

namespace {

// 6000 x 4000 is 24,000,000 pixels. The rate counter in run() multiplies the iteration count by
// this product.
constexpr int GEOMETRY_WIDTH = 6000;
constexpr int GEOMETRY_HEIGHT = 4000;

using image_ptr = std::unique_ptr<zel::image::_internal_image>;

image_ptr make_image(int width, int height) {
    return std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.18f));
}

// Builds the scene once, on the first call, as a function-local static. Later calls, including the
// copy made in every iteration, reuse it. The set-up calls run inside the initializer, so they
// also happen once and come before any pixel is written.
const zel::image::_internal_image& geometry_scene() {
    static const image_ptr image = [] {
        zel::utils::detect_cpu_features();  // the vector paths, as the library's start-up sets them
        zel::color::register_converters();
        zel::utils::locus::init();
        image_ptr made = make_image(GEOMETRY_WIDTH, GEOMETRY_HEIGHT);
        for (int row = 0; row < GEOMETRY_HEIGHT; ++row) {
            float* b = made->get_channel_B()[row];
            float* e = made->get_channel_e()[row];
            float* f = made->get_channel_f()[row];
            for (int col = 0; col < GEOMETRY_WIDTH; ++col) {
                // B is 3 plus or minus 3, so it spans 0 to 6; at col 0 the sine is 0 and B is 3.
                // The e and f channels stay within plus or minus 0.2.
                b[col] = 3.0f + 3.0f * std::sin(0.001f * col) * std::cos(0.0013f * row);
                e[col] = 0.2f * std::sin(0.002f * (col + row));
                f[col] = 0.2f * std::cos(0.003f * col);
            }
        }
        return made;
    }();
    return *image;
}

// Builds a new image of the same size and fills its three channels from the shared scene. The
// static scene itself is never handed to a kernel.
image_ptr copy_scene() {
    const auto& source = geometry_scene();
    image_ptr copy = make_image(GEOMETRY_WIDTH, GEOMETRY_HEIGHT);
    copy->set_channels(GEOMETRY_WIDTH, GEOMETRY_HEIGHT, source.get_channel_B(), source.get_channel_e(),
                       source.get_channel_f());
    return copy;
}

template <typename Kernel>
void run(benchmark::State& state, Kernel kernel) {
    for (auto _ : state) {
        // Making the copy is paused out of the timing, so only the kernel call and DoNotOptimize
        // are timed. DoNotOptimize keeps the result observable.
        state.PauseTiming();
        image_ptr image = copy_scene();
        state.ResumeTiming();
        kernel(image.get());
        benchmark::DoNotOptimize(image->get_channel_B().data());
        // Freeing the image is also untimed. After BM_resize_x2 that image holds 96 Mpx.
        state.PauseTiming();
        image.reset();
        state.ResumeTiming();
    }
    // Counts source pixels, not output pixels, so enlarging and shrinking are compared on the same
    // input. For example, 10 iterations in 2 s give 120 M source pixels/s.
    state.counters["source pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * GEOMETRY_WIDTH * GEOMETRY_HEIGHT, benchmark::Counter::kIsRate);
}

void BM_resize_x2(benchmark::State& state) {
    run(state, [](zel::image::_internal_image* image) {
        // The output is 12000 x 8000.
        zel::transformation::resize_kernel(image, nullptr, 2 * GEOMETRY_WIDTH, 2 * GEOMETRY_HEIGHT);
    });
}
BENCHMARK(BM_resize_x2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_resize_div3(benchmark::State& state) {
    run(state, [](zel::image::_internal_image* image) {
        // Integer division gives 2000 x 1333.
        zel::transformation::resize_kernel(image, nullptr, GEOMETRY_WIDTH / 3, GEOMETRY_HEIGHT / 3);
    });
}
BENCHMARK(BM_resize_div3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_rotate_5deg(benchmark::State& state) {
    run(state, [](zel::image::_internal_image* image) {
        // Multiplying degrees by pi/180 converts them to radians: 5 degrees is about 0.0873.
        zel::transformation::rotate_kernel(image, nullptr, 5.0f * 0.017453293f);
    });
}
BENCHMARK(BM_rotate_5deg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_rotate_quarter_turn(benchmark::State& state) {
    run(state, [](zel::image::_internal_image* image) {
        zel::transformation::rotate_cw_kernel(image, nullptr);
    });
}
BENCHMARK(BM_rotate_quarter_turn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
