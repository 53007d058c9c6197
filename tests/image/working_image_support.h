// Helpers shared by the working-image tests.
#pragma once

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/color/ccs_converter.h>
#include <zel/utils/locus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

}  // namespace working_image_test
