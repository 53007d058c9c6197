// Global tone kernels: exposure (brightness), gamma on the logarithmic
// brightness (contrast) and chromaticity replacement (toning).
//
// A mask, when given, is a plane of the image's width and height whose value
// w weighs the effect at each pixel: 0 leaves the pixel as it was, 1 gives the
// full effect.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Scales every pixel's linear brightness by 2^EV. Without a mask only the
// reference brightness B0 changes (held within [FLT_MIN, FLT_MAX]) and
// progress 1 is reported; with a mask each pixel's linear brightness is
// multiplied by (2^EV - 1) * w + 1 (capped at FLT_MAX) and B0 stays.
void brightness_kernel(image::_internal_image* image, _task_controller* controller, float EV,
                       const _channel<float>* mask);

// Maps every linear brightness B to Binvariant^(1 - gamma) * B^gamma, so that
// Binvariant keeps its brightness: a gamma on the lin-log plane (progress
// 0 .. 0.99), then an exposure change (0.99 .. 1). With a mask the plane is
// blended by w and the exposure change is masked as well.
void contrast_kernel(image::_internal_image* image, _task_controller* controller, float gamma,
                     float Binvariant, const _channel<float>* mask);

// Replaces every pixel's chromaticity (e, f) by the tone; the brightness is
// kept. With a mask e and f move by w towards the tone.
void toning_kernel(image::_internal_image* image, _task_controller* controller, float e, float f,
                   const _channel<float>* mask);

// The largest lin-log brightness relative to a reference of 1:
// 1 + ln(FLT_MAX) = 89.72284.
float tone_bmax() noexcept;

}  // namespace zel::transformation
