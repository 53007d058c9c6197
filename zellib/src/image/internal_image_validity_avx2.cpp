// The range check of the working image's planes eight values at a time: the
// same single-precision subtractions and comparisons as the scalar check, so
// the same values count.
#include "image/internal_image_validity_avx2.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::image::validity {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// All ones where e (or f) is out of range.
__attribute__((target("avx2"))) inline __m256 ef_bad(__m256 v, __m256 low, __m256 high, __m256 eps,
                                                     __m256 minus_eps) {
    const __m256 under = _mm256_cmp_ps(_mm256_sub_ps(v, low), minus_eps, _CMP_LT_OQ);
    const __m256 over = _mm256_cmp_ps(_mm256_sub_ps(v, high), eps, _CMP_GT_OQ);
    return _mm256_or_ps(_mm256_or_ps(under, over), _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
}

// The number of bad values the lanes counted (each lane counts down by one
// per bad value: a true comparison is -1).
__attribute__((target("avx2"))) inline std::int64_t total(__m256i lanes) {
    alignas(32) std::int32_t part[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(part), lanes);
    std::int64_t sum = 0;
    for (std::int32_t v : part) sum -= v;
    return sum;
}

}  // namespace

__attribute__((target("avx2"))) std::int64_t count_bad_values_avx2(const float* b, const float* e, const float* f,
                                                                   std::int64_t n, float bmax, float tolerant,
                                                                   float epsilon, std::int64_t& done) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 top = _mm256_set1_ps(bmax);
    const __m256 eps = _mm256_set1_ps(epsilon);
    const __m256 minus_eps = _mm256_set1_ps(-epsilon);
    const __m256 high = _mm256_set1_ps(tolerant);
    const __m256 low = _mm256_set1_ps(-tolerant);
    // The lanes are added up every 2^24 values, well before they could
    // overflow.
    std::int64_t count = 0;
    std::int64_t i = 0;
    while (i + 8 <= n) {
        const std::int64_t stop = i + std::min<std::int64_t>((n - i) & ~std::int64_t(7), std::int64_t(1) << 24);
        __m256i lanes = _mm256_setzero_si256();
        for (; i < stop; i += 8) {
            const __m256 vb = _mm256_loadu_ps(b + i);
            const __m256 bad_b = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(vb, zero, _CMP_LT_OQ),
                                                           _mm256_cmp_ps(_mm256_sub_ps(vb, top), eps, _CMP_GT_OQ)),
                                              _mm256_cmp_ps(vb, vb, _CMP_UNORD_Q));
            lanes = _mm256_add_epi32(lanes, _mm256_castps_si256(bad_b));
            const __m256 bad_e = ef_bad(_mm256_loadu_ps(e + i), low, high, eps, minus_eps);
            const __m256 bad_f = ef_bad(_mm256_loadu_ps(f + i), low, high, eps, minus_eps);
            lanes = _mm256_add_epi32(lanes, _mm256_castps_si256(bad_e));
            lanes = _mm256_add_epi32(lanes, _mm256_castps_si256(bad_f));
        }
        count += total(lanes);
    }
    done = i;
    return count;
}

#else

std::int64_t count_bad_values_avx2(const float*, const float*, const float*, std::int64_t, float, float, float,
                                   std::int64_t& done) {
    done = 0;
    return 0;
}

#endif

}  // namespace zel::image::validity
