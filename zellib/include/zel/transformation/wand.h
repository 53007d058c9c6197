// Dynamic range mapping: the working image's brightness range mapped onto a
// display of a given contrast ratio and peak brightness Bmax.
//
// - contrast family: a gamma on the log brightness so that the brightest
//   pixel lands at ln(contrast / 16), an exposure putting it at Bmax, two
//   local-contrast passes and a chroma boost;
// - highlights: the mean brightness set to 0.25494695, a little white
//   removed, and the local averages above a highlight level compressed;
// - shadow/highlight family: a black point, a two-segment tone curve on the
//   local average of the brightness (detail kept), an exposure, two
//   local-contrast passes and a chroma boost.
//
// The prefixes of the member names choose the local average: none the
// Gaussian, 2 the edge-aware, 3 the fast edge-aware one. The chroma boost runs
// the catalogue's "chroma" transformation by name. Nothing here checks
// parameters; no mask is read.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// The averaging radius: 1 % of the shorter side, held within [20, 100].
float wand_mask_radius(const image::_internal_image& image);

// The global gamma that brings the largest b to ln(contrast / 16): 1 when the
// largest b is at most 1.001.
float wand_contrast_gamma(const image::_internal_image& image, float contrast);

// Removes white in proportion to the darkest local (Gaussian, radius) average
// of the brightness relative to the mean one (progress 0 .. 0.5 the average,
// 0.5 .. 1 the bleaching).
void wand_black_point(image::_internal_image* image, _task_controller* controller, float radius);

// The shadow/highlight tone curve against a ready average of the B plane,
// then the exposure that puts the brightest average at Bmax / 2 (B0 becomes
// 32 Bmax / contrast), two local-contrast passes and the chroma boost. An
// average whose mean is below 1 leaves the image alone. A segment of the
// curve narrower than 0.001 (a mean at most 0.001 above 1; a largest average
// at most 0.001 above the mean, as in a uniform image) or with a slope that
// is not a positive finite float keeps slope 1, and the next segment starts
// where it ends: the curve is continuous and rising for every mean and
// largest average, and a uniform image stays uniform.
void wand_shl_tone_kernel(image::_internal_image* image, _task_controller* controller,
                          const _channel<float>& average, float contrast, float Bmax);

void wand_contrast_kernel(image::_internal_image* image, _task_controller* controller,
                          float contrast, float Bmax);
void wand_contrast2_kernel(image::_internal_image* image, _task_controller* controller,
                           float contrast, float Bmax);
void wand_contrast3_kernel(image::_internal_image* image, _task_controller* controller,
                           float contrast, float Bmax, float maskthreshold, float gridradius);

// Bavg <= FLT_MIN (or NaN) takes the image's mean brightness.
void wand_highlights_kernel(image::_internal_image* image, _task_controller* controller,
                            float Bavg);

void wand_shl_kernel(image::_internal_image* image, _task_controller* controller, float contrast,
                     float Bmax);
void wand_shl2_kernel(image::_internal_image* image, _task_controller* controller, float contrast,
                      float Bmax);
void wand_shl3_kernel(image::_internal_image* image, _task_controller* controller, float contrast,
                      float Bmax, float maskthreshold, float gridradius);

}  // namespace zel::transformation
