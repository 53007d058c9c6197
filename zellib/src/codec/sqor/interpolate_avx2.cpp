// The middle blocks of the 1:3 prediction four at a time (see
// interpolate.cpp for the rule): l = f32(((c + h) - 2d) F54),
// g = f32((h - c) F6), outputs f32((d + l) - g), f32(d - 2l), f32(g + (d + l)),
// all in double as there, each narrowing a round-to-nearest conversion.
#include "codec/sqor/interpolate_avx2.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::iQor::detail {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

constexpr double F54 = static_cast<double>(0.018518519f);
constexpr double F6 = static_cast<double>(0.16666667f);

struct three {
    __m128 o0, o1, o2;
};

__attribute__((target("avx2"))) inline three middle_blocks(__m128 cf, __m128 df, __m128 hf) {
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d c = _mm256_cvtps_pd(cf);
    const __m256d d = _mm256_cvtps_pd(df);
    const __m256d h = _mm256_cvtps_pd(hf);
    const __m256d l = _mm256_cvtps_pd(_mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(c, h), _mm256_mul_pd(two, d)), _mm256_set1_pd(F54))));
    const __m256d g = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(h, c), _mm256_set1_pd(F6))));
    const __m256d dl = _mm256_add_pd(d, l);
    return {_mm256_cvtpd_ps(_mm256_sub_pd(dl, g)), _mm256_cvtpd_ps(_mm256_sub_pd(d, _mm256_mul_pd(two, l))),
            _mm256_cvtpd_ps(_mm256_add_pd(g, dl))};
}

}  // namespace

__attribute__((target("avx2"))) int interpolate_row_blocks_avx2(const float* p, int first, int n, float* out) {
    int k = first;
    for (; k + 4 <= n; k += 4) {
        const three o = middle_blocks(_mm_loadu_ps(p + k - 1), _mm_loadu_ps(p + k), _mm_loadu_ps(p + k + 1));
        // a = o0, b = o1, c = o2 of blocks k .. k+3, stored a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3.
        const __m128 ab_lo = _mm_unpacklo_ps(o.o0, o.o1);  // a0 b0 a1 b1
        const __m128 ab_hi = _mm_unpackhi_ps(o.o0, o.o1);  // a2 b2 a3 b3
        const __m128 c0a1 = _mm_shuffle_ps(o.o2, ab_lo, _MM_SHUFFLE(2, 2, 0, 0));    // c0 c0 a1 a1
        const __m128 b1c1 = _mm_shuffle_ps(ab_lo, o.o2, _MM_SHUFFLE(1, 1, 3, 3));    // b1 b1 c1 c1
        const __m128 c2a3 = _mm_shuffle_ps(o.o2, ab_hi, _MM_SHUFFLE(2, 2, 2, 2));    // c2 c2 a3 a3
        const __m128 b3c3 = _mm_shuffle_ps(ab_hi, o.o2, _MM_SHUFFLE(3, 3, 3, 3));    // b3 b3 c3 c3
        float* q = out + 3 * k;
        _mm_storeu_ps(q, _mm_shuffle_ps(ab_lo, c0a1, _MM_SHUFFLE(2, 0, 1, 0)));      // a0 b0 c0 a1
        _mm_storeu_ps(q + 4, _mm_shuffle_ps(b1c1, ab_hi, _MM_SHUFFLE(1, 0, 2, 0)));  // b1 c1 a2 b2
        _mm_storeu_ps(q + 8, _mm_shuffle_ps(c2a3, b3c3, _MM_SHUFFLE(2, 0, 2, 0)));   // c2 a3 b3 c3
    }
    return k;
}

__attribute__((target("avx2"))) int interpolate_block_lines_avx2(const float* c, const float* d, const float* h,
                                                                float* o0, float* o1, float* o2, int lines) {
    int j = 0;
    for (; j + 4 <= lines; j += 4) {
        const three o = middle_blocks(_mm_loadu_ps(c + j), _mm_loadu_ps(d + j), _mm_loadu_ps(h + j));
        _mm_storeu_ps(o0 + j, o.o0);
        _mm_storeu_ps(o1 + j, o.o1);
        _mm_storeu_ps(o2 + j, o.o2);
    }
    return j;
}

#else

int interpolate_row_blocks_avx2(const float*, int first, int, float*) { return first; }

int interpolate_block_lines_avx2(const float*, const float*, const float*, float*, float*, float*, int) {
    return 0;
}

#endif

}  // namespace zel::iQor::detail
