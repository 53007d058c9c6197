// Quantised residuals eight samples at a time. Per sample, as the scalar
// rule: v = f32((double(x) - double(y)) * double(M)), then
// t = double(f32(double(v) + 0.5)) and floor(t) saturated to the type (a NaN
// t gives the type's minimum). floor, then a clamp to [min, max] before the
// conversion, gives the same integer as the scalar truncate-and-adjust.
#include "codec/sqor/residual_avx2.h"

#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::iQor::detail {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// Four quantised samples as int32, clamped to [lo, hi].
__attribute__((target("avx2"))) inline __m128i quantise4(__m128 x, __m128 y, __m256d M, __m256d lo, __m256d hi) {
    const __m128 v = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(x), _mm256_cvtps_pd(y)), M));
    const __m256d t =
        _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(v), _mm256_set1_pd(0.5))));
    // max_pd gives its second operand when the first is NaN: NaN -> lo.
    const __m256d q = _mm256_min_pd(_mm256_max_pd(_mm256_floor_pd(t), lo), hi);
    return _mm256_cvttpd_epi32(q);
}

// All ones in lanes where x or y is NaN, as a bit mask.
__attribute__((target("avx2"))) inline int nan_lanes(__m256 x, __m256 y) {
    return _mm256_movemask_ps(_mm256_or_ps(_mm256_cmp_ps(x, x, _CMP_UNORD_Q), _mm256_cmp_ps(y, y, _CMP_UNORD_Q)));
}

template <typename Q>
__attribute__((target("avx2"))) inline std::int64_t residuals(const float* x, const float* y, std::int64_t i,
                                                              std::int64_t end, float M, Q* out) {
    const __m256d m = _mm256_set1_pd(static_cast<double>(M));
    const __m256d lo = _mm256_set1_pd(static_cast<double>(std::numeric_limits<Q>::min()));
    const __m256d hi = _mm256_set1_pd(static_cast<double>(std::numeric_limits<Q>::max()));
    for (; i + 8 <= end; i += 8) {
        const __m256 vx = _mm256_loadu_ps(x + i);
        const __m256 vy = _mm256_loadu_ps(y + i);
        if (nan_lanes(vx, vy) != 0)
            break;
        const __m128i a = quantise4(_mm256_castps256_ps128(vx), _mm256_castps256_ps128(vy), m, lo, hi);
        const __m128i b = quantise4(_mm256_extractf128_ps(vx, 1), _mm256_extractf128_ps(vy, 1), m, lo, hi);
        if constexpr (sizeof(Q) == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), b);
        } else {
            // Already within the int16 range: the saturating pack keeps them.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
        }
    }
    return i;
}

}  // namespace

std::int64_t residual_samples_avx2(const float* x, const float* y, std::int64_t begin, std::int64_t end, float M,
                                   std::int32_t* out) {
    return residuals(x, y, begin, end, M, out);
}

std::int64_t residual_samples_avx2(const float* x, const float* y, std::int64_t begin, std::int64_t end, float M,
                                   std::int16_t* out) {
    return residuals(x, y, begin, end, M, out);
}

#else

std::int64_t residual_samples_avx2(const float*, const float*, std::int64_t begin, std::int64_t, float,
                                   std::int32_t*) {
    return begin;
}

std::int64_t residual_samples_avx2(const float*, const float*, std::int64_t begin, std::int64_t, float,
                                   std::int16_t*) {
    return begin;
}

#endif

}  // namespace zel::iQor::detail
