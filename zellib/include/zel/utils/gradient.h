// Synthetic working images filled with gradients (colour swatches, slider
// backgrounds).
#pragma once

#include <memory>

namespace zel::image {
class _internal_image;
}

namespace zel::utils {

// The reference brightness (> 0) and one (begin, end) pair per plane. The first
// pair is called Bbeg, Bend for make_gradient and bbeg, bend for
// make_gradient_linlog; both names address the same floats.
struct _gradient_range {
    float B0;
    union {
        float Bbeg;
        float bbeg;
    };
    union {
        float Bend;
        float bend;
    };
    float ebeg;
    float eend;
    float fbeg;
    float fend;
};

// HORIZONTAL varies along the row (left to right), VERTICAL along the column
// (top to bottom).
enum _gradient_orientation : int { HORIZONTAL = 0, VERTICAL = 1 };

// A working image of B0 = range.B0 whose linear brightness runs from Bbeg to
// Bend and whose e and f run from their begin to their end value. A gradient
// along a side of one pixel holds the begin values.
std::unique_ptr<image::_internal_image> make_gradient(int width, int height,
                                                     const _gradient_range& range,
                                                     _gradient_orientation orientation);

// A working image of B0 = range.B0 filled in polar form: the three pairs run
// over the Bch coordinates (brightness from bbeg to bend, normalised chroma
// from ebeg to eend, hue in radians from fbeg to fend), converted into the
// image's qor coordinates with B0 as brightness reference.
std::unique_ptr<image::_internal_image> make_gradient_linlog(int width, int height,
                                                             const _gradient_range& range,
                                                             _gradient_orientation orientation);

}  // namespace zel::utils
