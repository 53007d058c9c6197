// b -> B with the exponential taken eight values at a time.
//
// exp(x) for single-precision x is computed in double: with N = 32,
// x N / ln 2 = k + r (k an integer, |r| <= 1/2), exp(x) = 2^(k/N) 2^(r/N),
// 2^(k/N) from a 32-entry table whose exponent field absorbs k / N, 2^(r/N)
// from a cubic, and the product rounded once to single precision. This is
// the C library's expf on processors with FMA (the same constants, table and
// fused operations), so results agree bit for bit with std::exp there; the
// vector path is only taken on such processors.
#include "color/brightness_vector.h"

#include "core/utils/libm_avx2.h"

#include <cfloat>
#include <cstdint>

#define ZEL_B2B_AVX2 ZEL_LIBM_AVX2

namespace zel::color::detail {

#if ZEL_B2B_AVX2

namespace {

// The C library's expf and logf, eight values at a time.
using utils::libm_avx2::exp8;
using utils::libm_avx2::log8;

__attribute__((target("avx2,fma"))) void run(const float* source, float* destination, int n, float t,
                                             float limit, float (*scalar)(const void*, float),
                                             const void* mapping) noexcept {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 threshold = _mm256_set1_ps(t), top = _mm256_set1_ps(limit);
    const __m256 big = _mm256_set1_ps(88.0f), fmax = _mm256_set1_ps(FLT_MAX);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 b = _mm256_loadu_ps(source + i);
        // Every lane either at most 1 (not NaN), or inside (1, limit) with
        // b - 1 below the exponential's special range.
        const __m256 x = _mm256_sub_ps(b, one);
        const __m256 low = _mm256_cmp_ps(b, one, _CMP_LE_OQ);
        const __m256 ordinary = _mm256_and_ps(_mm256_cmp_ps(b, top, _CMP_LT_OQ), _mm256_cmp_ps(x, big, _CMP_LT_OQ));
        if (_mm256_movemask_ps(_mm256_or_ps(low, ordinary)) != 0xFF) {
            for (int j = 0; j < 8; ++j) destination[i + j] = scalar(mapping, source[i + j]);
            continue;
        }
        const __m256 e = exp8(x);
        const __m256 B = _mm256_mul_ps(e, threshold);
        // A product beyond the float range is redone by the per-value code.
        if (_mm256_movemask_ps(_mm256_andnot_ps(low, _mm256_cmp_ps(B, fmax, _CMP_GT_OQ))) != 0) {
            for (int j = 0; j < 8; ++j) destination[i + j] = scalar(mapping, source[i + j]);
            continue;
        }
        const __m256 linear = _mm256_mul_ps(b, threshold);
        __m256 out = _mm256_blendv_ps(B, linear, low);
        out = _mm256_blendv_ps(out, zero, _mm256_cmp_ps(b, zero, _CMP_LE_OQ));
        _mm256_storeu_ps(destination + i, out);
    }
    for (; i < n; ++i) destination[i] = scalar(mapping, source[i]);
}

// B -> b: 0 at or below 0, B / t up to t, 1 + log(B / t) above.
__attribute__((target("avx2,fma"))) void run_B2b(const float* source, float* destination, int n, float t,
                                                 float inverse, float (*scalar)(const void*, float),
                                                 const void* mapping) noexcept {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 threshold = _mm256_set1_ps(t), inv = _mm256_set1_ps(inverse);
    const __m256 inf = _mm256_set1_ps(__builtin_inff());
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 B = _mm256_loadu_ps(source + i);
        const __m256 ratio = _mm256_mul_ps(B, inv);
        const __m256 none = _mm256_cmp_ps(B, zero, _CMP_LE_OQ);
        const __m256 linear = _mm256_cmp_ps(B, threshold, _CMP_LE_OQ);
        // Every lane either at or below t, or with a ratio in (1, inf): the
        // logarithm's ordinary range.
        const __m256 ordinary =
            _mm256_and_ps(_mm256_cmp_ps(ratio, one, _CMP_GT_OQ), _mm256_cmp_ps(ratio, inf, _CMP_LT_OQ));
        if (_mm256_movemask_ps(_mm256_or_ps(linear, ordinary)) != 0xFF) {
            for (int j = 0; j < 8; ++j) destination[i + j] = scalar(mapping, source[i + j]);
            continue;
        }
        __m256 out = ratio;
        if (_mm256_movemask_ps(linear) != 0xFF) out = _mm256_blendv_ps(_mm256_add_ps(one, log8(ratio)), ratio, linear);
        out = _mm256_blendv_ps(out, zero, none);
        _mm256_storeu_ps(destination + i, out);
    }
    for (; i < n; ++i) destination[i] = scalar(mapping, source[i]);
}

}  // namespace

void B2b_vector(const float* source, float* destination, int n, float t, float inverse,
                float (*scalar)(const void*, float), const void* mapping) noexcept {
    run_B2b(source, destination, n, t, inverse, scalar, mapping);
}

bool b2B_vector_available() noexcept {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available;
}

void b2B_vector(const float* source, float* destination, int n, float t, float limit,
                float (*scalar)(const void*, float), const void* mapping) noexcept {
    run(source, destination, n, t, limit, scalar, mapping);
}

#else

bool b2B_vector_available() noexcept { return false; }

void B2b_vector(const float* source, float* destination, int n, float, float,
                float (*scalar)(const void*, float), const void* mapping) noexcept {
    for (int i = 0; i < n; ++i) destination[i] = scalar(mapping, source[i]);
}

void b2B_vector(const float* source, float* destination, int n, float, float,
                float (*scalar)(const void*, float), const void* mapping) noexcept {
    for (int i = 0; i < n; ++i) destination[i] = scalar(mapping, source[i]);
}

#endif

}  // namespace zel::color::detail
