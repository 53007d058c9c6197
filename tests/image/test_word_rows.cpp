// A 16-bit bitmap of three channels becomes a working image through tables
// of its channels' 65536 codes when it has at least that many pixels: the
// values are the general path's (the pixel buffer through the whole
// transformation), bit for bit, for sRGB (curves and a matrix), linear sRGB
// and XYZ (a matrix or nothing) and a matrix/TRC profile, on both the vector
// and the scalar paths.
#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color/icc_test_profiles.h"

namespace {

using zel::image::_bitmap_image_common;
using zel::image::_bitmap_image_meta;
using zel::image::_internal_image;

std::unique_ptr<_bitmap_image_common<unsigned short>> words(int w, int h, const zel::color::_colorspace& space,
                                                           const std::function<unsigned short(int, int, int)>& code) {
    auto meta = std::make_unique<_bitmap_image_meta>(w, h, space.clone());
    // A reference brightness of the source's: the conversion keeps it, so
    // images converted in parts compare with the whole.
    meta->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(0.37f));
    auto image = std::make_unique<_bitmap_image_common<unsigned short>>(std::move(meta));
    unsigned short* p = image->get_buffer().data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) *p++ = code(x, y, c);
    return image;
}

}  // namespace

TEST(WordRows, CodeTablesGiveTheGeneralPathsValues) {
    zel::utils::detect_cpu_features();
    const auto profile = icc_test::first_existing({"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"});
    // 264 x 256 pixels: every code in every channel, in three orders, and a
    // random rest; strips of 16 rows (4224 pixels) take the general path.
    const int w = 264, h = 256;
    std::mt19937 random(3);
    std::vector<unsigned short> noise(std::size_t(w) * h * 3);
    for (auto& v : noise) v = static_cast<unsigned short>(random());
    const auto code = [&](int x, int y, int c) -> unsigned short {
        const int k = y * 256 + (x % 256);
        if (x < 256) return static_cast<unsigned short>(c == 0 ? k : c == 1 ? 65535 - k : (k * 40503) & 0xffff);
        return noise[(std::size_t(y) * w + x) * 3 + c];
    };
    for (const int kind : {0, 1, 2, 3}) {
        if (kind == 3 && profile.empty()) continue;
        const char* const names[] = {"sRGB", "linear sRGB", "XYZ", "profile"};
        SCOPED_TRACE(names[kind]);
        auto space = kind == 0   ? zel::color::make_colorspace_sRGB(true)
                     : kind == 1 ? zel::color::make_colorspace_sRGB(false)
                     : kind == 2 ? zel::color::make_colorspace_XYZ()
                                 : zel::color::make_colorspace_ICC(icc_test::read_file(profile));
        for (const bool scalar : {false, true}) {
            SCOPED_TRACE(scalar ? "scalar path" : "vector path");
            std::unique_ptr<zel::utils::_force_scalar_guard> guard;
            if (scalar) guard = std::make_unique<zel::utils::_force_scalar_guard>();
            zel::_task_controller_dummy none;
            const auto whole = zel::cmss::convert_to_internal(words(w, h, *space, code), none, 0);
            ASSERT_EQ(whole->get_B0(), 0.37f);
            constexpr int strip = 16;
            for (int top = 0; top < h; top += strip) {
                const auto part = zel::cmss::convert_to_internal(
                    words(w, strip, *space, [&](int x, int y, int c) { return code(x, top + y, c); }), none, 0);
                const std::size_t bytes = sizeof(float) * w * strip;
                ASSERT_EQ(std::memcmp(part->get_channel_B()[0], whole->get_channel_B()[top], bytes), 0) << top;
                ASSERT_EQ(std::memcmp(part->get_channel_e()[0], whole->get_channel_e()[top], bytes), 0) << top;
                ASSERT_EQ(std::memcmp(part->get_channel_f()[0], whole->get_channel_f()[top], bytes), 0) << top;
            }
        }
    }
}
