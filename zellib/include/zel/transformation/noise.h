// Noise reduction: edge-preserving smoothing of the brightness plane, joint
// edge-preserving smoothing of the chromatic planes, and decolouring of the
// darkest pixels.
//
// The two bilateral filters weigh a neighbour by e^(-16 q / s^2) in steps of
// 1/64 in the exponent, cut to 0 from q >= s^2 on: spatially with q the
// squared pixel distance and s the radius (so only the disc of that radius
// counts), in range with q a squared value difference and s = sigma / 100.
// A mask, when given, is a plane of the image's size blending filtered and
// original values per pixel (weights <= 0 leave the pixel as it was). The
// kernels check no parameters; rows run in parallel and the results do not
// depend on the number of threads.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Smooths the B plane; neighbours whose b differs from the centre by
// sigma / 30 or more do not count.
void nr_brightness_kernel(image::_internal_image* image, _task_controller* controller, float radius,
                          float sigma, const _channel<float>* mask);

// Smooths e and f, weighing neighbours by brightness and chroma differences
// (chroma scaled by b where b < 1, so dark pixels' colour differences count
// less). B is not changed.
void nr_chromatic_kernel(image::_internal_image* image, _task_controller* controller, float radius,
                         float sigma, const _channel<float>* mask);

// Moves e and f of every pixel whose linear brightness B lies below t towards
// 0 by the factor 1 - B / t (fully neutral at B = 0). B is not changed.
void nr_dark_kernel(image::_internal_image* image, _task_controller* controller, float t);

}  // namespace zel::transformation
