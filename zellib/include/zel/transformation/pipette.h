// Pipettes: a colour picked in the image turned into a global correction.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Scales every linear brightness by k: the brightness kernel with
// EV = ln k / ln 2 (without a mask only B0 changes).
void white_pipette_kernel(image::_internal_image* image, _task_controller* controller, float k,
                          const _channel<float>* mask);

// Removes the amount x of white from every pixel's D (bleaching-absolute with
// -x), never beyond the boundary of human vision at the pixel's hue.
void black_pipette_kernel(image::_internal_image* image, _task_controller* controller, float x,
                          const _channel<float>* mask);

}  // namespace zel::transformation
