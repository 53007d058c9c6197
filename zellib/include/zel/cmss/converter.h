// Converting whole images between colour spaces: bitmaps into new working
// images, working images into existing bitmaps, and bitmaps into float
// bitmaps of another state of their colour space. Rows run in parallel on the
// library's worker threads through one colour transformation built per
// converter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zel {
class _task_controller;
class _task_progress_counter;
}

namespace zel::color {
class _colorspace;
}

namespace zel::image {
class _generic_image;
class _generic_image_meta;
class _internal_image;
class _bitmap_image_dest;
template <typename T>
class _bitmap_image_common;
}  // namespace zel::image

namespace zel::cmss {

class _converter_impl;

// Receives converted rows of a three-channel target as planes of floats.
class _float_planes_recipient {
public:
    virtual ~_float_planes_recipient() = default;
    // Pixels [x, x + n) of row `row`: channel c of pixel x + i is
    // planes[c][i]. Called from several threads at once, for different rows.
    virtual void put(int row, int x, int n, const float* const planes[3]) = 0;
};

// How often each code of each channel occurs in a three-channel 8-bit bitmap
// and the converted value of each (channel c, code k at [256 c + k]).
struct _code_counts {
    std::array<float, 3 * 256> values{};
    std::array<std::int64_t, 3 * 256> counts{};
};

class _converter {
public:
    // Clones both colour spaces (neither may be in STATE_UNKNOWN). A Qor
    // space in STATE_DEVICE stands for the working image: a conversion to or
    // from it becomes one to or from the DEF state of the other side's space.
    _converter(const color::_colorspace& from, const color::_colorspace& to, int intent,
               bool use_render_rgb);
    virtual ~_converter();

    _converter(const _converter&) = delete;
    _converter& operator=(const _converter&) = delete;

    // The target colour space (the converter's own clone).
    const color::_colorspace& get_to() const;

    // A working image into an existing destination of the same size: a
    // working image gets a copy of the planes, a bitmap the converted rows.
    void convert_from_internal(const image::_generic_image& src, image::_generic_image& dest,
                               _task_controller& controller) const;
    // Rows [begin, end) of a working image, converted as convert_from_internal
    // converts them, handed to `dest` through write_scan with the image's own
    // row numbers (the target colour space's channel count of floats a
    // pixel; a three-channel 8-bit bitmap gets the same codes written straight
    // into its samples); the rows run in parallel. `progress` is stepped once a row, so
    // a cancelling controller stops the rows. Lets a writer convert and
    // encode an image block by block instead of converting it whole first.
    void convert_rows_from_internal(const image::_generic_image& src, int begin, int end,
                                    image::_bitmap_image_dest& dest, _task_progress_counter& progress) const;
    // The same for a target colour space of three channels, handed over as
    // planes: the rows [begin, end) in stretches of a row, each once, with
    // the values convert_from_internal gives a float bitmap, bit for bit.
    // Where the processor and the transformation allow, one pass over
    // registers makes them (b -> B, DEF, a matrix) without the pixel buffer.
    void convert_rows_to_planes(const image::_generic_image& src, int begin, int end,
                                _float_planes_recipient& dest, _task_progress_counter& progress) const;
    // A bitmap converted into a new float bitmap in the target colour space.
    std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap(const image::_generic_image& src,
                                                                       _task_controller& controller) const;
    // The same, also counting the codes of a three-channel 8-bit source when
    // its conversion works channel by channel (`counts` is left empty
    // otherwise).
    std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap(const image::_generic_image& src,
                                                                       _task_controller& controller,
                                                                       std::optional<_code_counts>& counts) const;
    // A bitmap (owned from here on) into a new working image; a working image
    // comes back as it is. Progress: rows 0..0.8, choosing B0 0.8..1.
    std::unique_ptr<image::_internal_image> convert_to_internal(std::unique_ptr<image::_generic_image> src,
                                                                _task_controller& controller) const;
    // A reader's three-channel float raster held in the planes of a working
    // image (channel 0 in the B plane, 1 in e, 2 in f; finite samples, as a
    // reader gives them) made into that working image in place: the planes,
    // B0 and the extras of the metadata come out as convert_to_internal
    // makes them from a float bitmap of those samples with the metadata
    // `meta` (the bitmap's, in the converter's source colour space), without
    // a raster beside the planes. `prepare_row`, when given, is called for
    // each row (on the worker that converts it, just before) and may change
    // that row of the three planes, e.g. to make a reader's samples finite.
    // Progress as convert_to_internal.
    void convert_planes_in_place(image::_internal_image& image, const image::_generic_image_meta& meta,
                                 _task_controller& controller,
                                 const std::function<void(int row)>& prepare_row = {}) const;

private:
    std::unique_ptr<_converter_impl> m_impl;
};

// A bitmap in any colour space (owned from here on) as a new working image;
// a working image is returned unchanged. Other images raise _nvserror_logic
// "Illegal image passed".
std::unique_ptr<image::_internal_image> convert_to_internal(std::unique_ptr<image::_generic_image> src,
                                                            _task_controller& controller, int intent);
std::unique_ptr<image::_internal_image> convert_to_internal_no_progress(std::unique_ptr<image::_generic_image> src,
                                                                        int intent);
// The in-place conversion of _converter::convert_planes_in_place from the
// colour space of `meta` (one in STATE_UNKNOWN taken as STATE_DEVICE), as
// convert_to_internal converts a bitmap of that metadata.
void convert_planes_in_place(image::_internal_image& image, const image::_generic_image_meta& meta,
                             _task_controller& controller, int intent,
                             const std::function<void(int row)>& prepare_row = {});
// A working image into an existing bitmap (in the bitmap's colour space; one
// in STATE_UNKNOWN is set to STATE_DEVICE) or working image of the same size.
void convert_from_internal(const image::_generic_image& src, image::_generic_image& dest,
                           _task_controller& controller, int intent);
void convert_from_internal_no_progress(const image::_generic_image& src, image::_generic_image& dest, int intent);
// A bitmap as a new float bitmap in the same colour space, in another state.
std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap_state(const image::_generic_image& src,
                                                                         int target_state,
                                                                         _task_controller& controller, int intent);
// As convert_bitmap_state; when the source is a three-channel 8-bit bitmap
// whose conversion works channel by channel, the codes are counted while
// converting and `counts` receives them, otherwise it is left empty.
std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap_state(const image::_generic_image& src,
                                                                         int target_state,
                                                                         _task_controller& controller, int intent,
                                                                         std::optional<_code_counts>& counts);

}  // namespace zel::cmss
