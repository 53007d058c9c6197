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

#include <bit>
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

// The tables again as their entries' low and high 32-bit words, for the
// eight-lane lookups below.
template <int N>
struct _table_words {
    alignas(32) std::uint32_t low[N];
    alignas(32) std::uint32_t high[N];
};

template <int N>
constexpr _table_words<N> split_words(const std::uint64_t (&table)[N]) {
    _table_words<N> w{};
    for (int i = 0; i < N; ++i) {
        w.low[i] = static_cast<std::uint32_t>(table[i]);
        w.high[i] = static_cast<std::uint32_t>(table[i] >> 32);
    }
    return w;
}

template <int N>
constexpr _table_words<N> split_words(const double (&table)[N]) {
    std::uint64_t bits[N] = {};
    for (int i = 0; i < N; ++i) bits[i] = std::bit_cast<std::uint64_t>(table[i]);
    return split_words(bits);
}

inline constexpr _table_words<32> EXP2_WORDS = split_words(EXP2_TABLE);
inline constexpr _table_words<16> LOG_INVC_WORDS = split_words(LOG_INVC);
inline constexpr _table_words<16> LOG_LOGC_WORDS = split_words(LOG_LOGC);
inline constexpr _table_words<16> LOG2_LOGC_WORDS = split_words(LOG2_LOGC);

// The tables are read from registers by permutes rather than with the
// processor's gather instruction: on processors whose microcode guards the
// gather against data sampling it takes five to ten times as long, and the
// permutes cost about what an unguarded gather does. Each 64-bit entry is
// looked up as its two 32-bit words, eight lanes at a time.

// Word t of a table of N (16 or 32) 32-bit words for the indices t in the
// eight 32-bit lanes of t8 (bits above the fifth, or the fourth for 16, are
// not read): a permute picks within each register of eight words, bits 3
// and 4 choose the register.
// Word t mod 8 of the eight words at `words` for the indices in t8.
__attribute__((target("avx2,fma"))) inline __m256 pick8(const std::uint32_t* words, __m256i t8) {
    return _mm256_castsi256_ps(
        _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(words)), t8));
}

template <int N>
__attribute__((target("avx2,fma"))) inline __m256i table_words8(const std::uint32_t* words, __m256i t8) {
    static_assert(N == 16 || N == 32);
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(t8, 28));
    __m256 r = _mm256_blendv_ps(pick8(words, t8), pick8(words + 8, t8), bit3);
    if constexpr (N == 32) {
        const __m256 upper = _mm256_blendv_ps(pick8(words + 16, t8), pick8(words + 24, t8), bit3);
        r = _mm256_blendv_ps(r, upper, _mm256_castsi256_ps(_mm256_slli_epi32(t8, 27)));
    }
    return _mm256_castps_si256(r);
}

// Entries t of a split table for the eight indices in t8: lanes 0-3 in
// `first`, 4-7 in `second`, as doubles (or 64-bit integers by their bits).
template <int N>
__attribute__((target("avx2,fma"))) inline void lookup8(const _table_words<N>& table, __m256i t8, __m256d& first,
                                                        __m256d& second) {
    const __m256i low = table_words8<N>(table.low, t8);
    const __m256i high = table_words8<N>(table.high, t8);
    const __m256i a = _mm256_unpacklo_epi32(low, high);  // entries of lanes 0, 1 | 4, 5
    const __m256i b = _mm256_unpackhi_epi32(low, high);  // entries of lanes 2, 3 | 6, 7
    first = _mm256_castsi256_pd(_mm256_permute2x128_si256(a, b, 0x20));
    second = _mm256_castsi256_pd(_mm256_permute2x128_si256(a, b, 0x31));
}

// The low 32-bit words of the 64-bit lanes of a (lanes 0-3) and b (4-7).
__attribute__((target("avx2,fma"))) inline __m256i low_words8(__m256i a, __m256i b) {
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, order), _mm256_permutevar8x32_epi32(b, order), 0xF0);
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

// expf's argument reduction of four values: x N / ln 2 = k + r; returns r,
// with k in the low words of the 64-bit lanes of ki.
__attribute__((target("avx2,fma"))) inline __m256d exp_reduce(__m128 x, __m256i& ki) {
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d inv = _mm256_set1_pd(EXP_INV_LN2_N), shift = _mm256_set1_pd(EXP_SHIFT);
    __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
    ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    return _mm256_fmadd_pd(inv, xd, _mm256_sub_pd(_mm256_setzero_pd(), kd));
}

// expf of four values from their reduction and their entries of the table.
__attribute__((target("avx2,fma"))) inline __m128 exp_finish(__m256d r, __m256i ki, __m256d entry) {
    const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(entry), _mm256_slli_epi64(ki, 47)));
    return exp2_finish(r, scale, EXP2_POLY[0] / EXP_N / EXP_N / EXP_N, EXP2_POLY[1] / EXP_N / EXP_N,
                       EXP2_POLY[2] / EXP_N);
}

// The parts of the logarithms' reduction of eight values given by their bit
// patterns: the table index i, the exponent k and the bits iz of the
// mantissa brought into [LOG_OFF, 2 LOG_OFF); log2 (powf's) and log take k
// from different bits.
struct _log_parts {
    __m256i i, k, iz;
};

__attribute__((target("avx2,fma"))) inline _log_parts log_parts8(__m256i ix) {
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(LOG_OFF));
    return {_mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15)), _mm256_srai_epi32(tmp, 23),
            _mm256_sub_epi32(ix, _mm256_and_si256(tmp, _mm256_set1_epi32(0x1ff << 23)))};
}

__attribute__((target("avx2,fma"))) inline _log_parts log2_parts8(__m256i ix) {
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(LOG_OFF));
    const __m256i top = _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<std::int32_t>(0xff800000u)));
    return {_mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15)), _mm256_srai_epi32(top, 23),
            _mm256_sub_epi32(ix, top)};
}

// logf of four values from their parts and table entries.
__attribute__((target("avx2,fma"))) inline __m128 log_finish(__m128i iz, __m128i k, __m256d invc, __m256d logc) {
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmsub_pd(z, invc, _mm256_set1_pd(1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(LN2), logc);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(LOG_POLY[1]), r, _mm256_set1_pd(LOG_POLY[2]));
    y = _mm256_fmadd_pd(_mm256_set1_pd(LOG_POLY[0]), r2, y);
    y = _mm256_fmadd_pd(y, r2, _mm256_add_pd(y0, r));
    return _mm256_cvtpd_ps(y);
}

// log2 in double (powf's) of four values from their parts and table entries.
__attribute__((target("avx2,fma"))) inline __m256d log2_finish(__m128i iz, __m128i k, __m256d invc, __m256d logc) {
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

// powf's exp2 of four values y log2 x up to the table: returns r, with k in
// ki; `big` gets the lanes where |y log2 x| >= 126, which the C library
// treats separately (their results here are not to be used).
__attribute__((target("avx2,fma"))) inline __m256d pow_reduce(__m256d ylogx, __m256i& ki, __m128& big) {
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
    ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    return _mm256_sub_pd(ylogx, kd);
}

__attribute__((target("avx2,fma"))) inline __m128 pow_finish(__m256d r, __m256i ki, __m256d entry) {
    const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(entry), _mm256_slli_epi64(ki, 47)));
    return exp2_finish(r, scale, EXP2_POLY[0], EXP2_POLY[1], EXP2_POLY[2]);
}

// Eight-lane forms: the table entries of all eight lanes are looked up at
// once.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
    __m256i k0, k1;
    const __m256d r0 = exp_reduce(_mm256_castps256_ps128(x), k0);
    const __m256d r1 = exp_reduce(_mm256_extractf128_ps(x, 1), k1);
    __m256d e0, e1;
    lookup8(EXP2_WORDS, low_words8(k0, k1), e0, e1);
    return _mm256_set_m128(exp_finish(r1, k1, e1), exp_finish(r0, k0, e0));
}

__attribute__((target("avx2,fma"))) inline __m256 log8(__m256 x) {
    const _log_parts p = log_parts8(_mm256_castps_si256(x));
    __m256d invc0, invc1, logc0, logc1;
    lookup8(LOG_INVC_WORDS, p.i, invc0, invc1);
    lookup8(LOG_LOGC_WORDS, p.i, logc0, logc1);
    return _mm256_set_m128(
        log_finish(_mm256_extracti128_si256(p.iz, 1), _mm256_extracti128_si256(p.k, 1), invc1, logc1),
        log_finish(_mm256_castsi256_si128(p.iz), _mm256_castsi256_si128(p.k), invc0, logc0));
}

// powf(x, y) of eight values x and one y; `big` as for pow_reduce.
__attribute__((target("avx2,fma"))) inline __m256 pow8(__m256 x, __m256d y, __m256& big) {
    const _log_parts p = log2_parts8(_mm256_castps_si256(x));
    __m256d invc0, invc1, logc0, logc1;
    lookup8(LOG_INVC_WORDS, p.i, invc0, invc1);
    lookup8(LOG2_LOGC_WORDS, p.i, logc0, logc1);
    const __m256d l0 = log2_finish(_mm256_castsi256_si128(p.iz), _mm256_castsi256_si128(p.k), invc0, logc0);
    const __m256d l1 = log2_finish(_mm256_extracti128_si256(p.iz, 1), _mm256_extracti128_si256(p.k, 1), invc1, logc1);
    __m256i k0, k1;
    __m128 big0, big1;
    const __m256d r0 = pow_reduce(_mm256_mul_pd(y, l0), k0, big0);
    const __m256d r1 = pow_reduce(_mm256_mul_pd(y, l1), k1, big1);
    __m256d e0, e1;
    lookup8(EXP2_WORDS, low_words8(k0, k1), e0, e1);
    big = _mm256_set_m128(big1, big0);
    return _mm256_set_m128(pow_finish(r1, k1, e1), pow_finish(r0, k0, e0));
}

}  // namespace libm_avx2

#endif

}  // namespace zel::utils
