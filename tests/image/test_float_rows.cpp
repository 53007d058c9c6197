// The one-pass conversion of a working image to planes of linear floats
// (eight and four lanes) gives the floats of the general path, bit for bit:
// those convert_from_internal writes into a float bitmap. Linear sRGB and
// XYZ (the kernel's) and sRGB with its curves (the general path), with a
// display brightness and without the roll-off, values far out of range and
// not finite, widths around the groups and stretches.
#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/cmss/transformation.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "image/cmss_float_rows.h"
#include "image/working_image_support.h"

using namespace zel::cmss;
using zel::color::_colorspace;
using zel::image::_bitmap_image_common;
using zel::image::_bitmap_image_meta;
using zel::image::_internal_image;

namespace {

// Checks that converter.convert_rows_to_planes, which hands stretches of rows to a
// _float_planes_recipient as three float planes, yields exactly the floats that
// convert_from_internal stores in a float bitmap of the target space. The fixture detects
// processor features once per suite and switches the AVX2 float-row path back on after every test,
// since the first test turns it off through detail::allow_float_rows_avx2. interleaving_recipient
// gathers the planes back into three-float pixels and counts visits, so one memcmp compares the
// whole buffer and a pixel delivered twice or never shows up in the counts.
class FloatRows : public ::testing::Test {
protected:
    // Feature detection runs once for the whole suite, before its first test.
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
    // A test that ends with AVX2 switched off (the last pass of EqualTheGeneralPath sets false)
    // would otherwise leave later tests on the narrower path.
    void TearDown() override { detail::allow_float_rows_avx2(true); }
};

// The planes as rows of three floats a pixel; counts how often each pixel
// arrives.
class interleaving_recipient : public _float_planes_recipient {
public:
    // Both buffers are sized w * h with size_t products; values holds three floats per pixel and
    // every visit count starts at zero.
    interleaving_recipient(int w, int h) : w_(w), values(std::size_t(w) * std::size_t(h) * 3), visits(std::size_t(w) * std::size_t(h)) {}
    void put(int row, int x, int n, const float* const planes[3]) override {
        // The lock serialises the writes to both vectors should put be called from several threads
        // at once.
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < n; ++i) {
            // Pixel index is row * w + x + i; for example w = 5, row 2, x = 3, i = 1 gives k = 14,
            // whose channels sit at values[42] to values[44].
            const std::size_t k = std::size_t(row) * std::size_t(w_) + std::size_t(x + i);
            for (int c = 0; c < 3; ++c) values[3 * k + std::size_t(c)] = planes[c][i];
            // A count other than one at the end means a pixel was skipped or delivered twice.
            ++visits[k];
        }
    }

private:
    int w_;
    std::mutex mutex_;

public:
    std::vector<float> values;
    std::vector<int> visits;
};

// The shared helper gets 12.0f and a list of special values (NaN, both infinities, 200, -3, 0 and
// 1e30) to scatter through the planes.
std::unique_ptr<_internal_image> random_working_for_floats(int w, int h, std::mt19937& rng) {
    auto img = working_image_test::random_row_kernel_image(w, h, rng, 12.0f,
                                                           {NAN, INFINITY, -INFINITY, 200.0f, -3.0f, 0.0f, 1e30f});
    // The last pixel of the first row's e plane is forced to infinity, so every row width ends its
    // first row on a non-finite value.
    img->get_channel_e()[0][w - 1] = INFINITY;
    return img;
}

TEST_F(FloatRows, EqualTheGeneralPath) {
    std::mt19937 rng(11);
    // Kinds 0 and 1 are the linear spaces the kernel accepts; kind 2 is sRGB with its curves and
    // goes through the general path.
    for (const int kind : {0, 1, 2}) {
        const char* const names[] = {"linear sRGB", "XYZ", "sRGB"};
        for (const float brightness : {0.0f, 1.5f}) {
            for (const bool roll_off : {true, false}) {
                auto space = kind == 0   ? zel::color::make_colorspace_sRGB(false)
                             : kind == 1 ? zel::color::make_colorspace_XYZ()
                                         : zel::color::make_colorspace_sRGB(true);
                space->set_state(_colorspace::STATE_DEVICE);
                space->set_highlight(brightness);
                const auto qor = zel::color::make_colorspace_Qor();
                // The converter runs from the shared Qor working space to the device-state target
                // with the chosen highlight and roll-off.
                const _converter converter(*qor, *space, 0, roll_off);
                // The kernel takes the linear ones.
                auto def = space->clone();
                def->set_state(_colorspace::STATE_DEF);
                // make returns a kernel for the two linear spaces and null for sRGB with curves;
                // this is asserted so each kind really tests the path it names.
                ASSERT_EQ(detail::_float_rows_kernel::make(_transformation(0, *def, *space, roll_off)) != nullptr,
                          kind != 2);
                // Widths sit around multiples of 4, 8 and 256 plus one large width, so partial
                // groups and row tails are all reached.
                for (const int w : {1, 3, 4, 5, 7, 8, 9, 12, 17, 255, 256, 257, 263, 520, 6001}) {
                    const int h = 3;
                    const auto img = random_working_for_floats(w, h, rng);
                    _bitmap_image_common<float> floats(std::make_unique<_bitmap_image_meta>(w, h, space->clone()));
                    zel::_task_controller_dummy none;
                    // The reference floats are computed once per width and compared against both
                    // the AVX2 and the SSE pass.
                    converter.convert_from_internal(*img, floats, none);
                    for (const bool avx2 : {true, false}) {
                        detail::allow_float_rows_avx2(avx2);
                        const std::string where = std::string(names[kind]) + " brightness " +
                                                  std::to_string(brightness) + (roll_off ? "" : " no roll-off") +
                                                  " width " + std::to_string(w) + (avx2 ? " avx2" : " sse");
                        interleaving_recipient planes(w, h);
                        zel::_task_progress_counter progress(none, h);
                        converter.convert_rows_to_planes(*img, 0, h, planes, progress);
                        ASSERT_EQ(planes.visits, std::vector<int>(std::size_t(w) * h, 1)) << where;
                        // Bit for bit, NaN included.
                        ASSERT_EQ(std::memcmp(planes.values.data(), floats.get_buffer().data(),
                                              planes.values.size() * sizeof(float)),
                                  0)
                            << where;
                    }
                }
            }
        }
    }
}

// Rows of a range only, and the same values without the vector paths.
TEST_F(FloatRows, RowRangeAndScalarPath) {
    std::mt19937 rng(5);
    // Width 301 is no multiple of 4 or 8, so every row ends in a remainder.
    const int w = 301, h = 9;
    const auto img = random_working_for_floats(w, h, rng);
    auto space = zel::color::make_colorspace_sRGB(false);
    space->set_state(_colorspace::STATE_DEVICE);
    const auto qor = zel::color::make_colorspace_Qor();
    const _converter converter(*qor, *space, 0, true);
    _bitmap_image_common<float> floats(std::make_unique<_bitmap_image_meta>(w, h, space->clone()));
    zel::_task_controller_dummy none;
    converter.convert_from_internal(*img, floats, none);
    for (const bool scalar : {false, true}) {
        std::unique_ptr<zel::utils::_force_scalar_guard> guard;
        // The guard lives only for this pass; while it exists the vector paths are kept off.
        if (scalar) guard = std::make_unique<zel::utils::_force_scalar_guard>();
        interleaving_recipient planes(w, h);
        zel::_task_progress_counter progress(none, h);
        // Rows 2 to 6 only: the end row 7 is exclusive, as the visit check below confirms.
        converter.convert_rows_to_planes(*img, 2, 7, planes, progress);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t k = std::size_t(y) * w + std::size_t(x);
                // Rows outside the range must not reach the recipient at all.
                ASSERT_EQ(planes.visits[k], y >= 2 && y < 7 ? 1 : 0) << y << " " << x;
                if (y >= 2 && y < 7) {
                    // Each converted pixel's three floats must match the same pixel of the
                    // full-image reference, 3 * k floats into its buffer.
                    ASSERT_EQ(std::memcmp(&planes.values[3 * k], floats.get_buffer().data() + 3 * k, 3 * sizeof(float)), 0)
                        << (scalar ? "scalar " : "vector ") << y << " " << x;
                }
            }
    }
}

}  // namespace
