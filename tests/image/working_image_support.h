// Helpers shared by the working-image tests.
#pragma once

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/color/ccs_converter.h>
#include <zel/utils/locus.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <memory>
#include <string>
#include <typeinfo>

namespace working_image_test {

// Starts what the working image needs of the colour area: the coordinate
// converters and the locus tables (both only once per process).
inline void start_library() {
    zel::color::register_converters();
    zel::utils::locus::init();
}

inline std::unique_ptr<zel::image::_internal_image> new_image(int width, int height, float B0) {
    return std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, B0));
}

// Which library error `f` raises and its message: "runtime: <text>",
// "logic: <text>", ... ; "none" when nothing is raised.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const zel::_nvserror_cancelled& e) {
        return std::string("cancelled: ") + e.what();
    } catch (const zel::_nvserror_logic& e) {
        return std::string("logic: ") + e.what();
    } catch (const zel::_nvserror_runtime& e) {
        return std::string("runtime: ") + e.what();
    } catch (const zel::_nvserror& e) {
        return std::string("nvserror: ") + e.what();
    }
    return "none";
}

inline std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float float_of(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// A w x h working image (B0 0.25) for the row kernels' tests: B uniform in
// [-0.5, b_top), e and f in [-1.3, 1.3), then the `odd` values (not finite or
// far out of range) at places that fall into eight-lane groups, four-lane
// groups and the last pixels of a row, in turn into B, e and f, and NaN in
// the last pixel's B.
inline std::unique_ptr<zel::image::_internal_image> random_row_kernel_image(int w, int h, std::mt19937& rng,
                                                                             float b_top,
                                                                             std::initializer_list<float> odd) {
    std::uniform_real_distribution<float> b(-0.5f, b_top), ef(-1.3f, 1.3f);
    auto img = new_image(w, h, 0.25f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img->get_channel_B()[y][x] = b(rng);
            img->get_channel_e()[y][x] = ef(rng);
            img->get_channel_f()[y][x] = ef(rng);
        }
    int k = 0;
    for (const float v : odd) {
        const int x = (k * 37) % w, y = k % h;
        (k % 3 == 0 ? img->get_channel_B() : k % 3 == 1 ? img->get_channel_e() : img->get_channel_f())[y][x] = v;
        ++k;
    }
    img->get_channel_B()[h - 1][w - 1] = NAN;
    return img;
}

}  // namespace working_image_test
