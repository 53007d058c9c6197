// Pieces shared by the dynamic range mappings.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation::wand {

// The largest value of a plane (NaN samples ignored; -FLT_MAX when empty).
float plane_max(const _channel<float>& plane);

// The mean of a plane's values, summed in double.
double plane_mean(const _channel<float>& plane);

// An exposure change of EV on the brightness kernel without a mask; an EV
// that is not a number changes nothing and an infinite one is held at
// +-256 stops (B0 then reaches its floor or ceiling).
void expose(image::_internal_image* image, _task_controller* controller, float EV);

// Runs the catalogue's "chroma" transformation with the gain through the
// transformation driver.
void chroma(image::_internal_image* image, _task_controller* controller, float gain);

}  // namespace zel::transformation::wand
