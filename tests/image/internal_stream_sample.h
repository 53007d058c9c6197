// The working image behind the checked-in stream fixture
// tests/data/internal_stream/sample.bin: 7 x 5 pixels with exact values,
// special floats (NaN, a subnormal, FLT_MAX, -0) and metadata that needs
// escaping, plus an external block.
#pragma once

#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>

namespace working_image_test {

inline std::unique_ptr<zel::image::_internal_image> make_stream_sample() {
    using namespace zel::image;
    auto meta = std::make_unique<_internal_image_meta>(7, 5, 0.18f);
    meta->set_tag("Comment", wstring_to_meta_tag(L"a <b> & 'c' \"d\""));
    meta->get_external_map()["EXIF"].set_tag("Make", wstring_to_meta_tag(L"Maker"));
    auto image = std::make_unique<_internal_image>(std::move(meta));
    float* B = image->get_channel_B().data();
    float* e = image->get_channel_e().data();
    float* f = image->get_channel_f().data();
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 7; ++col) {
            const int i = row * 7 + col;
            B[i] = static_cast<float>(i) * 0.25f;
            e[i] = static_cast<float>(col - 3) * 0.125f;
            f[i] = static_cast<float>(row - 2) * -0.0625f;
        }
    }
    const std::uint32_t quiet_nan = 0x7FC00000u;
    B[0] = -0.0f;
    B[1] = 1e-40f;  // subnormal
    B[2] = FLT_MAX;
    std::memcpy(&e[9], &quiet_nan, sizeof quiet_nan);
    f[34] = -FLT_MIN;
    return image;
}

}  // namespace working_image_test
