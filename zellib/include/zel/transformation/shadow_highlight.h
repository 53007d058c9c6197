// Shadow and highlight: the local average of the brightness is moved along a
// tone curve of slope `shadow` below an invariant level and `highlight`
// above it (in log units), and every pixel keeps its detail (its log distance
// from the average) times lcntr_adj.
//
// Runners: the average of the B plane (progress 0 .. 0.5), then the tone
// kernel (0.5 .. 1). Only the B plane changes. A mask, when given, weighs the
// effect per pixel (weights <= 0 leave the pixel as it was); the averages are
// masked as well. Nothing here checks parameters.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// One invariant brightness Binvariant (linear, same units as B0).
void shadow_highlight_gauss(image::_internal_image* image, _task_controller* controller,
                            float radius, float shadow, float highlight, float Binvariant,
                            float lcntr_adj, const _channel<float>* mask);
void shadow_highlight_advanced(image::_internal_image* image, _task_controller* controller,
                               float radius, float shadow, float highlight, float Binvariant,
                               float lcntr_adj, float sigma, const _channel<float>* mask);
void shadow_highlight_fast(image::_internal_image* image, _task_controller* controller,
                           float radius, float shadow, float highlight, float Binvariant,
                           float lcntr_adj, float maskthreshold, float gridradius, float sigma,
                           const _channel<float>* mask);

// Two thresholds: averages below shadow_threshold follow the shadow slope,
// above highlight_threshold the highlight slope, in between they stay.
void shadow_highlight2_gauss(image::_internal_image* image, _task_controller* controller,
                             float radius, float shadow, float highlight, float shadow_threshold,
                             float highlight_threshold, float lcntr_adj,
                             const _channel<float>* mask);
void shadow_highlight2_advanced(image::_internal_image* image, _task_controller* controller,
                                float radius, float shadow, float highlight, float shadow_threshold,
                                float highlight_threshold, float lcntr_adj, float sigma,
                                const _channel<float>* mask);
void shadow_highlight2_fast(image::_internal_image* image, _task_controller* controller,
                            float radius, float shadow, float highlight, float shadow_threshold,
                            float highlight_threshold, float lcntr_adj, float maskthreshold,
                            float gridradius, float sigma, const _channel<float>* mask);

// The tone kernels against a ready average of the B plane (same size). A side
// whose slope is within 0.001 of 1 is neutral: pixels whose average lies on
// that side keep their value; with both sides neutral the kernel only reports
// progress 1. Results lie within [0, 1 + ln(FLT_MAX / B0)]. Rows run in
// parallel with one progress step each.
void shadow_highlight_tone_kernel(image::_internal_image* image, _task_controller* controller,
                                  const _channel<float>& average, float shadow, float highlight,
                                  float Binvariant, float lcntr_adj, const _channel<float>* mask);
void shadow_highlight2_tone_kernel(image::_internal_image* image, _task_controller* controller,
                                   const _channel<float>& average, float shadow, float highlight,
                                   float shadow_threshold, float highlight_threshold,
                                   float lcntr_adj, const _channel<float>* mask);

}  // namespace zel::transformation
