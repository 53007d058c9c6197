// The image pyramid of the sQor codec: depth and level sizes, 3:1
// reduction, quantiser scales, quantisation, dequantisation, the 1:3
// prediction, and the building and reconstruction of the quantised pyramid.
//
// Every rounding step here is part of the stored format: files written today
// must decode identically forever. Expressions are evaluated in double
// precision and narrowed to single precision exactly where noted.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <zel/iQor/image_t.h>

namespace zel {
class _task_controller;
}

namespace zel::iQor {

// Number of 3:1 reductions for an image ("Assertion 'width > 0 && height > 0'").
// The natural logarithm of min(w, h) * 0.1f / ln 3 (single-precision
// steps), truncated; 0 below 30, 1 from 30, 2 from 82, ... 7 from 12048.
int pyramid_depth(int width, int height);

// The size of the next coarser level: ((w + 2) / 3, (h + 2) / 3).
inline std::pair<int, int> coarser_size(int width, int height) {
    return {(width + 2) / 3, (height + 2) / 3};
}

// Sizes a vector of quantised levels for a full size: the last entry gets
// width x height, each earlier one the coarser size of the next.
void size_levels(std::vector<_quant_image>& quants, int width, int height);

// The quantiser scales from the coarsest level (index 0) to the full size
// (index depth): precision clamped to [0.01, 100], s[depth] = 100 / p, each
// coarser scale three times the next, capped at 10000.
std::vector<float> quantiser_scales(float precision, int depth);

// The brightness multiplier of a scale: 0.3f * s narrowed to float.
float brightness_multiplier(float scale);

// 3:1 reduction of one plane (w x h, packed) into ((w+2)/3) x ((h+2)/3).
void reduce_plane(const float* src, int width, int height, float* dst);
// The three planes of `src` into `dst`, which must have the coarser size.
void reduce(const _image_t<float>& src, _image_t<float>& dst);

// 1:3 interpolation of a sequence of (length + 2) / 3 coarse samples to
// `length` outputs (length >= 4); `stride` steps through the input.
void interpolate_line(const float* coarse, std::int64_t stride, int length, float* out);
// Predicts a width x height level from `coarse` (whose size must be the
// coarser size of width x height) into the three planes of `fine`, which
// must be width x height. Columns first, then rows.
void predict(const _image_t<float>& coarse, _image_t<float>& fine);

// The column pass of predict() for one plane: the cw x ((h + 2) / 3) coarse
// plane interpolated down its columns into cw x h samples at `mid`.
void predict_columns(const float* coarse, int cw, int h, float* mid);

// predict() and quantise_residual() in one pass, for a prediction that is
// not needed afterwards: the prediction is made row by row as it is
// quantised, never held whole. Same results and errors as the two calls.
void predict_and_quantise_residual(const _image_t<float>& coarse, const _image_t<float>& source, float scale,
                                   _quant_image& out, _task_controller* progress);

// Quantises a level directly (the coarsest level) with scale s.
void quantise_direct(const _image_t<float>& level, float scale, _quant_image& out);
// Quantises the residual of `source` against `prediction` with scale s.
// A NaN raises "original b value is NaN", "original ef value is NaN",
// "predict b value is NaN" or "predict ef value is NaN".
void quantise_residual(const _image_t<float>& source, const _image_t<float>& prediction, float scale,
                       _quant_image& out, _task_controller* progress);

// Dequantises a direct level into the start of `out`'s planes (packed with
// the level's width).
void dequantise_direct(const _quant_image& quant, float scale, _image_t<float>& out);
// Dequantises a residual level and adds the prediction, into the start of
// `out`'s planes. `out` may be the prediction itself.
void dequantise_residual(const _quant_image& quant, const _image_t<float>& prediction, float scale,
                         _image_t<float>& out);

// The compressor's pyramid: levels[0] is the full size, levels[depth] the
// coarsest. quants gets depth + 1 entries: quants[0] the coarsest level
// quantised directly, quants[i] the residual of levels[depth - i].
void build_pyramid(const std::vector<const _image_t<float>*>& levels, const std::vector<float>& scales,
                   std::vector<_quant_image>& quants, _task_controller* progress);

// The decompressor's reconstruction of the quantised pyramid into `out`,
// whose size is the full size; the last pass fills all of it.
void reconstruct(const std::vector<_quant_image>& quants, const std::vector<float>& scales,
                 _image_t<float>& out, _task_controller* progress);

}  // namespace zel::iQor
