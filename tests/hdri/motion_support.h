// Float bitmaps of synthetic frames for the motion tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>

#include "support/scene.h"

namespace motion_test {

using bitmap = zel::image::_bitmap_image_common<float>;

inline std::unique_ptr<bitmap> make_bitmap(int w, int h, const std::vector<float>& rgb) {
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(
        w, h, zel::color::make_colorspace_sRGB(false));
    auto image = std::make_unique<bitmap>(std::move(meta));
    std::memcpy(image->get_buffer().data(), rgb.data(), rgb.size() * sizeof(float));
    return image;
}

// The reference frame and a frame moved by `truth`, exposed alike.
struct frame_pair {
    std::unique_ptr<bitmap> P;
    std::unique_ptr<bitmap> Q;
};

inline frame_pair make_pair(const zel_test::scene& s, const zel_test::motion& truth,
                            double exposure = 0.25) {
    const int w = s.width(), h = s.height();
    return {make_bitmap(w, h, zel_test::render(s, zel_test::motion{}, exposure, true)),
            make_bitmap(w, h, zel_test::render(s, truth, exposure, true))};
}

// The edge-mask thresholds a merge would use: 2^-7 and one half.
constexpr float kLow = 1.0f / 128.0f;
constexpr float kHigh = 0.5f;

}  // namespace motion_test
