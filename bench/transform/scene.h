// A 24 Mpx working image (6000 x 4000) for the transformation benchmarks:
// smooth lighting from deep shadow to bright highlights, fine texture and
// mild colours, B0 0.18.
#pragma once

#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/transformation/transformations.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace bench_scene {

constexpr int WIDTH = 6000;
constexpr int HEIGHT = 4000;

inline void set_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        zel::utils::detect_cpu_features();  // the vector paths, as the library's start-up sets them
        zel::color::register_converters();
        zel::utils::locus::init();
        zel::transformation::register_transformations();
    });
}

inline std::unique_ptr<zel::image::_internal_image> make_scene(int width = WIDTH,
                                                               int height = HEIGHT) {
    set_up();
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.18f));
    const float sx = 6000.0f / static_cast<float>(width);
    const float sy = 4000.0f / static_cast<float>(height);
    for (int row = 0; row < height; ++row) {
        float* b = image->get_channel_B()[row];
        float* e = image->get_channel_e()[row];
        float* f = image->get_channel_f()[row];
        for (int col = 0; col < width; ++col) {
            const float x = col * sx;
            const float y = row * sy;
            // Lighting 0.02 .. 7 in lin-log units, plus a little texture.
            const float light = 3.5f + 3.4f * std::sin(0.001f * x) * std::cos(0.0013f * y);
            const float texture = 0.05f * std::sin(0.7f * x) * std::sin(0.9f * y);
            b[col] = std::fmax(light + texture, 0.02f);
            e[col] = 0.2f * std::sin(0.002f * (x + y));
            f[col] = 0.2f * std::cos(0.003f * x);
        }
    }
    return image;
}

}  // namespace bench_scene
