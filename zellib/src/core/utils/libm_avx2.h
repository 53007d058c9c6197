// Single-precision exp, log and pow eight values at a time on processors with
// AVX2 and FMA, bit for bit what the C library returns on such processors.
//
// The C library's expf, logf and powf work in double precision from small
// tables: exp(x) = 2^(k/32) 2^(r/32) with a cubic for the second factor,
// log(x) = log(c) + k ln 2 + log1p(z/c - 1) with a 16-entry table of c and a
// cubic, pow(x, y) = exp2(y log2(x)) from the same kind of tables. On
// processors with FMA it runs its FMA build, where every product that only
// feeds an addition is fused. The functions below take the same tables,
// constants and steps, fused exactly where that build fuses, so each lane
// equals the scalar call. Only ordinary arguments may be passed (each
// function says which); the callers route everything else to the scalar
// code. Files using them are compiled without contraction of their own
// (their name ends in _avx2.cpp), so no other operation gets fused.
//
// Include only from such files: every function here is compiled for AVX2
// and FMA, and may only run where has_avx2_fma() (zel/utils/cpu_features.h)
// says so.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_LIBM_AVX2 1
#include <immintrin.h>
#else
#define ZEL_LIBM_AVX2 0
#endif

#include <cstdint>

namespace zel::utils {

#if ZEL_LIBM_AVX2

namespace libm_avx2 {

// 2^(i/32) with i << 47 taken off its bit pattern, so that adding k << 47
// gives 2^(k/32) for every k with k mod 32 = i.
alignas(32) inline constexpr std::uint64_t EXP2_TABLE[32] = {
    0x3ff0000000000000ULL, 0x3fefd9b0d3158574ULL, 0x3fefb5586cf9890fULL, 0x3fef9301d0125b51ULL,
    0x3fef72b83c7d517bULL, 0x3fef54873168b9aaULL, 0x3fef387a6e756238ULL, 0x3fef1e9df51fdee1ULL,
    0x3fef06fe0a31b715ULL, 0x3feef1a7373aa9cbULL, 0x3feedea64c123422ULL, 0x3feece086061892dULL,
    0x3feebfdad5362a27ULL, 0x3feeb42b569d4f82ULL, 0x3feeab07dd485429ULL, 0x3feea47eb03a5585ULL,
    0x3feea09e667f3bcdULL, 0x3fee9f75e8ec5f74ULL, 0x3feea11473eb0187ULL, 0x3feea589994cce13ULL,
    0x3feeace5422aa0dbULL, 0x3feeb737b0cdc5e5ULL, 0x3feec49182a3f090ULL, 0x3feed503b23e255dULL,
    0x3feee89f995ad3adULL, 0x3feeff76f2fb5e47ULL, 0x3fef199bdd85529cULL, 0x3fef3720dcef9069ULL,
    0x3fef5818dcfba487ULL, 0x3fef7c97337b9b5fULL, 0x3fefa4afa2a490daULL, 0x3fefd0765b6e4540ULL,
};

// The exponential's cubic 2^r ~ 1 + C2 r + C1 r^2 + C0 r^3 (r in units of
// one table step for exp, in octaves for exp2).
inline constexpr double EXP2_POLY[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3,
                                        0x1.62e42ff0c52d6p-1};
inline constexpr double EXP_N = 32;
inline constexpr double EXP_INV_LN2_N = 0x1.71547652b82fep+0 * EXP_N;
inline constexpr double EXP_SHIFT = 0x1.8p+52;

// 1/c for the 16 subintervals of [0x3f330000, 2 * 0x3f330000) that split
// the mantissa range of the logarithms, and log(c), log2(c) for them.
alignas(32) inline constexpr double LOG_INVC[16] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,  0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1p+0,               0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
};
alignas(32) inline constexpr double LOG_LOGC[16] = {
    -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
    -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c81p-3,   -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
    -0x1.252f438e10c1ep-5, 0x0p+0,                0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,
    0x1.526e57720db08p-3,  0x1.bc2860d22477p-3,   0x1.1058bc8a07ee1p-2,  0x1.4043057b6ee09p-2,
};
alignas(32) inline constexpr double LOG2_LOGC[16] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0p+0,                0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
};
inline constexpr std::int32_t LOG_OFF = 0x3f330000;
inline constexpr double LN2 = 0x1.62e42fefa39efp-1;
// log1p(r) ~ r + A2 r^2 + A1 r^3 + A0 r^4.
inline constexpr double LOG_POLY[3] = {-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2,
                                       -0x1.ffffef20a4123p-2};
// log1p(r) / ln 2 ~ A4 r + A3 r^2 + ... + A0 r^5.
inline constexpr double LOG2_POLY[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2,
                                        0x1.ec70a6ca7baddp-2, -0x1.7154748bef6c8p-1,
                                        0x1.71547652ab82bp0};

// The tables are read from registers by permutes rather than with the
// processor's gather instruction: on processors whose microcode guards the
// gather against data sampling it takes five to ten times as long, and the
// permutes cost about what an unguarded gather does. Each 64-bit entry is two
// 32-bit words, so lane j picks words 2 t_j and 2 t_j + 1 of a register of
// four entries; the bits of t above the first two choose the register.

// The word pairs that pick entry t mod 4 of a register for the entries t in
// the 64-bit lanes of t64 (the permute reads the low three bits of a word).
__attribute__((target("avx2,fma"))) inline __m256i entry_words(__m256i t64) {
    const __m256i w = _mm256_slli_epi64(t64, 1);
    return _mm256_or_si256(_mm256_or_si256(w, _mm256_slli_epi64(w, 32)), _mm256_set1_epi64x(1LL << 32));
}

// Lanes of b where bit `bit` of t64 is set, else of a.
__attribute__((target("avx2,fma"))) inline __m256d select_by_bit(__m256d a, __m256d b, __m256i t64,
                                                                   int bit) {
    return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(_mm256_sll_epi64(t64, _mm_cvtsi32_si128(63 - bit))));
}

// Entry t mod 4 of the four doubles at `four` for the word pairs `words`.
__attribute__((target("avx2,fma"))) inline __m256d pick4(const double* four, __m256i words) {
    return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(four)), words));
}

// table[i] of a 32-byte aligned table of 16 doubles for four indices in [0, 16).
__attribute__((target("avx2,fma"))) inline __m256d lookup16(const double* table, __m128i i) {
    const __m256i t64 = _mm256_cvtepu32_epi64(i);
    const __m256i words = entry_words(t64);
    const __m256d low = select_by_bit(pick4(table, words), pick4(table + 4, words), t64, 2);
    const __m256d high = select_by_bit(pick4(table + 8, words), pick4(table + 12, words), t64, 2);
    return select_by_bit(low, high, t64, 3);
}

// table[t] of a 32-byte aligned table of 32 doubles for four indices in [0, 32)
// in 64-bit lanes.
__attribute__((target("avx2,fma"))) inline __m256d lookup32(const double* table, __m256i t64) {
    const __m256i words = entry_words(t64);
    __m256d quarter[4];
    for (int q = 0; q < 4; ++q)
        quarter[q] = select_by_bit(pick4(table + 8 * q, words), pick4(table + 8 * q + 4, words), t64, 2);
    const __m256d low = select_by_bit(quarter[0], quarter[1], t64, 3);
    const __m256d high = select_by_bit(quarter[2], quarter[3], t64, 3);
    return select_by_bit(low, high, t64, 4);
}

// 2^(k/32) for the integers k in the low bits of ki (k within +-150 * 32).
__attribute__((target("avx2,fma"))) inline __m256d exp2_scale(__m256i ki) {
    const __m256i idx = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_castpd_si256(lookup32(reinterpret_cast<const double*>(EXP2_TABLE), idx));
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    return _mm256_castsi256_pd(t);
}

// The cubic times the scale, rounded to single precision.
__attribute__((target("avx2,fma"))) inline __m128 exp2_finish(__m256d r, __m256d s, double c0,
                                                               double c1, double c2) {
    const __m256d z = _mm256_fmadd_pd(_mm256_set1_pd(c0), r, _mm256_set1_pd(c1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(c2), r, _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    y = _mm256_mul_pd(y, s);
    return _mm256_cvtpd_ps(y);
}

// expf of four values.
__attribute__((target("avx2,fma"))) inline __m128 exp4(__m128 x) {
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d inv = _mm256_set1_pd(EXP_INV_LN2_N), shift = _mm256_set1_pd(EXP_SHIFT);
    __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmadd_pd(inv, xd, _mm256_sub_pd(_mm256_setzero_pd(), kd));
    return exp2_finish(r, exp2_scale(ki), EXP2_POLY[0] / EXP_N / EXP_N / EXP_N,
                       EXP2_POLY[1] / EXP_N / EXP_N, EXP2_POLY[2] / EXP_N);
}

// logf of four values given by their bit patterns.
__attribute__((target("avx2,fma"))) inline __m128 log4(__m128i ix) {
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(LOG_OFF));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i k = _mm_srai_epi32(tmp, 23);
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(0x1ff << 23)));
    const __m256d invc = lookup16(LOG_INVC, i);
    const __m256d logc = lookup16(LOG_LOGC, i);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmsub_pd(z, invc, _mm256_set1_pd(1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(LN2), logc);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(LOG_POLY[1]), r, _mm256_set1_pd(LOG_POLY[2]));
    y = _mm256_fmadd_pd(_mm256_set1_pd(LOG_POLY[0]), r2, y);
    y = _mm256_fmadd_pd(y, r2, _mm256_add_pd(y0, r));
    return _mm256_cvtpd_ps(y);
}

// log2 of four values given by their bit patterns, in double (powf's).
__attribute__((target("avx2,fma"))) inline __m256d log2_4(__m128i ix) {
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(LOG_OFF));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<std::int32_t>(0xff800000u)));
    const __m128i iz = _mm_sub_epi32(ix, top);
    const __m128i k = _mm_srai_epi32(top, 23);
    const __m256d invc = lookup16(LOG_INVC, i);
    const __m256d logc = lookup16(LOG2_LOGC, i);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmsub_pd(z, invc, _mm256_set1_pd(1.0));
    const __m256d y0 = _mm256_add_pd(logc, _mm256_cvtepi32_pd(k));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(LOG2_POLY[0]), r, _mm256_set1_pd(LOG2_POLY[1]));
    const __m256d p =
        _mm256_fmadd_pd(_mm256_set1_pd(LOG2_POLY[2]), r, _mm256_set1_pd(LOG2_POLY[3]));
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    __m256d q = _mm256_fmadd_pd(_mm256_set1_pd(LOG2_POLY[4]), r, y0);
    q = _mm256_fmadd_pd(p, r2, q);
    y = _mm256_fmadd_pd(y, r4, q);
    return y;
}

// powf(x, y) of four values x given by their bit patterns and one y; `big`
// gets the lanes where |y log2 x| >= 126, which the C library treats
// separately (their results here are not to be used).
__attribute__((target("avx2,fma"))) inline __m128 pow4(__m128i ix, __m256d y, __m128& big) {
    const __m256d ylogx = _mm256_mul_pd(y, log2_4(ix));
    // The C library's test: bits 47..62 of |y log2 x| against those of 126.
    const __m256i top = _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(ylogx), 47),
                                         _mm256_set1_epi64x(0xffff));
    const __m256i limit =
        _mm256_set1_epi64x(static_cast<long long>(0x405f800000000000ULL >> 47) - 1);
    const __m256i over = _mm256_cmpgt_epi64(top, limit);
    // Narrow the four 64-bit masks to 32-bit lanes.
    const __m256i packed = _mm256_permutevar8x32_epi32(over, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    big = _mm_castsi128_ps(_mm256_castsi256_si128(packed));
    const __m256d shift = _mm256_set1_pd(EXP_SHIFT / EXP_N);
    __m256d kd = _mm256_add_pd(ylogx, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_sub_pd(ylogx, kd);
    return exp2_finish(r, exp2_scale(ki), EXP2_POLY[0], EXP2_POLY[1], EXP2_POLY[2]);
}

// Eight-lane forms.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
    return _mm256_set_m128(exp4(_mm256_extractf128_ps(x, 1)), exp4(_mm256_castps256_ps128(x)));
}

__attribute__((target("avx2,fma"))) inline __m256 log8(__m256 x) {
    const __m256i ix = _mm256_castps_si256(x);
    return _mm256_set_m128(log4(_mm256_extracti128_si256(ix, 1)),
                           log4(_mm256_castsi256_si128(ix)));
}

__attribute__((target("avx2,fma"))) inline __m256 pow8(__m256 x, __m256d y, __m256& big) {
    const __m256i ix = _mm256_castps_si256(x);
    __m128 big_lo, big_hi;
    const __m128 lo = pow4(_mm256_castsi256_si128(ix), y, big_lo);
    const __m128 hi = pow4(_mm256_extracti128_si256(ix, 1), y, big_hi);
    big = _mm256_set_m128(big_hi, big_lo);
    return _mm256_set_m128(hi, lo);
}

}  // namespace libm_avx2

#endif

}  // namespace zel::utils
