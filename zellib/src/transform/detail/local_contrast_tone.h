// The tone move of the local-contrast kernels: each pixel's log brightness
// moves by gamma relative to the log brightness of its average.
#pragma once

#include <cfloat>
#include <cmath>

namespace zel::transformation::local_contrast {

// 1 + ln(FLT_MIN): the log form of every value at or below FLT_MIN.
inline const float L_MIN = static_cast<float>(std::log(static_cast<double>(FLT_MIN)) + 1.0);

// The highest lin-log value, the one of FLT_MAX, for an image of
// reference brightness B0.
inline float tone_bmax(double B0) noexcept {
    return static_cast<float>(std::log(static_cast<double>(FLT_MAX) / B0) + 1.0);
}

// The log form 1 + ln(B / B0) of a lin-log value.
inline float log_form(float b) noexcept {
    if (b <= FLT_MIN) return L_MIN;
    if (b < 1.0f) return std::log(b) + 1.0f;
    return b;
}

// The new lin-log value of a pixel b whose average is a, held within
// [0, bmax] (NaN gives 0).
inline float tone(float a, float b, float gamma, float bmax) noexcept {
    const float A = log_form(a);
    float h = A + gamma * (log_form(b) - A);
    if (h < 1.0f) h = std::exp(h - 1.0f);
    if (h > bmax) h = bmax;
    if (!(h >= 0.0f)) h = 0.0f;
    return h;
}

// b[i] = tone(a[i], b[i], gamma, bmax) for i in [0, n); eight pixels at a
// time on processors with AVX2 and FMA, with the same results.
void tone_row(float* b, const float* a, int n, float gamma, float bmax) noexcept;

// The vector form; only where zel::utils::has_avx2_fma().
void tone_row_avx2(float* b, const float* a, int n, float gamma, float bmax) noexcept;

}  // namespace zel::transformation::local_contrast
