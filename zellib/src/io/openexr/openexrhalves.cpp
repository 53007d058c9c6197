#include "io/openexr/openexrhalves.h"

#include <zel/utils/cpu_features.h>

#include <Imath/half.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zel::io::openexr {

namespace {

void convert_scalar(const float* rgb, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int n) {
    for (int x = 0; x < n; ++x) {
        r[x] = half(rgb[3 * x]).bits();
        g[x] = half(rgb[3 * x + 1]).bits();
        b[x] = half(rgb[3 * x + 2]).bits();
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step: twelve floats are split into a red, a green and a blue
// vector and each is converted at once. The processor's conversion rounds to
// nearest even like half's; only NaN payloads could differ, so four pixels
// holding a NaN take the scalar path, as do the last pixels of the row.
__attribute__((target("f16c,sse4.1"))) void convert_f16c(const float* rgb, std::uint16_t* r, std::uint16_t* g,
                                                           std::uint16_t* b, int n) {
    constexpr int round = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const float* p = rgb + 3 * x;
        const __m128 a0 = _mm_loadu_ps(p);      // r0 g0 b0 r1
        const __m128 a1 = _mm_loadu_ps(p + 4);  // g1 b1 r2 g2
        const __m128 a2 = _mm_loadu_ps(p + 8);  // b2 r3 g3 b3
        const __m128 nan = _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(a0, a0), _mm_cmpunord_ps(a1, a1)),
                                     _mm_cmpunord_ps(a2, a2));
        if (_mm_movemask_ps(nan)) {
            convert_scalar(p, r + x, g + x, b + x, 4);
            continue;
        }
        // r0 r3 r2 r1, g1 g0 g3 g2, b2 b1 b0 b3, then put in order.
        const __m128 rv = _mm_blend_ps(_mm_blend_ps(a0, a1, 0x4), a2, 0x2);
        const __m128 gv = _mm_blend_ps(_mm_blend_ps(a0, a1, 0x9), a2, 0x4);
        const __m128 bv = _mm_blend_ps(_mm_blend_ps(a0, a1, 0x2), a2, 0x9);
        const __m128 ro = _mm_shuffle_ps(rv, rv, _MM_SHUFFLE(1, 2, 3, 0));
        const __m128 go = _mm_shuffle_ps(gv, gv, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 bo = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(3, 0, 1, 2));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r + x), _mm_cvtps_ph(ro, round));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(g + x), _mm_cvtps_ph(go, round));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b + x), _mm_cvtps_ph(bo, round));
    }
    if (x < n) convert_scalar(rgb + 3 * x, r + x, g + x, b + x, n - x);
}

// F16C and SSE4.1 in the processor, and the vector register state saved by
// the system (F16C instructions are VEX-encoded).
bool probe_f16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool f16c = c & (1u << 29), sse41 = c & (1u << 19), osxsave = c & (1u << 27);
    if (!f16c || !sse41 || !osxsave) return false;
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

void rgb_to_half_planes(const float* rgb, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int n) {
#if defined(__x86_64__) || defined(__i386__)
    if (utils::has_sse() && f16c_available()) {
        convert_f16c(rgb, r, g, b, n);
        return;
    }
#endif
    convert_scalar(rgb, r, g, b, n);
}

}  // namespace zel::io::openexr
