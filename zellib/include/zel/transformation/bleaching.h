// Bleaching kernels: change the white component D of every pixel in the
// linear DEF space, keeping E and F (and so the hue).
//
// The kernels check no parameters and make no neutral-value test; an image
// without rows or columns is left untouched without progress reports. A mask,
// when given, is a plane of the image's width and height weighing the effect.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Adds `amount` (times the mask value) to D. A negative amount removes white,
// but never beyond the point where the pixel's chroma reaches the boundary of
// human vision at its hue (0 for neutral pixels).
void bleaching_absolute_kernel(image::_internal_image* image, _task_controller* controller,
                               float amount, const _channel<float>* mask);

// Adds `white` percent of the image's mean linear brightness to D (mean over
// the pixels brighter than FLT_MIN, and with a mask over those of weight > 0;
// progress 0 .. 0.3), as bleaching_absolute_kernel does (0.3 .. 1). An image
// with no such pixel is left unchanged.
void bleaching_baverage_kernel(image::_internal_image* image, _task_controller* controller,
                               float white, const _channel<float>* mask);

// Multiplies D by 2^power; power <= -126 sets D to 0 and power >= 128 to
// FLT_MAX (with a mask only where the weight is not 0); powers whose factor
// rounds to 1 change nothing.
void bleaching_relative_kernel(image::_internal_image* image, _task_controller* controller,
                               float power, const _channel<float>* mask);

}  // namespace zel::transformation
