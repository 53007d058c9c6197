// Reduction and sampling of planes for the motion estimation.
#include <zel/hdri/plane_motion.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include "hdri/motion/patch_row_avx2.h"

namespace zel::hdri {

// Each output sample is the mean of a scale x scale block; trailing rows and columns that do not
// fill a block are dropped, so width 1003 at scale 2 gives 501.
_channel<float> downscale_box(const _channel<float>& plane, int scale) {
    ZEL_ASSERT(scale > 1);
    const int w = plane.width() / scale;
    const int h = plane.height() / scale;
    // Every sample is written below: no zero fill; rows in parallel.
    _channel<float> out(0, 0);
    out.resize(w, h);
    const float area = static_cast<float>(scale) * static_cast<float>(scale);
    threads::parallel_for(0, h, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            float* dst = out[row];
            for (int col = 0; col < w; ++col) {
                float sum = 0.0f;
                for (int j = 0; j < scale; ++j) {
                    const float* src = plane[row * scale + j] + static_cast<std::int64_t>(col) * scale;
                    for (int i = 0; i < scale; ++i)
                        sum += src[i];
                }
                dst[col] = sum / area;
            }
        }
    });
    return out;
}

namespace {

// The four samples around (x, y), weighted by exp(-(dx^2 + dy^2)) or, for
// Bilinear, by (1 - |dx|)(1 - |dy|).
template <bool Bilinear>
float sample_2x2(const _channel<float>& plane, float x, float y) {
    // Coordinates outside [0, w - 1] x [0, h - 1] give the lowest finite float.
    const int w = plane.width();
    const int h = plane.height();
    // Also refuses NaN coordinates.
    if (!(x >= 0.0f && y >= 0.0f && x <= static_cast<float>(w - 1) &&
          y <= static_cast<float>(h - 1)))
        return -3.4028235e38f;
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int x0 = static_cast<int>(fx0);
    const int y0 = static_cast<int>(fy0);
    const float dx = x - fx0;
    const float dy = y - fy0;
    // exp(-(dx^2 + dy^2)) factors into a column and a row weight.
    const bool right = x0 + 1 < w;
    const bool below = y0 + 1 < h;
    const float wx0 = Bilinear ? 1.0f - dx : std::exp(-dx * dx);
    const float wy0 = Bilinear ? 1.0f - dy : std::exp(-dy * dy);
    const float wx1 = !right ? 0.0f : Bilinear ? dx : std::exp(-(1.0f - dx) * (1.0f - dx));
    const float wy1 = !below ? 0.0f : Bilinear ? dy : std::exp(-(1.0f - dy) * (1.0f - dy));
    const float* r0 = plane.data() + static_cast<std::int64_t>(y0) * w + x0;
    float top = wx0 * r0[0];
    if (right)
        top += wx1 * r0[1];
    float sum = wy0 * top;
    if (below) {
        const float* r1 = r0 + w;
        float bottom = wx0 * r1[0];
        if (right)
            bottom += wx1 * r1[1];
        sum += wy1 * bottom;
    }
    // Dividing by the weight sums makes the weights total 1: bilinear dx = 0.25 weighs the columns
    // 0.75 and 0.25, while the Gaussian form weighs them exp(-0.0625) and exp(-0.5625) before the
    // division.
    return sum / ((wx0 + wx1) * (wy0 + wy1));
}

}  // namespace

float sample_gauss2x2(const _channel<float>& plane, float x, float y) {
    return sample_2x2<false>(plane, x, y);
}

float sample_bilinear2x2(const _channel<float>& plane, float x, float y) {
    return sample_2x2<true>(plane, x, y);
}

namespace {

// One row (offset j) of a patch read through the motion; eight samples at a
// time where the processor allows, with the same values.
void fill_patch_row(const _channel<float>& plane, float x, float y, float c, float s,
                    float shift_x, float shift_y, int radius, int j, float* out) {
    // Row offset of the patch point before rotation; u below is its column offset, and the point
    // sampled is (c u - s v, c v + s u).
    const float v = y + static_cast<float>(j) - shift_y;
    int i = -radius;
    const std::int64_t w = plane.width(), h = plane.height();
    // The vector path needs a non-empty plane whose indices up to w (h + 1) fit 32 bits, and a
    // processor with AVX2 and FMA; it returns how many samples it wrote, and the loop below makes
    // the rest.
    if (w > 0 && h > 0 && w * (h + 1) < std::int64_t(0x7fffffff) && utils::has_avx2_fma()) {
        const int done = detail::patch_row_avx2(plane.data(), int(w), int(h), x, y, c, s, shift_x, shift_y,
                                                radius, j, out);
        i += done;
        out += done;
    }
    for (; i <= radius; ++i) {
        const float u = x + static_cast<float>(i) - shift_x;
        *out++ = sample_bilinear2x2(plane, c * u - s * v, c * v + s * u);
    }
}

// Rows j = -radius .. radius are written one after another, side floats each, so out must hold
// side x side floats.
void fill_patch(const _channel<float>& plane, float x, float y, float angle, float shift_x,
                float shift_y, int radius, float* out) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const int side = 2 * radius + 1;
    for (int j = -radius; j <= radius; ++j, out += side)
        fill_patch_row(plane, x, y, c, s, shift_x, shift_y, radius, j, out);
}

}  // namespace

// Row j + radius, column i + radius of the result holds the sample for offsets (i, j), with side =
// 2 radius + 1.
_channel<float> sample_patch(const _channel<float>& plane, float x, float y, float angle,
                             float shift_x, float shift_y, int radius) {
    const int side = 2 * radius + 1;
    _channel<float> patch(side, side);
    fill_patch(plane, x, y, angle, shift_x, shift_y, radius, patch.data());
    return patch;
}

// Sizes must match and be non-empty; sums in double over all samples of both planes in order.
float mean_abs_difference(const _channel<float>& patch, const _channel<float>& sample) {
    const int width = patch.width();
    const int height = patch.height();
    ZEL_ASSERT(width == sample.width());
    ZEL_ASSERT(height == sample.height());
    const std::int64_t length = patch.size();
    ZEL_ASSERT(length > 0);
    double sum = 0.0;
    const float* a = patch.data();
    const float* b = sample.data();
    for (std::int64_t i = 0; i < length; ++i)
        sum += std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
    return static_cast<float>(sum / static_cast<double>(length));
}

namespace internal {

// The cost of a candidate patch without building it (see refine_point.cpp).
float patch_cost(const _channel<float>& plane, float x, float y, float angle, float shift_x,
                 float shift_y, int radius, const _channel<float>& reference, float limit,
                 std::vector<float>& row) {
    // Same samples as sample_patch followed by mean_abs_difference, but one row at a time into the
    // reusable buffer row, so no patch is built; reference must hold side x side samples in row
    // order.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const int side = 2 * radius + 1;
    row.resize(static_cast<std::size_t>(side));
    const double length = static_cast<double>(side) * side;
    const float* ref = reference.data();
    double sum = 0.0;
    for (int j = -radius; j <= radius; ++j) {
        fill_patch_row(plane, x, y, c, s, shift_x, shift_y, radius, j, row.data());
        for (int i = 0; i < side; ++i)
            sum += std::fabs(static_cast<double>(row[i]) - static_cast<double>(*ref++));
        // The sum only grows: once the mean exceeds the limit it stays above.
        if (limit < FLT_MAX && sum / length > limit)
            return -1.0f;
    }
    // Returns -1 above when a partial mean passes limit (a limit of FLT_MAX or more disables
    // that), otherwise the full mean.
    return static_cast<float>(sum / length);
}

}  // namespace internal

}  // namespace zel::hdri
