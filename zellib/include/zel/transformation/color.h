// Colour kernels: every one changes only the chromaticity (e, f) of the
// pixels, through the chromaticity grid (zel/transformation/grid.h); the
// Bradford white balance also scales the linear brightness.
//
// A mask, when given, is a plane of the image's width and height whose value
// w weighs the effect at each pixel: w <= 0 leaves the pixel as it was, 1
// gives the full effect.
#pragma once

#include <zel/channel.h>

#include <array>
#include <vector>

namespace zel {
class _task_controller;
namespace color {
class _colorspace;
}
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Multiplies low chroma by `gain` (> 0) along a smooth curve that keeps the
// white point and the boundary of human vision in place.
void chroma_kernel(image::_internal_image* image, _task_controller* controller, float gain,
                   const _channel<float>* mask);

// As chroma_kernel with one gain per hue sector (red, yellow, green, cyan,
// blue, magenta), blended smoothly between the sector centres.
void color_equalizer_kernel(image::_internal_image* image, _task_controller* controller,
                            const std::array<float, 6>& gains, const _channel<float>* mask);

// Turns every hue by `angle` radians, keeping the normalised chroma.
void hue_kernel(image::_internal_image* image, _task_controller* controller, float angle,
                const _channel<float>* mask);

// Pulls chromaticities outside the boundary of human vision radially onto it.
void gamut_clip_kernel(image::_internal_image* image, _task_controller* controller);

// Pulls chromaticities outside the device gamut of `space` (in device
// values) radially onto its boundary.
void gamut_mapping_kernel(image::_internal_image* image, _task_controller* controller,
                          const color::_colorspace& space);

// White balance: maps the source chromaticity (srce, srcf) onto the
// destination (dste, dstf) and every other chromaticity accordingly. The
// locus variant rotates the lifted chromaticity (sqrt(1 - e^2 - f^2), e, f)
// on the unit sphere; the Bradford variant adapts XYZ by the Bradford cone
// responses and also scales the linear brightness (bad argument when a cone
// response of the source or destination is zero or not finite). Neither
// clips to the human gamut; the transformations do that afterwards.
void white_balance_locus(image::_internal_image* image, _task_controller* controller, float srce,
                         float srcf, float dste, float dstf, const _channel<float>* mask);
void white_balance_bradford(image::_internal_image* image, _task_controller* controller, float srce,
                            float srcf, float dste, float dstf, const _channel<float>* mask);

// One colour-correction move: the source chromaticity and its target.
struct _cc_move {
    float e, f, en, fn;
};

// Moves each source to its target and drags its surroundings along within
// a radius of half its distance to white and to every other source (runtime
// error "Point {0} movement is too big " when a move exceeds its radius).
// No moves: the image is unchanged. No gamut clip.
void color_correction_kernel(image::_internal_image* image, _task_controller* controller,
                             const std::vector<_cc_move>& moves, const _channel<float>* mask);

}  // namespace zel::transformation
