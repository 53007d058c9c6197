// DEF <-> Qor kernels.
#include "color/def_qor.h"

#include <cmath>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define ZEL_COLOR_SSE 1
#include <emmintrin.h>
#include <xmmintrin.h>
#else
#define ZEL_COLOR_SSE 0
#endif

namespace zel::color::detail {

void def_to_qor_value(float& v0, float& v1, float& v2, const _def2qor_limits& lim) noexcept {
    const float D = v0, E = v1, F = v2;
    // The length in double: squares of floats are exact there, so neither
    // very large nor very small vectors overflow or underflow on the way.
    const double sum = static_cast<double>(D) * D + static_cast<double>(E) * E +
                       static_cast<double>(F) * F;
    const float B = static_cast<float>(std::sqrt(sum));
    if (B < lim.tiny) {
        v0 = v1 = v2 = 0.0f;
        return;
    }
    float e = E / B;
    float f = F / B;
    const float m = e * e + f * f;
    if (m > lim.sq_limit) {
        if (m < lim.overflow) {
            const float k = std::sqrt(lim.sq_limit) / std::sqrt(m);
            e *= k;
            f *= k;
        } else {
            v0 = v1 = v2 = 0.0f;
            return;
        }
    }
    v0 = B;
    v1 = e;
    v2 = f;
}

void qor_to_def_value(float& v0, float& v1, float& v2) noexcept {
    const float B = v0, e = v1, f = v2;
    const float c = e * e + f * f;
    if (c <= 1.0f) {
        v0 = B * std::sqrt(1.0f - c);
        v1 = B * e;
        v2 = B * f;
        return;
    }
    if (std::isinf(c) && std::isfinite(e) && std::isfinite(f)) {
        // e^2 + f^2 overflows: scale by the radius taken in double.
        const double r = std::sqrt(static_cast<double>(e) * e + static_cast<double>(f) * f);
        v0 = 0.0f;
        v1 = static_cast<float>(B * (e / r));
        v2 = static_cast<float>(B * (f / r));
        return;
    }
    // Outside the unit disc: no D, chromatic part scaled back onto it. Taking
    // B / sqrt(c) first keeps B e from overflowing near FLT_MAX.
    const float q = B / std::sqrt(c);
    v0 = 0.0f;
    v1 = q * e;
    v2 = q * f;
}

void def_to_qor_scalar(float* p0, float* p1, float* p2, int n, const _def2qor_limits& lim) noexcept {
    for (int i = 0; i < n; ++i)
        def_to_qor_value(p0[i], p1[i], p2[i], lim);
}

void qor_to_def_scalar(float* p0, float* p1, float* p2, int n) noexcept {
    for (int i = 0; i < n; ++i)
        qor_to_def_value(p0[i], p1[i], p2[i]);
}

#if ZEL_COLOR_SSE

bool sse_kernels_built() noexcept {
    return true;
}

void def_to_qor_vector(float* p0, float* p1, float* p2, int n, const _def2qor_limits& lim) noexcept {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 radius = _mm_set1_ps(std::sqrt(lim.sq_limit));
    const __m128 tiny = _mm_set1_ps(lim.tiny);
    // Sums of squares inside [lo, hi] lose nothing to overflow or denormals.
    const __m128 lo = _mm_set1_ps(1e-30f);
    const __m128 hi = _mm_set1_ps(1e37f);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 D = _mm_loadu_ps(p0 + i);
        const __m128 E = _mm_loadu_ps(p1 + i);
        const __m128 F = _mm_loadu_ps(p2 + i);
        const __m128 chroma2 = _mm_add_ps(_mm_mul_ps(E, E), _mm_mul_ps(F, F));
        const __m128 sum = _mm_add_ps(_mm_mul_ps(D, D), chroma2);
        const __m128 in_range = _mm_and_ps(_mm_cmpge_ps(sum, lo), _mm_cmple_ps(sum, hi));
        const __m128 black = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(D, zero), _mm_cmpeq_ps(E, zero)),
                                        _mm_cmpeq_ps(F, zero));
        const int ok = _mm_movemask_ps(_mm_or_ps(in_range, black));
        if (ok != 0xF) {
            for (int j = 0; j < 4; ++j)
                def_to_qor_value(p0[i + j], p1[i + j], p2[i + j], lim);
            continue;
        }
        const __m128 B = _mm_sqrt_ps(sum);
        // k = min(0.96 B / |(E, F)|, 1): pulls points beyond the chromatic
        // limit onto it. 0/0 (black) gives NaN, which min turns into 1.
        const __m128 k = _mm_min_ps(_mm_div_ps(_mm_mul_ps(radius, B), _mm_sqrt_ps(chroma2)), one);
        const __m128 keep = _mm_cmpge_ps(B, tiny);
        const __m128 e = _mm_div_ps(_mm_mul_ps(k, E), B);
        const __m128 f = _mm_div_ps(_mm_mul_ps(k, F), B);
        _mm_storeu_ps(p0 + i, _mm_and_ps(keep, B));
        _mm_storeu_ps(p1 + i, _mm_and_ps(keep, e));
        _mm_storeu_ps(p2 + i, _mm_and_ps(keep, f));
    }
    for (; i < n; ++i)
        def_to_qor_value(p0[i], p1[i], p2[i], lim);
}

void qor_to_def_vector(float* p0, float* p1, float* p2, int n) noexcept {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 fmax = _mm_set1_ps(FLT_MAX);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 B = _mm_loadu_ps(p0 + i);
        const __m128 e = _mm_loadu_ps(p1 + i);
        const __m128 f = _mm_loadu_ps(p2 + i);
        const __m128 c = _mm_add_ps(_mm_mul_ps(e, e), _mm_mul_ps(f, f));
        // Finite B and finite c; NaN compares false.
        const __m128 finite = _mm_and_ps(_mm_cmple_ps(c, fmax),
                                         _mm_cmple_ps(_mm_and_ps(B, abs_mask), fmax));
        if (_mm_movemask_ps(finite) != 0xF) {
            for (int j = 0; j < 4; ++j)
                qor_to_def_value(p0[i + j], p1[i + j], p2[i + j]);
            continue;
        }
        const __m128 mc = _mm_max_ps(c, one);
        const __m128 q = _mm_div_ps(B, _mm_sqrt_ps(mc));
        _mm_storeu_ps(p0 + i, _mm_mul_ps(q, _mm_sqrt_ps(_mm_sub_ps(mc, c))));
        _mm_storeu_ps(p1 + i, _mm_mul_ps(q, e));
        _mm_storeu_ps(p2 + i, _mm_mul_ps(q, f));
    }
    for (; i < n; ++i)
        qor_to_def_value(p0[i], p1[i], p2[i]);
}

#else  // no SSE in this build: the vector kernels are the scalar ones

bool sse_kernels_built() noexcept {
    return false;
}

void def_to_qor_vector(float* p0, float* p1, float* p2, int n, const _def2qor_limits& lim) noexcept {
    def_to_qor_scalar(p0, p1, p2, n, lim);
}

void qor_to_def_vector(float* p0, float* p1, float* p2, int n) noexcept {
    qor_to_def_scalar(p0, p1, p2, n);
}

#endif

}  // namespace zel::color::detail

#undef ZEL_COLOR_SSE
