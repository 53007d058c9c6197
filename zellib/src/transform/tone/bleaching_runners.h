// The row passes shared by the three bleaching transformations: each row is
// converted from the working image's planes (b, e, f) to linear DEF, its D
// changed, and converted back, rows in parallel.
#pragma once

#include <zel/channel.h>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation::bleaching {

// D := D + u with u = amount (times the weight w with a mask); a negative u
// stops at the floor where the pixel's chroma reaches the locus maximum for
// its hue (0 for neutral pixels).
void run_add(image::_internal_image& image, _task_controller& controller, float amount,
             const _channel<float>* mask);

// D := D * factor, or D * ((factor - 1) * w + 1) with a mask.
void run_mult(image::_internal_image& image, _task_controller& controller, float factor,
              const _channel<float>* mask);

// D := value, with a mask only where w is not 0 (NaN counts as not 0).
void run_set(image::_internal_image& image, _task_controller& controller, float value,
             const _channel<float>* mask);

// The mean linear brightness of the pixels brighter than FLT_MIN (with a mask
// only those of weight > 0), summed in double; -1 when there is none. Rows in
// parallel, one progress step per row.
double mean_linear_brightness(const image::_internal_image& image, _task_controller& controller,
                              const _channel<float>* mask);

// The per-pixel rules, over rows of n values (w null without a mask).
void add_row(float* D, float* E, float* F, const float* w, int n, float amount);
void mult_row(float* D, const float* w, int n, float factor);
void set_row(float* D, const float* w, int n, float value);

}  // namespace zel::transformation::bleaching
