// The edge-aware mean of one sample (bilateral_sample) with the range weights
// looked up eight at a time by AVX2 gathers: the same operations per tap as
// the four-lane path and the taps summed in its order (eight lanes over the
// eight-tap groups, the low four over a four-tap group), so the result is
// that path's bit for bit.
#include "core/averaging/averaging.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set on x86-64 with a GCC-compatible compiler, where immintrin.h and the target attribute below
// are available; elsewhere the plain fallback further down is compiled.
#define ZEL_BILATERAL_AVX2 1
#else
#define ZEL_BILATERAL_AVX2 0
#endif

namespace zel::image::averaging {

#if ZEL_BILATERAL_AVX2

// The target attribute lets only this function use AVX2 and FMA instructions, so it must be
// reached only on a CPU that has both.
__attribute__((target("avx2,fma"))) float bilateral_sample_avx2(_const_plane c, int x, int y,
                                                                const _gauss_kernel_2d& k,
                                                                const _range_weights& t,
                                                                float centre) noexcept {
    // Taps are clipped to the plane: with n = 3, x = 1 and width 10 they run from dx = -1 to 3,
    // which is one four-lane group (-1..2) and one scalar tap (3).
    const int n = k.half_width();
    const int x_lo = std::max(-n, -x);
    const int x_hi = std::min(n, c.width - 1 - x);
    const int y_lo = std::max(-n, -y);
    const int y_hi = std::min(n, c.height - 1 - y);
    const float* table = t.table();
    const __m256 centre8 = _mm256_set1_ps(centre);
    // Clearing the sign bit gives an absolute value, so the range index is |v - centre| * scale.
    const __m256 abs8 = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 scale8 = _mm256_set1_ps(t.scale());
    const __m256 count8 = _mm256_set1_ps(static_cast<float>(t.count()));
    const __m128 centre4 = _mm256_castps256_ps128(centre8);
    const __m128 abs4 = _mm256_castps256_ps128(abs8);
    const __m128 scale4 = _mm256_castps256_ps128(scale8);
    const __m128 count4 = _mm256_castps256_ps128(count8);
    __m256 sg8 = _mm256_setzero_ps();
    __m256 sgv8 = _mm256_setzero_ps();
    __m128 sg4 = _mm_setzero_ps();
    __m128 sgv4 = _mm_setzero_ps();
    float sg = 0.f;
    float sgv = 0.f;
    for (int dy = y_lo; dy <= y_hi; ++dy) {
        const float* crow = c.row(y + dy) + x;
        const float* krow = k.row(dy);
        int dx = x_lo;
        for (; dx + 7 <= x_hi; dx += 8) {
            const __m256 v = _mm256_loadu_ps(crow + dx);
            __m256 i = _mm256_mul_ps(_mm256_and_ps(_mm256_sub_ps(v, centre8), abs8), scale8);
            i = _mm256_min_ps(i, count8);  // NaN -> count
            i = _mm256_max_ps(i, _mm256_setzero_ps());
            // Truncation gives table indices from 0 to count; the gather scale of 4 is
            // sizeof(float).
            const __m256 w = _mm256_i32gather_ps(table, _mm256_cvttps_epi32(i), 4);
            const __m256 g = _mm256_mul_ps(w, _mm256_loadu_ps(krow + dx));
            sg8 = _mm256_add_ps(sg8, g);
            sgv8 = _mm256_add_ps(sgv8, _mm256_mul_ps(g, v));
        }
        for (; dx + 3 <= x_hi; dx += 4) {
            const __m128 v = _mm_loadu_ps(crow + dx);
            __m128 i = _mm_mul_ps(_mm_and_ps(_mm_sub_ps(v, centre4), abs4), scale4);
            i = _mm_min_ps(i, count4);
            i = _mm_max_ps(i, _mm_setzero_ps());
            const __m128 w = _mm_i32gather_ps(table, _mm_cvttps_epi32(i), 4);
            const __m128 g = _mm_mul_ps(w, _mm_loadu_ps(krow + dx));
            sg4 = _mm_add_ps(sg4, g);
            sgv4 = _mm_add_ps(sgv4, _mm_mul_ps(g, v));
        }
        for (; dx <= x_hi; ++dx) {
            const float v = crow[dx];
            const float g = t(v - centre) * krow[dx];
            sg += g;
            sgv += g * v;
        }
    }
    // Lane j becomes (low half of the eight-lane sums + four-lane sum) + high half; the scalar
    // tail is already in sg, and the four lanes are then added pairwise.
    sg4 = _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(sg8), sg4), _mm256_extractf128_ps(sg8, 1));
    sgv4 = _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(sgv8), sgv4), _mm256_extractf128_ps(sgv8, 1));
    alignas(16) float p[4];
    alignas(16) float q[4];
    _mm_store_ps(p, sg4);
    _mm_store_ps(q, sgv4);
    sg += (p[0] + p[1]) + (p[2] + p[3]);
    sgv += (q[0] + q[1]) + (q[2] + q[3]);
    // The centre tap was gathered with weight k.centre() * t(c.at(x, y) - centre); d raises it to
    // k.centre() * t(0) and gives the added weight the value centre, and d is zero when the sample
    // at (x, y) equals centre.
    const float d = k.centre() * (t(0.f) - t(c.at(x, y) - centre));
    return (sgv + centre * d) / (sg + d);
}

#else

// Without AVX2 support in the build, the same entry point delegates to bilateral_sample.
float bilateral_sample_avx2(_const_plane c, int x, int y, const _gauss_kernel_2d& k,
                            const _range_weights& t, float centre) noexcept {
    return bilateral_sample(c, x, y, k, t, centre, true);
}

#endif

}  // namespace zel::image::averaging
