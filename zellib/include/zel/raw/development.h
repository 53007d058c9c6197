// RAW development: the linear 16-bit raster of a camera file (_raw_image)
// becomes a float bitmap on the scale 0..1 of the sensor range, and the
// corrections applied to such a bitmap afterwards: white balance towards a
// requested white, the test for and the softening of clipped highlights, and
// a nearest-neighbour resized copy for previews.
//
// Every bitmap operation needs a colour space of three components and checks
// it before changing anything. Rows are processed in parallel; each row is
// independent, so the results do not depend on the number of threads.
#pragma once

#include <array>
#include <memory>

#include <zel/color/color.h>
#include <zel/image/bitmap_image.h>

namespace zel {
class _task_controller;
}

namespace zel::color {
class _colorspace;
}

namespace zel::raw {

class _raw_image;

// Develops the raster of one RAW image, which it owns.
class _processor {
public:
    // Takes ownership of the image (also when the constructor throws). Its
    // meta must be a bitmap meta (std::bad_cast otherwise).
    explicit _processor(std::unique_ptr<_raw_image> image);
    ~_processor();

    _processor(const _processor&) = delete;
    _processor& operator=(const _processor&) = delete;

    // A new float bitmap of the raster's size and colour space (a clone),
    // values sample / 65535, with the raster's metadata extras ("LibRaw",
    // "EXIF", "NVS::B0", ...). The controller is not used.
    std::unique_ptr<image::_bitmap_image_common<float>> create_bitmap(_task_controller& controller) const;

    // The white of the shot relative to the camera white ("Shot White Tone"
    // of the "LibRaw" block), in system ef. A missing block or tag raises the
    // metadata's runtime error; a vector of fewer than two elements raises
    // std::out_of_range.
    color::_color shot_white() const;

private:
    struct _impl;
    _impl* impl_;
};

// The multipliers that make the white (e, f) neutral in a three-component
// colour space: with (r, g, b) the white converted into that space and m the
// largest, (m / r, m / g, m / b). A converted white with a component that is
// not finite and positive raises _nvserror_bad_argument "Incorrect white
// balance".
std::array<float, 3> wb_multipliers(float e, float f, const color::_colorspace& colorspace);

// White-balances the bitmap towards `white` (system ef), an offset from the
// camera white of the bitmap's "LibRaw" block ("Camera White"; none when
// missing). An offset white within 0.01 (|e| + |f|) of neutral leaves the
// bitmap unchanged. A white that the colour space cannot make neutral raises
// before the bitmap is touched.
void apply_wb(image::_bitmap_image_common<float>& bitmap, const color::_color& white);

// True when more than one pixel in ten thousand (the quotient rounded down)
// has a largest component of at least 0.999.
bool has_overlights(const image::_bitmap_image_common<float>& bitmap);

// Softens near-clipped pixels towards white: with level d < 1 a pixel whose
// largest component l (at most 1) exceeds d becomes (1 - t) c + t per
// component, t = (d - l) / (d - 1); with d >= 1 components are clamped to 1.
void blend_overlights(image::_bitmap_image_common<float>& bitmap, float level);

// A nearest-neighbour copy of size trunc(W x scale) x trunc(H x scale) with
// the source's metadata extras; a developed RAW bitmap gives a developed RAW
// bitmap again. A size of 0 or less fails an assertion; a size beyond the
// image limits raises "Image is too large".
std::unique_ptr<image::_bitmap_image_common<float>> scale_bitmap(const image::_bitmap_image_common<float>& bitmap,
                                                                 float scale);

}  // namespace zel::raw
