// The chromaticity grid: filling it through the chroma converter at the
// resolutions the colour transformations use, and mapping a 24 Mpx working
// image (6000 x 4000) through it.
#include <benchmark/benchmark.h>
#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/color.h>
#include <zel/transformation/grid.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <memory>


namespace {

constexpr int COLOR_WIDTH = 6000;
constexpr int COLOR_HEIGHT = 4000;

using namespace zel::transformation;

void color_set_up() {
    static const bool done = [] {
        zel::color::register_converters();
        zel::utils::locus::init();
        return true;
    }();
    (void)done;
}

std::unique_ptr<zel::image::_internal_image> one_pixel() {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(1, 1, 0.18f));
    image->get_channel_e()[0][0] = 0.1f;
    return image;
}

// On a one-pixel image the kernels' time is the grid fill: 203 x 203 chroma
// conversions, and 1539 x 1539 clips to the spectral locus.
void BM_grid_fill_chroma_N100(benchmark::State& state) {
    color_set_up();
    auto image = one_pixel();
    for (auto _ : state) chroma_kernel(image.get(), nullptr, 1.5f, nullptr);
}
BENCHMARK(BM_grid_fill_chroma_N100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_grid_fill_gamut_clip_N768(benchmark::State& state) {
    color_set_up();
    auto image = one_pixel();
    for (auto _ : state) gamut_clip_kernel(image.get(), nullptr);
}
BENCHMARK(BM_grid_fill_gamut_clip_N768)->Unit(benchmark::kMillisecond)->UseRealTime();

// The per-pixel lookup alone: a constant converter keeps the fill negligible.
class _shift final : public grid::_converter_itf<grid::_point_2d> {
public:
    grid::_point_2d convert(const grid::_point_2d& p) const override {
        return {p.e * 0.9f, p.f * 0.9f + 0.01f};
    }
};

void BM_grid_lookup_24mpx(benchmark::State& state) {
    color_set_up();
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(COLOR_WIDTH, COLOR_HEIGHT, 0.18f));
    for (int row = 0; row < COLOR_HEIGHT; ++row) {
        float* e = image->get_channel_e()[row];
        float* f = image->get_channel_f()[row];
        for (int col = 0; col < COLOR_WIDTH; ++col) {
            e[col] = 0.3f * std::sin(0.002f * (col + row));
            f[col] = 0.3f * std::cos(0.003f * col);
        }
    }
    const _shift converter;
    for (auto _ : state) grid::apply_grid_2d(image.get(), nullptr, converter, 100, nullptr);
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * COLOR_WIDTH * COLOR_HEIGHT, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_grid_lookup_24mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
