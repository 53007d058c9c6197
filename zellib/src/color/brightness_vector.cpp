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

#include <cfloat>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_B2B_AVX2 1
#include <immintrin.h>
#else
#define ZEL_B2B_AVX2 0
#endif

namespace zel::color::detail {

#if ZEL_B2B_AVX2

namespace {

// 2^(i/32) with i << 47 taken off its bit pattern, so that adding k << 47
// gives 2^(k/32) for every k with k mod 32 = i.
alignas(32) const std::uint64_t EXP_TABLE[32] = {
    0x3ff0000000000000ULL, 0x3fefd9b0d3158574ULL, 0x3fefb5586cf9890fULL, 0x3fef9301d0125b51ULL,
    0x3fef72b83c7d517bULL, 0x3fef54873168b9aaULL, 0x3fef387a6e756238ULL, 0x3fef1e9df51fdee1ULL,
    0x3fef06fe0a31b715ULL, 0x3feef1a7373aa9cbULL, 0x3feedea64c123422ULL, 0x3feece086061892dULL,
    0x3feebfdad5362a27ULL, 0x3feeb42b569d4f82ULL, 0x3feeab07dd485429ULL, 0x3feea47eb03a5585ULL,
    0x3feea09e667f3bcdULL, 0x3fee9f75e8ec5f74ULL, 0x3feea11473eb0187ULL, 0x3feea589994cce13ULL,
    0x3feeace5422aa0dbULL, 0x3feeb737b0cdc5e5ULL, 0x3feec49182a3f090ULL, 0x3feed503b23e255dULL,
    0x3feee89f995ad3adULL, 0x3feeff76f2fb5e47ULL, 0x3fef199bdd85529cULL, 0x3fef3720dcef9069ULL,
    0x3fef5818dcfba487ULL, 0x3fef7c97337b9b5fULL, 0x3fefa4afa2a490daULL, 0x3fefd0765b6e4540ULL,
};

constexpr double N = 32;
constexpr double INV_LN2_N = 0x1.71547652b82fep+0 * N;
constexpr double C0 = 0x1.c6af84b912394p-5 / N / N / N;
constexpr double C1 = 0x1.ebfce50fac4f3p-3 / N / N;
constexpr double C2 = 0x1.62e42ff0c52d6p-1 / N;
constexpr double SHIFT = 0x1.8p+52;

__attribute__((target("avx2,fma"))) inline __m128 exp4(__m128 x) {
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d inv = _mm256_set1_pd(INV_LN2_N), shift = _mm256_set1_pd(SHIFT);
    __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmadd_pd(inv, xd, _mm256_sub_pd(_mm256_setzero_pd(), kd));
    const __m256i idx = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXP_TABLE), idx, 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d z = _mm256_fmadd_pd(_mm256_set1_pd(C0), r, _mm256_set1_pd(C1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(C2), r, _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    y = _mm256_mul_pd(y, s);
    return _mm256_cvtpd_ps(y);
}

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
        const __m256 e = _mm256_set_m128(exp4(_mm256_extractf128_ps(x, 1)), exp4(_mm256_castps256_ps128(x)));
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

}  // namespace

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

void b2B_vector(const float* source, float* destination, int n, float, float,
                float (*scalar)(const void*, float), const void* mapping) noexcept {
    for (int i = 0; i < n; ++i) destination[i] = scalar(mapping, source[i]);
}

#endif

}  // namespace zel::color::detail
