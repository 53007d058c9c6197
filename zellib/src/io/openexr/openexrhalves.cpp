#include "io/openexr/openexrhalves.h"

#include <zel/utils/cpu_features.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif


namespace zel::io::openexr {

namespace {

void convert_scalar(const float* rgb, Imf::Rgba* out, int n) {
    for (int x = 0; x < n; ++x) {
        out[x].r = rgb[3 * x];
        out[x].g = rgb[3 * x + 1];
        out[x].b = rgb[3 * x + 2];
        out[x].a = 1.0f;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// One pixel a step: four floats (the fourth belongs to the next pixel) are
// converted at once and stored as one 64-bit record with alpha replaced by
// 1. The processor's conversion rounds to nearest even like half's; only NaN
// payloads could differ, so a pixel holding a NaN takes the scalar path. The
// last pixel is converted alone so that nothing past the row is read.
__attribute__((target("f16c,sse4.1"))) void convert_f16c(const float* rgb, Imf::Rgba* out, int n) {
    const __m128i one = _mm_set1_epi16(0x3c00);
    int x = 0;
    for (; x + 1 < n; ++x) {
        const __m128 v = _mm_loadu_ps(rgb + 3 * x);
        if (_mm_movemask_ps(_mm_cmpunord_ps(v, v)) & 7) {
            convert_scalar(rgb + 3 * x, out + x, 1);
            continue;
        }
        __m128i h = _mm_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        h = _mm_blend_epi16(h, one, 0x08);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), h);
    }
    if (x < n) convert_scalar(rgb + 3 * x, out + x, n - x);
}

bool f16c_available() {
    static const bool available = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("sse4.1");
    return available;
}
#endif

}  // namespace

void rgb_to_halves(const float* rgb, Imf::Rgba* out, int n) {
#if defined(__x86_64__) || defined(__i386__)
    if (utils::has_sse() && f16c_available()) {
        convert_f16c(rgb, out, n);
        return;
    }
#endif
    convert_scalar(rgb, out, n);
}

}  // namespace zel::io::openexr
