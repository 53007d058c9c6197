// Working-image pixels to linear values in registers, four or eight lanes at
// a time: (B, e, f) -> (D, E, F) with the operations of the converter's
// vector read, then the 3x3 matrix element's products and sums in its order
// and the roll-off element, so each lane holds the value of the general path
// through the pixel buffer. The one-pass row kernels share these steps.
#pragma once

#include <zel/cmss/transformation.h>
#include <zel/color/ccs_converter.h>

#include <cfloat>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::cmss::detail {

// The row kernels' first, optional step: when element k of the list is a
// 3x3 matrix, its nine coefficients (row by row) go to m, `matrix` is set and
// k moves past it. False for a matrix without nine coefficients, which the
// kernels leave to the general path.
inline bool take_leading_matrix(const _element_list& list, std::size_t& k, float (&m)[9], bool& matrix) {
    if (k >= list.size()) return true;
    const auto* element = dynamic_cast<const _elem_matrix3_itf*>(list[k].get());
    if (!element) return true;
    const std::vector<float> c = element->coefficients();
    if (c.size() != 9) return false;
    for (int i = 0; i < 9; ++i) m[i] = c[std::size_t(i)];
    matrix = true;
    ++k;
    return true;
}

// (b, e, f) -> (D, E, F) of `n` pixels through the converter's per-record
// path, for groups with a value that is not finite and for the last pixels
// of a row.
class _def_records {
public:
    explicit _def_records(float B0) : B0_(B0), to_def_(color::CCS_qor, color::CCS_DEF) {}
    void def(const float* b, const float* e, const float* f, int n, float* D, float* E, float* F) const {
        for (int j = 0; j < n; ++j) {
            alignas(16) float p[16] = {b[j], e[j], f[j]};
            to_def_.convert_interleaved(p, STRIDE, p, STRIDE, 1, B0_);
            D[j] = p[0];
            E[j] = p[1];
            F[j] = p[2];
        }
    }

private:
    static constexpr int STRIDE = 16 * int(sizeof(float));
    float B0_;
    color::_ccs_converter to_def_;
};

#if defined(__SSE2__)

// Asks for the planes' next `count` values from `from` on, so that they are
// on their way from memory while the current stretch is computed.
inline void prefetch_planes(const float* b, const float* e, const float* f, int from, int count) {
    for (int k = 0; k < count; k += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(b + from + k), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(e + from + k), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(f + from + k), _MM_HINT_T0);
    }
}

// ---- Four pixels at a time (SSE2) ----

// (B, e, f) -> (D, E, F); `b` is the brightness before b -> B, for the
// per-record path of a group with a value that is not finite.
inline void def4(const float* B, const float* b, const float* e, const float* f, const _def_records& records,
                 __m128& D, __m128& E, __m128& F) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 fmax = _mm_set1_ps(FLT_MAX);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 vB = _mm_loadu_ps(B);
    const __m128 ve = _mm_loadu_ps(e);
    const __m128 vf = _mm_loadu_ps(f);
    const __m128 c = _mm_add_ps(_mm_mul_ps(ve, ve), _mm_mul_ps(vf, vf));
    const __m128 finite = _mm_and_ps(_mm_cmple_ps(c, fmax), _mm_cmple_ps(_mm_and_ps(vB, abs_mask), fmax));
    if (_mm_movemask_ps(finite) != 0xF) {
        alignas(16) float d[3][4];
        records.def(b, e, f, 4, d[0], d[1], d[2]);
        D = _mm_load_ps(d[0]);
        E = _mm_load_ps(d[1]);
        F = _mm_load_ps(d[2]);
        return;
    }
    const __m128 mc = _mm_max_ps(c, one);
    const __m128 q = _mm_div_ps(vB, _mm_sqrt_ps(mc));
    D = _mm_mul_ps(q, _mm_sqrt_ps(_mm_sub_ps(mc, c)));
    E = _mm_mul_ps(q, ve);
    F = _mm_mul_ps(q, vf);
}

// The matrix m (row by row): (m0 x + m1 y) + m2 z, the element's order.
inline void matrix4(const float* m, __m128& v0, __m128& v1, __m128& v2) {
    const __m128 x = v0, y = v1, z = v2;
    v0 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[0]), x), _mm_mul_ps(_mm_set1_ps(m[1]), y)),
                    _mm_mul_ps(_mm_set1_ps(m[2]), z));
    v1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[3]), x), _mm_mul_ps(_mm_set1_ps(m[4]), y)),
                    _mm_mul_ps(_mm_set1_ps(m[5]), z));
    v2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[6]), x), _mm_mul_ps(_mm_set1_ps(m[7]), y)),
                    _mm_mul_ps(_mm_set1_ps(m[8]), z));
}

// The roll-off element: m = std::max(r, std::max(g, b)) (_mm_max_ps(y, x)
// is std::max(x, y), NaN included); where m > 1 each value becomes
// 1 + (value - m) / (sqrt(m) m).
inline void render4(__m128& v0, __m128& v1, __m128& v2) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 m = _mm_max_ps(_mm_max_ps(v2, v1), v0);
    const __m128 above = _mm_cmpgt_ps(m, one);
    if (_mm_movemask_ps(above) == 0) return;
    const __m128 k = _mm_div_ps(one, _mm_mul_ps(_mm_sqrt_ps(m), m));
    const auto roll = [&](__m128 v) {
        const __m128 r = _mm_add_ps(one, _mm_mul_ps(_mm_sub_ps(v, m), k));
        return _mm_or_ps(_mm_and_ps(above, r), _mm_andnot_ps(above, v));
    };
    v0 = roll(v0);
    v1 = roll(v1);
    v2 = roll(v2);
}

// ---- Eight pixels at a time (AVX2, without fused multiply-add so that
// every product and sum is rounded as in the elements) ----

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_DEF_PIXELS_AVX2 1

// Whether the processor runs the eight-lane paths.
inline bool avx2_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// (B, e, f) -> (D, E, F) of eight pixels whose values are all finite;
// false, with nothing computed, for a group with a value that is not.
__attribute__((target("avx2"))) inline bool def8_finite(const float* B, const float* e, const float* f, __m256& D,
                                                        __m256& E, __m256& F) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fmax = _mm256_set1_ps(FLT_MAX);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 vB = _mm256_loadu_ps(B);
    const __m256 ve = _mm256_loadu_ps(e);
    const __m256 vf = _mm256_loadu_ps(f);
    const __m256 c = _mm256_add_ps(_mm256_mul_ps(ve, ve), _mm256_mul_ps(vf, vf));
    const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(c, fmax, _CMP_LE_OQ),
                                        _mm256_cmp_ps(_mm256_and_ps(vB, abs_mask), fmax, _CMP_LE_OQ));
    if (_mm256_movemask_ps(finite) != 0xFF) return false;
    const __m256 mc = _mm256_max_ps(c, one);
    const __m256 q = _mm256_div_ps(vB, _mm256_sqrt_ps(mc));
    D = _mm256_mul_ps(q, _mm256_sqrt_ps(_mm256_sub_ps(mc, c)));
    E = _mm256_mul_ps(q, ve);
    F = _mm256_mul_ps(q, vf);
    return true;
}

// As def4, eight pixels.
__attribute__((target("avx2"))) inline void def8(const float* B, const float* b, const float* e, const float* f,
                                                 const _def_records& records, __m256& D, __m256& E, __m256& F) {
    if (def8_finite(B, e, f, D, E, F)) return;
    alignas(32) float d[3][8];
    records.def(b, e, f, 8, d[0], d[1], d[2]);
    D = _mm256_load_ps(d[0]);
    E = _mm256_load_ps(d[1]);
    F = _mm256_load_ps(d[2]);
}

__attribute__((target("avx2"))) inline void matrix8(const float* m, __m256& v0, __m256& v1, __m256& v2) {
    const __m256 x = v0, y = v1, z = v2;
    v0 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), x), _mm256_mul_ps(_mm256_set1_ps(m[1]), y)),
                       _mm256_mul_ps(_mm256_set1_ps(m[2]), z));
    v1 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[3]), x), _mm256_mul_ps(_mm256_set1_ps(m[4]), y)),
                       _mm256_mul_ps(_mm256_set1_ps(m[5]), z));
    v2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[6]), x), _mm256_mul_ps(_mm256_set1_ps(m[7]), y)),
                       _mm256_mul_ps(_mm256_set1_ps(m[8]), z));
}

__attribute__((target("avx2"))) inline void render8(__m256& v0, __m256& v1, __m256& v2) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 m = _mm256_max_ps(_mm256_max_ps(v2, v1), v0);
    const __m256 above = _mm256_cmp_ps(m, one, _CMP_GT_OQ);
    if (_mm256_movemask_ps(above) == 0) return;
    const __m256 k = _mm256_div_ps(one, _mm256_mul_ps(_mm256_sqrt_ps(m), m));
    v0 = _mm256_blendv_ps(v0, _mm256_add_ps(one, _mm256_mul_ps(_mm256_sub_ps(v0, m), k)), above);
    v1 = _mm256_blendv_ps(v1, _mm256_add_ps(one, _mm256_mul_ps(_mm256_sub_ps(v1, m), k)), above);
    v2 = _mm256_blendv_ps(v2, _mm256_add_ps(one, _mm256_mul_ps(_mm256_sub_ps(v2, m), k)), above);
}

#else
#define ZEL_DEF_PIXELS_AVX2 0
#endif

#endif  // __SSE2__

}  // namespace zel::cmss::detail
