// Four output blocks of the 3:1 reduction at a time (see reduce.cpp for the
// rule): each column summed top to bottom in double, the block sum narrowed
// to float after the first and the second column, the third column added in
// double and the sum times the block factor narrowed to float.
#include "codec/sqor/reduce_avx2.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::iQor::detail {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

struct columns {
    __m256d a, b, c;  // the first, second and third column of four blocks
};

// Samples 3j .. 3j+11 of one row as the three columns of blocks j .. j+3.
__attribute__((target("avx2"))) inline columns split(const float* p) {
    const __m128 v0 = _mm_loadu_ps(p);      // x0 x1 x2 x3
    const __m128 v1 = _mm_loadu_ps(p + 4);  // x4 x5 x6 x7
    const __m128 v2 = _mm_loadu_ps(p + 8);  // x8 x9 x10 x11
    const __m128 x6x9 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 1, 2, 2));    // x6 x6 x9 x9
    const __m128 x1x4 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1));    // x1 x1 x4 x4
    const __m128 x7x10 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 2, 3, 3));   // x7 x7 x10 x10
    const __m128 x2x5 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 1, 2, 2));    // x2 x2 x5 x5
    const __m128 x8x11 = _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(3, 3, 0, 0));   // x8 x8 x11 x11
    const __m128 a = _mm_shuffle_ps(v0, x6x9, _MM_SHUFFLE(2, 0, 3, 0));     // x0 x3 x6 x9
    const __m128 b = _mm_shuffle_ps(x1x4, x7x10, _MM_SHUFFLE(2, 0, 2, 0));  // x1 x4 x7 x10
    const __m128 c = _mm_shuffle_ps(x2x5, x8x11, _MM_SHUFFLE(2, 0, 2, 0));  // x2 x5 x8 x11
    return {_mm256_cvtps_pd(a), _mm256_cvtps_pd(b), _mm256_cvtps_pd(c)};
}

template <int Rows>
__attribute__((target("avx2"))) int blocks(const float* top, std::int64_t stride, int full, float factor,
                                           float* out) {
    const __m256d f = _mm256_set1_pd(static_cast<double>(factor));
    int j = 0;
    for (; j + 4 <= full; j += 4) {
        const float* p = top + 3 * j;
        columns s = split(p);
        if constexpr (Rows >= 2) {
            const columns r = split(p + stride);
            s = {_mm256_add_pd(s.a, r.a), _mm256_add_pd(s.b, r.b), _mm256_add_pd(s.c, r.c)};
        }
        if constexpr (Rows >= 3) {
            const columns r = split(p + 2 * stride);
            s = {_mm256_add_pd(s.a, r.a), _mm256_add_pd(s.b, r.b), _mm256_add_pd(s.c, r.c)};
        }
        const __m256d first = _mm256_cvtps_pd(_mm256_cvtpd_ps(s.a));
        const __m256d two = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(first, s.b)));
        const __m256d t = _mm256_add_pd(two, s.c);
        _mm_storeu_ps(out + j, _mm256_cvtpd_ps(_mm256_mul_pd(t, f)));
    }
    return j;
}

}  // namespace

int reduce_row_blocks_avx2(const float* top, std::int64_t stride, int rows, int full, float factor, float* out) {
    switch (rows) {
    case 3: return blocks<3>(top, stride, full, factor, out);
    case 2: return blocks<2>(top, stride, full, factor, out);
    default: return blocks<1>(top, stride, full, factor, out);
    }
}

#else

int reduce_row_blocks_avx2(const float*, std::int64_t, int, int, float, float*) { return 0; }

#endif

}  // namespace zel::iQor::detail
