// Helpers shared by the metadata tests.
#pragma once

#include <zel/errors.h>
#include <zel/image/meta.h>

#include <stdexcept>
#include <string>

namespace meta_test {

// Metadata without a colour space, for tests that need only tags and blocks.
class plain_meta : public zel::image::_generic_image_meta {
public:
    plain_meta(int width = 4, int height = 3) : _generic_image_meta(width, height) {}
    const zel::color::_colorspace& get_colorspace() const override {
        throw std::logic_error("no colour space in plain_meta");
    }
};

// The message of the library error `f` raises; a marker when nothing or
// something else is raised.
template <typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    } catch (const zel::_nvserror& e) {
        return std::string("<other library error> ") + e.what();
    }
    return "<nothing raised>";
}

}  // namespace meta_test
