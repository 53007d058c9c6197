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

namespace zel {
class _task_controller;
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

}  // namespace zel::transformation
