// Local contrast: every pixel's logarithmic brightness is moved away from
// (gamma > 1) or towards (gamma < 1) the logarithmic brightness of a local
// average of the B plane. In linear terms B' = Bavg * (B / Bavg)^gamma.
//
// Each kernel runs in two phases: the average of the B plane (progress
// 0 .. 0.95) and the tone pass (0.95 .. 1). Only the B plane changes. A mask,
// when given, is a plane of the image's size weighing the effect per pixel
// (weights <= 0 leave the pixel as it was); the averages are masked as well.
// The kernels check no parameters.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Around the Gaussian average of the given radius.
void local_contrast_kernel(image::_internal_image* image, _task_controller* controller,
                           float radius, float gamma, float threshold, const _channel<float>* mask);

// Around the edge-aware average (range threshold sigma).
void local_contrast2_kernel(image::_internal_image* image, _task_controller* controller,
                            float radius, float gamma, float threshold, const _channel<float>* mask,
                            float sigma);

// Around the fast edge-aware average (range threshold sigma, tolerance
// maskthreshold, downsampling threshold gridradius).
void local_contrast3_kernel(image::_internal_image* image, _task_controller* controller,
                            float radius, float gamma, float threshold, float maskthreshold,
                            float gridradius, const _channel<float>* mask, float sigma);

// The tone pass against a ready average of the B plane (same size): the log
// form of each pixel (1 + ln b below 1, b above, 1 + ln FLT_MIN at or below
// FLT_MIN) becomes A + gamma * (P - A), mapped back to lin-log and held within
// [0, 1 + ln(FLT_MAX / B0)]. Rows run in parallel with one progress step each.
// The threshold is accepted for the callers' sake and does not change the
// result.
void local_contrast_apply_average(image::_internal_image* image, _task_controller* controller,
                                  const _channel<float>& average, float gamma, float threshold,
                                  const _channel<float>* mask);

}  // namespace zel::transformation
