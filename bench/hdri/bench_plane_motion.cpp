// Motion estimation between two 24 Mpx exposures (reduction factor 5), and
// the lifting steps it runs on the reduced image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <zel/color/colorspace.h>
#include <zel/hdri/lifting.h>
#include <zel/hdri/plane_motion.h>
#include <zel/image/bitmap_image.h>

#include "support/scene.h"

namespace {

using motion_bitmap = zel::image::_bitmap_image_common<float>;

// 8-bit samples, as a JPEG pair would give them.
std::unique_ptr<motion_bitmap> make_frame(const zel_test::scene& s, const zel_test::motion& m) {
    // Values are rounded to steps of 1/255 to mimic 8-bit codes: 0.5 becomes 128/255, about
    // 0.50196.
    auto values = zel_test::render(s, m, 0.25, true);
    for (float& v : values)
        v = std::round(v * 255.0f) / 255.0f;
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(
        s.width(), s.height(), zel::color::make_colorspace_sRGB(false));
    auto image = std::make_unique<motion_bitmap>(std::move(meta));
    std::memcpy(image->get_buffer().data(), values.data(), values.size() * sizeof(float));
    return image;
}

// P is unmoved. Q is the same scene moved about the centre (3000, 2000).
struct pair_24mpx {
    std::unique_ptr<motion_bitmap> P, Q;
    pair_24mpx() {
        const zel_test::scene s({6000, 4000, 3, 5.0});
        P = make_frame(s, {});
        Q = make_frame(s, zel_test::motion::about(3000, 2000, 0.004, 3.5, -2));
    }
};

void BM_ShiftRotate24Mpx(benchmark::State& state) {
    // The static pair is built inside the function but before the loop, so its rendering is not
    // timed.
    static const pair_24mpx pair;
    zel::_task_controller_dummy quiet;
    for (auto _ : state) {
        zel::hdri::_plane_motion_shift_rotate m(*pair.P, *pair.Q, 1.0f / 128.0f, 0.5f, quiet);
        benchmark::DoNotOptimize(m.tx());
    }
}
BENCHMARK(BM_ShiftRotate24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LiftingRows(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    // The plane holds 1000 rows of w samples, with a repeating pattern of period 97.
    std::vector<float> plane(static_cast<std::size_t>(w) * 1000);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<float>(i % 97) * 0.01f;
    std::vector<float> scratch;
    zel::hdri::_lifting lifting(scratch);
    for (auto _ : state) {
        // Every row gets a forward pass over [row start, next row start), then every row gets the
        // inverse.
        for (int r = 0; r < 1000; ++r)
            lifting.forward(plane.data() + r * w, plane.data() + (r + 1) * w);
        for (int r = 0; r < 1000; ++r)
            lifting.inverse(plane.data() + r * w, plane.data() + (r + 1) * w);
    }
    // Each iteration handles 2000 row passes of w samples, so items are 2000 * w per iteration.
    state.SetItemsProcessed(state.iterations() * 2000LL * w);
}
BENCHMARK(BM_LiftingRows)->Arg(1200);

}  // namespace
