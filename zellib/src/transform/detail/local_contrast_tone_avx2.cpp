// The local-contrast tone move eight pixels at a time: the C library's logf
// and expf in vector form (core/utils/libm_avx2.h), so every pixel gets the
// value tone() gives it.
#include <zel/utils/cpu_features.h>

#include "core/utils/libm_avx2.h"
#include "transform/detail/local_contrast_tone.h"

namespace zel::transformation::local_contrast {

#if ZEL_LIBM_AVX2

namespace {

using namespace utils::libm_avx2;

// log_form of eight values: L_MIN at or below FLT_MIN, log + 1 below 1, the
// value itself from 1 on (NaN included). logf runs on every lane; only the
// lanes in (FLT_MIN, 1), where it takes its ordinary path, are kept.
__attribute__((target("avx2,fma"))) inline __m256 log_form8(__m256 v, __m256 l_min) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 below = _mm256_cmp_ps(v, one, _CMP_LT_OQ);
    __m256 r = v;
    if (_mm256_movemask_ps(below) != 0)  // no logarithm for a group at or above 1
        r = _mm256_blendv_ps(v, _mm256_add_ps(log8(v), one), below);
    return _mm256_blendv_ps(r, l_min, _mm256_cmp_ps(v, _mm256_set1_ps(FLT_MIN), _CMP_LE_OQ));
}

}  // namespace

__attribute__((target("avx2,fma"))) void tone_row_avx2(float* b, const float* a, int n,
                                                       float gamma, float bmax) noexcept {
    const __m256 l_min = _mm256_set1_ps(L_MIN), g = _mm256_set1_ps(gamma);
    const __m256 top = _mm256_set1_ps(bmax), one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    // expf gives +0 below ln(2^-150) without computing; its ordinary path
    // covers the rest of the negative range.
    const __m256 underflow = _mm256_set1_ps(-0x1.9fe368p6f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 A = log_form8(_mm256_loadu_ps(a + i), l_min);
        const __m256 L = log_form8(_mm256_loadu_ps(b + i), l_min);
        __m256 h = _mm256_add_ps(A, _mm256_mul_ps(g, _mm256_sub_ps(L, A)));
        const __m256 below = _mm256_cmp_ps(h, one, _CMP_LT_OQ);
        if (_mm256_movemask_ps(below) != 0) {
            const __m256 x = _mm256_sub_ps(h, one);
            __m256 e = exp8(x);
            e = _mm256_blendv_ps(e, zero, _mm256_cmp_ps(x, underflow, _CMP_LT_OQ));
            h = _mm256_blendv_ps(h, e, below);
        }
        h = _mm256_blendv_ps(h, top, _mm256_cmp_ps(h, top, _CMP_GT_OQ));
        h = _mm256_blendv_ps(zero, h, _mm256_cmp_ps(h, zero, _CMP_GE_OQ));  // NaN -> 0
        _mm256_storeu_ps(b + i, h);
    }
    for (; i < n; ++i) b[i] = tone(a[i], b[i], gamma, bmax);
}

void tone_row(float* b, const float* a, int n, float gamma, float bmax) noexcept {
    if (utils::has_avx2_fma()) {
        tone_row_avx2(b, a, n, gamma, bmax);
        return;
    }
    for (int i = 0; i < n; ++i) b[i] = tone(a[i], b[i], gamma, bmax);
}

#else

void tone_row_avx2(float* b, const float* a, int n, float gamma, float bmax) noexcept {
    for (int i = 0; i < n; ++i) b[i] = tone(a[i], b[i], gamma, bmax);
}

void tone_row(float* b, const float* a, int n, float gamma, float bmax) noexcept {
    for (int i = 0; i < n; ++i) b[i] = tone(a[i], b[i], gamma, bmax);
}

#endif

}  // namespace zel::transformation::local_contrast
