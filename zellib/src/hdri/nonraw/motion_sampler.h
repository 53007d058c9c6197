// The inverse squared distance interpolation shared by the plane resampling
// and the fused resample-and-combine of the merge, so both give the same
// values sample for sample.
#pragma once

#include <cmath>
#include <cstdint>

namespace zel::hdri::detail {

// A point coinciding with a sample: 1 / d^2 at or above a quarter of FLT_MAX.
constexpr float kExactHit = 8.5070587e37f;

// Interpolates `channels` interleaved samples (stride `channels` between
// pixels, `row` floats between rows) at (sx, sy) into out. Neighbours outside
// the w x h grid do not take part; with none, out stays 0.
inline void sample_inverse_distance(const float* src, int w, int h, std::int64_t row, int channels,
                                    float sx, float sy, float* out) {
    for (int c = 0; c < channels; ++c)
        out[c] = 0.0f;
    const float fx = std::floor(sx), fy = std::floor(sy);
    // Far outside the grid: no neighbour can take part (and the casts below
    // stay in range).
    if (!(fx >= -1.0f && fx < static_cast<float>(w) && fy >= -1.0f && fy < static_cast<float>(h)))
        return;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int nx[4] = {x0, x0 + 1, x0 + 1, x0};
    const int ny[4] = {y0, y0, y0 + 1, y0 + 1};
    float weight[4];
    const float* value[4];
    int taking = 0;
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h)
            continue;
        const float dx = sx - static_cast<float>(nx[k]);
        const float dy = sy - static_cast<float>(ny[k]);
        const float wk = 1.0f / (dx * dx + dy * dy);
        const float* v = src + static_cast<std::int64_t>(ny[k]) * row +
                         static_cast<std::int64_t>(nx[k]) * channels;
        if (wk >= kExactHit) {
            for (int c = 0; c < channels; ++c)
                out[c] = v[c];
            return;
        }
        weight[taking] = wk;
        value[taking] = v;
        total += wk;
        ++taking;
    }
    for (int k = 0; k < taking; ++k) {
        const float f = weight[k] / total;
        for (int c = 0; c < channels; ++c)
            out[c] += f * value[k][c];
    }
}

}  // namespace zel::hdri::detail
