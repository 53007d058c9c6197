// The one-pass conversion of a working image to 8-bit pixels (eight and four
// lanes) gives the bytes of the general path: the float rows of the same
// conversion rounded by the destination's own rule. Built-in sRGB and a
// matrix/TRC profile, with a display brightness and without the roll-off,
// values far out of range and not finite, widths around the groups and
// stretches, 3- and 4-byte pixels in every channel order.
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
#include <random>
#include <vector>

#include "color/icc_test_profiles.h"
#include "image/cmss_byte_rows.h"
#include "image/working_image_support.h"

using namespace zel::cmss;
using zel::color::_colorspace;
using zel::image::_bitmap_image_common;
using zel::image::_bitmap_image_meta;
using zel::image::_internal_image;

namespace {

// Detects processor features once for the suite. TearDown re-allows the AVX2 byte path, so a test
// that turned it off leaves no trace on later tests.
class ByteRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
    void TearDown() override { detail::allow_byte_rows_avx2(true); }
};

// A destination that describes its bytes (as the application's display
// bitmap does): `pixel_bytes` a pixel, byte j holding channel order[j],
// truncated codes.
class layout_bitmap : public zel::image::_generic_image, public zel::image::_bitmap_image_dest {
public:
    // Every byte starts as 0xAB, so a byte that the conversion never writes shows up as a
    // difference.
    layout_bitmap(int w, int h, std::unique_ptr<_colorspace> cs, int pixel_bytes, const int order[3])
        : _generic_image(std::make_unique<_bitmap_image_meta>(w, h, std::move(cs)), zel::image::IMGTYPE_BITMAP),
          w_(w), pixel_bytes_(pixel_bytes), bytes(std::size_t(w) * std::size_t(h) * std::size_t(pixel_bytes), 0xAB) {
        for (int j = 0; j < 3; ++j) order_[j] = order[j];
    }
    // Scales by 255, clamps to [0, 255] and truncates, so 0.999 becomes 254. NaN fails the v >= 0
    // test and becomes 0.
    static unsigned char truncated(float value) {
        float v = value * 255.0f;
        v = v >= 0.0f ? v : 0.0f;
        v = v > 255.0f ? 255.0f : v;
        return static_cast<unsigned char>(static_cast<int>(v));
    }
    void write_scan(int row, const zel::image::_float_row& values) override {
        for (int x = 0; x < w_; ++x) {
            unsigned char* p = bytes.data() + (std::size_t(row) * std::size_t(w_) + std::size_t(x)) * std::size_t(pixel_bytes_);
            // Byte j of each pixel takes channel order[j] of the float row, and a fourth byte is
            // set to zero.
            for (int j = 0; j < 3; ++j) p[j] = truncated(values.data()[std::size_t(x) * 3 + std::size_t(order_[j])]);
            if (pixel_bytes_ == 4) p[3] = 0;
        }
    }
    // Reports the buffer, row stride, pixel size and channel order, so a converter can write the
    // bytes itself instead of calling write_scan.
    bool byte_pixel_layout(zel::image::_byte_pixel_layout& layout) override {
        layout.data = bytes.data();
        layout.row_bytes = std::int64_t(w_) * pixel_bytes_;
        layout.pixel_bytes = pixel_bytes_;
        for (int j = 0; j < 3; ++j) layout.channel_of_byte[j] = order_[j];
        return true;
    }

private:
    int w_, pixel_bytes_;
    int order_[3];

public:
    std::vector<unsigned char> bytes;
};

std::unique_ptr<_internal_image> random_working_for_bytes(int w, int h, std::mt19937& rng) {
    // Random working images that include NaN, both infinities and values far outside the range.
    return working_image_test::random_row_kernel_image(w, h, rng, 7.0f, {NAN, INFINITY, -INFINITY, 200.0f, -3.0f, 0.0f});
}

TEST_F(ByteRows, EqualTheGeneralPath) {
    // The matrix/TRC profile is read from the system colour directory. When it is absent, that
    // kind is skipped.
    const auto profile = icc_test::first_existing({"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"});
    std::mt19937 rng(7);
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {2, 0, 1}};
    // sRGB, a matrix/TRC profile, and linear sRGB and XYZ (no last curves:
    // the rounding alone, NaN included).
    for (const int kind : {0, 1, 2, 3}) {
        if (kind == 1 && profile.empty()) continue;
        const char* const names[] = {"sRGB", "profile", "linear sRGB", "XYZ"};
        for (const float brightness : {0.0f, 1.5f}) {
            for (const bool roll_off : {true, false}) {
                auto space = kind == 0   ? zel::color::make_colorspace_sRGB(true)
                             : kind == 1 ? zel::color::make_colorspace_ICC(icc_test::read_file(profile))
                             : kind == 2 ? zel::color::make_colorspace_sRGB(false)
                                         : zel::color::make_colorspace_XYZ();
                space->set_state(_colorspace::STATE_DEVICE);
                space->set_highlight(brightness);
                const auto qor = zel::color::make_colorspace_Qor();
                // A converter from the Qor space to the device space, used for every conversion in
                // this iteration.
                const _converter converter(*qor, *space, 0, roll_off);
                // The kernel takes these transformations.
                auto def = space->clone();
                def->set_state(_colorspace::STATE_DEF);
                const _transformation t(0, *def, *space, roll_off);
                // Both rounding rules must yield a kernel for this transformation. NEAREST_NAN_TOP
                // is the bitmap's own rule, and TRUNCATE_NAN_ZERO matches the described
                // destination below.
                ASSERT_TRUE(detail::_byte_rows_kernel::make(t, detail::_byte_rounding::NEAREST_NAN_TOP));
                ASSERT_TRUE(detail::_byte_rows_kernel::make(t, detail::_byte_rounding::TRUNCATE_NAN_ZERO));
                // Widths around groups of four and eight pixels and around 256 exercise the vector
                // bodies, their tails and the stretch boundaries.
                for (const int w : {1, 3, 4, 5, 7, 8, 9, 17, 255, 256, 257, 263, 520}) {
                    const int h = 3;
                    const auto img = random_working_for_bytes(w, h, rng);
                    _bitmap_image_common<float> floats(std::make_unique<_bitmap_image_meta>(w, h, space->clone()));
                    zel::_task_controller_dummy none;
                    // The float conversion is made once per width and serves as the reference for
                    // both the AVX2 and the SSE runs.
                    converter.convert_from_internal(*img, floats, none);
                    for (const bool avx2 : {true, false}) {
                        // Turns the AVX2 kernel off for the second run, so the SSE kernel is
                        // compared as well.
                        detail::allow_byte_rows_avx2(avx2);
                        const std::string where = std::string(names[kind]) + " brightness " +
                                                  std::to_string(brightness) + (roll_off ? "" : " no roll-off") +
                                                  " width " + std::to_string(w) + (avx2 ? " avx2" : " sse");
                        // The bitmap's own rounding.
                        _bitmap_image_common<unsigned char> fast(std::make_unique<_bitmap_image_meta>(w, h, space->clone()));
                        _bitmap_image_common<unsigned char> general(std::make_unique<_bitmap_image_meta>(w, h, space->clone()));
                        // fast is converted in one pass, while general receives the float rows
                        // through its own write_scan. Both must hold the same w * h * 3 bytes.
                        converter.convert_from_internal(*img, fast, none);
                        zel::image::_float_row row(std::int64_t(w) * 3);
                        for (int y = 0; y < h; ++y) {
                            floats.read_scan(y, row);
                            general.write_scan(y, row);
                        }
                        ASSERT_EQ(std::memcmp(fast.get_buffer().data(), general.get_buffer().data(), std::size_t(w) * h * 3), 0) << where;
                        // Described bytes, truncated.
                        for (const int pixel_bytes : {3, 4})
                            for (const auto& order : orders) {
                                layout_bitmap direct(w, h, space->clone(), pixel_bytes, order);
                                layout_bitmap reference(w, h, space->clone(), pixel_bytes, order);
                                // direct receives its bytes through the layout it describes, while
                                // reference goes through the truncating write_scan. The whole
                                // buffers must match, fourth byte included.
                                converter.convert_from_internal(*img, direct, none);
                                for (int y = 0; y < h; ++y) {
                                    floats.read_scan(y, row);
                                    reference.write_scan(y, row);
                                }
                                ASSERT_EQ(direct.bytes, reference.bytes)
                                    << where << " " << pixel_bytes << " bytes, order " << order[0] << order[1] << order[2];
                            }
                    }
                }
            }
        }
    }
}

}  // namespace
