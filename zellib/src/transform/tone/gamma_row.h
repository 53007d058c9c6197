// The gamma of the "contrast" transformation on lin-log values: b^gamma up
// to 1 (linear part), a slope of gamma above (logarithmic part).
#pragma once

#include <cmath>

namespace zel::transformation::tone_gamma {

// The gamma of one value, held at bmax (NaN and overflow of the
// logarithmic part give bmax).
inline float gamma_target(float b, float gamma, float bmax) noexcept {
    if (b <= 1.0f) return std::pow(b, gamma);
    const float t = gamma * (b - 1.0f) + 1.0f;
    return t <= bmax ? t : bmax;
}

// b[i] = gamma_target(b[i], gamma, bmax) for i in [0, n); eight values at a
// time on processors with AVX2 and FMA, with the same results.
void gamma_row(float* b, int n, float gamma, float bmax) noexcept;

}  // namespace zel::transformation::tone_gamma
