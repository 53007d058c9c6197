// The lin-log gamma eight values at a time: the C library's powf in vector
// form (core/utils/libm_avx2.h), so every value gets what gamma_target gives
// it. A group holding a value the vector powf does not take (zero, negative
// or denormal, or a result near the single-precision limits) runs through
// gamma_target.
#include <zel/utils/cpu_features.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/utils/libm_avx2.h"
#include "transform/tone/gamma_row.h"

namespace zel::transformation::tone_gamma {

namespace {

void scalar_row(float* b, int n, float gamma, float bmax) noexcept {
    for (int i = 0; i < n; ++i) b[i] = gamma_target(b[i], gamma, bmax);
}

#if ZEL_LIBM_AVX2

using namespace utils::libm_avx2;

__attribute__((target("avx2,fma"))) void vector_row(float* b, int n, float gamma,
                                                    float bmax) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f), g = _mm256_set1_ps(gamma);
    const __m256 top = _mm256_set1_ps(bmax), smallest = _mm256_set1_ps(FLT_MIN);
    const __m256d gd = _mm256_set1_pd(gamma);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(b + i);
        const __m256 low = _mm256_cmp_ps(v, one, _CMP_LE_OQ);
        __m256 t = _mm256_add_ps(_mm256_mul_ps(g, _mm256_sub_ps(v, one)), one);
        t = _mm256_blendv_ps(top, t, _mm256_cmp_ps(t, top, _CMP_LE_OQ));  // NaN -> bmax
        if (_mm256_movemask_ps(low) == 0) {  // no power for a group above 1
            _mm256_storeu_ps(b + i, t);
            continue;
        }
        // Lanes at or below 1 must be normal and positive for the vector powf.
        const __m256 odd = _mm256_andnot_ps(_mm256_cmp_ps(v, smallest, _CMP_GE_OQ), low);
        __m256 big;
        const __m256 p = pow8(v, gd, big);
        if (_mm256_movemask_ps(_mm256_or_ps(odd, _mm256_and_ps(big, low))) != 0) {
            scalar_row(b + i, 8, gamma, bmax);
            continue;
        }
        _mm256_storeu_ps(b + i, _mm256_blendv_ps(t, p, low));
    }
    scalar_row(b + i, n - i, gamma, bmax);
}

#endif

// Whether powf takes its ordinary path for this exponent: not zero,
// infinite or NaN.
bool ordinary_exponent(float gamma) noexcept {
    std::uint32_t iy;
    std::memcpy(&iy, &gamma, sizeof iy);
    return 2 * iy - 1 < 2u * 0x7f800000u - 1;
}

}  // namespace

void gamma_row(float* b, int n, float gamma, float bmax) noexcept {
#if ZEL_LIBM_AVX2
    if (utils::has_avx2_fma() && ordinary_exponent(gamma)) {
        vector_row(b, n, gamma, bmax);
        return;
    }
#endif
    scalar_row(b, n, gamma, bmax);
}

}  // namespace zel::transformation::tone_gamma
