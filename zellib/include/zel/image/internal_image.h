// The working HDR image: three float planes in the qor coordinates (lin-log
// brightness b relative to the reference brightness B0, chromatic e and f),
// with B0 kept in the float metadata tag "NVS::B0".
#pragma once

#include <cstdint>
#include <memory>

#include <zel/channel.h>
#include <zel/color/color.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>

namespace zel::color {
class _colorspace;
}

namespace zel::image {

// The metadata key of B0: "NVS::B0".
const char* b0_tag_name() noexcept;

// Whether a value can be an image's B0: finite and above 0. Readers that take
// B0 from a file check it with this before the image is built.
bool is_valid_B0(float B0) noexcept;

// The one Qor colour space shared by all working images. Created on the first
// request (thread-safe), kept until the process ends; callers never delete it.
const color::_colorspace& get_internal_colorspace();

// Metadata of a working image: "width", "height" and "NVS::B0".
class _internal_image_meta : public _generic_image_meta {
public:
    _internal_image_meta(int width, int height, float B0);
    ~_internal_image_meta() override;

    // The shared Qor colour space (get_internal_colorspace()).
    const color::_colorspace& get_colorspace() const override;
};

// The working image. Plane values of pixel (col, row) sit at index
// row * width + col of each plane.
class _internal_image : public _generic_image {
public:
    // Takes ownership of the metadata and creates three zero-filled planes of
    // its width and height; both must be positive (logic error otherwise) and
    // within the library's image size limits ("Image is too large").
    explicit _internal_image(std::unique_ptr<_generic_image_meta> meta);
    // The same with the planes' samples left uninitialised, for a maker that
    // writes every sample of all three before anything reads them.
    _internal_image(std::unique_ptr<_generic_image_meta> meta, _uninitialised_t);
    ~_internal_image() override;

    _internal_image(const _internal_image&) = delete;
    _internal_image& operator=(const _internal_image&) = delete;

    // The metadata's "width" and "height".
    int get_width() const;
    int get_height() const;

    _channel<float>& get_channel_B() noexcept { return m_B; }
    _channel<float>& get_channel_e() noexcept { return m_e; }
    _channel<float>& get_channel_f() noexcept { return m_f; }
    const _channel<float>& get_channel_B() const noexcept { return m_B; }
    const _channel<float>& get_channel_e() const noexcept { return m_e; }
    const _channel<float>& get_channel_f() const noexcept { return m_f; }

    // The "NVS::B0" tag as a float (-1 while not chosen yet). A missing or
    // malformed tag raises the metadata's runtime error.
    float get_B0() const;

    // (b, e, f) of one pixel as a colour value of system qor. No bounds check.
    color::_color get_pixel(int col, int row) const noexcept;

    // Gives the planes a new size (when it differs), zero-fills all three in
    // every case and stores the new "width" and "height". If the new planes
    // cannot be allocated the image is left as it was.
    void reallocate(int new_width, int new_height);

    // Copies the three channels (all of the given size) into the planes and
    // stores the new "width" and "height".
    void set_channels(int new_width, int new_height, const _channel<float>& new_chnb,
                      const _channel<float>& new_chne, const _channel<float>& new_chnf);

    // Takes the three planes (all of one non-zero size) without copying and
    // stores their size as the new "width" and "height"; the arguments are
    // left empty.
    void take_channels(_channel<float>&& new_chnb, _channel<float>&& new_chne,
                       _channel<float>&& new_chnf);

    // Whether every plane value lies in range: 0 <= b <= 1 + ln(FLT_MAX / B0),
    // |e|, |f| <= 1.01 * ef_limit(), with a float epsilon of tolerance, and no
    // value is NaN. Needs a chosen B0 (> 0; logic error otherwise).
    bool is_valid() const;

    // Clamps out-of-range values: b into [0, bmax] (NaN -> bmax), e and f into
    // [-L, L] (NaN -> L) with L = ef_limit(). Returns how many values changed
    // (a pixel counts once per plane). Needs a chosen B0, as is_valid().
    std::int64_t fix_problems();

private:
    _channel<float> m_B;
    _channel<float> m_e;
    _channel<float> m_f;
};

// The linear brightness of the mean b over the B plane values above FLT_MIN;
// 0 when no value is above FLT_MIN.
float mean_brightness(const _internal_image& image);

}  // namespace zel::image
