#include "io/openexr/openexrhalves.h"
#include "io/iobase/finite_samples.h"

#include <zel/utils/cpu_features.h>

#include <Imath/half.h>

#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zel::io::openexr {

namespace {

// A half holds no more than this; larger values and infinities are written
// as it, NaN as 0.
constexpr float largest_half = 65504.0f;

std::uint16_t to_half_bits(float v) { return half(io::detail::clamped_write_sample(v, largest_half)).bits(); }

#if defined(__x86_64__) || defined(__i386__)
// Eight values a step; a group holding a NaN and the last values take the
// scalar path.
__attribute__((target("avx,f16c"))) void floats_f16c(const float* values, std::uint16_t* halves, int n) {
    constexpr int round = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m256 top = _mm256_set1_ps(largest_half), bottom = _mm256_set1_ps(-largest_half);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256 v = _mm256_loadu_ps(values + x);
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q))) {
            for (int k = 0; k < 8; ++k) halves[x + k] = to_half_bits(values[x + k]);
            continue;
        }
        v = _mm256_min_ps(_mm256_max_ps(v, bottom), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + x), _mm256_cvtps_ph(v, round));
    }
    for (; x < n; ++x) halves[x] = to_half_bits(values[x]);
}

// Eight halves a step, then the reader's rule for non-finite samples: NaN
// and -inf to 0 (the mask), +inf down to the largest sample (no half is
// larger), as finite_read_sample gives them.
__attribute__((target("avx,f16c"))) void halves_f16c(const std::uint16_t* halves, float* values, int n) {
    const __m256 top = _mm256_set1_ps(io::detail::max_read_sample);
    const __m256 minus_infinity = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 v = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves + x)));
        const __m256 zero = _mm256_or_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q), _mm256_cmp_ps(v, minus_infinity, _CMP_EQ_OQ));
        _mm256_storeu_ps(values + x, _mm256_andnot_ps(zero, _mm256_min_ps(v, top)));
    }
    for (; x < n; ++x) {
        half h;
        h.setBits(halves[x]);
        values[x] = io::detail::finite_read_sample(float(h));
    }
}

// F16C and AVX in the processor, and the vector register state saved by
// the system.
bool probe_f16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool f16c = c & (1u << 29), avx = c & (1u << 28), osxsave = c & (1u << 27);
    if (!f16c || !avx || !osxsave) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;
}

bool f16c_available() {
    static const bool available = probe_f16c();
    return available;
}
#endif

}  // namespace

void floats_to_halves(const float* values, std::uint16_t* halves, int n) {
#if defined(__x86_64__) || defined(__i386__)
    if (zel::utils::has_sse() && f16c_available()) {
        floats_f16c(values, halves, n);
        return;
    }
#endif
    for (int x = 0; x < n; ++x) halves[x] = to_half_bits(values[x]);
}

void halves_to_read_floats(const std::uint16_t* halves, float* values, int n) {
#if defined(__x86_64__) || defined(__i386__)
    if (zel::utils::has_sse() && f16c_available()) {
        halves_f16c(halves, values, n);
        return;
    }
#endif
    for (int x = 0; x < n; ++x) {
        half h;
        h.setBits(halves[x]);
        values[x] = io::detail::finite_read_sample(float(h));
    }
}

}  // namespace zel::io::openexr
