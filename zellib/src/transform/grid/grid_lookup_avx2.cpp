// The 2-D grid lookup eight pixels at a time: the same cell choice, weights
// and blend order as _grid::lookup; the two samples of a cell row are read
// together and rearranged into vectors.
#include <zel/utils/cpu_features.h>

#include "transform/grid/grid_lookup.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_GRID_AVX2 1
#include <immintrin.h>
#else
#define ZEL_GRID_AVX2 0
#endif

namespace zel::transformation::grid {

namespace {

void scalar_row(const _grid<_point_2d>& grid, float* e, float* f, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        const _point_2d p = grid.lookup({e[i], f[i]});
        e[i] = p.e;
        f[i] = p.f;
    }
}

#if ZEL_GRID_AVX2

// _grid::axis for eight coordinates: the sample index and the weight.
struct _axis8 {
    __m256i index;
    __m256 weight;
};

__attribute__((target("avx2"))) inline _axis8 axis8(__m256 x, __m256 n, __m256 top, int side) {
    const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(-2.0f);
    __m256 scaled = _mm256_mul_ps(_mm256_add_ps(x, one), n);
    scaled = _mm256_blendv_ps(two, scaled, _mm256_cmp_ps(scaled, two, _CMP_GT_OQ));  // NaN too
    scaled = _mm256_blendv_ps(scaled, top, _mm256_cmp_ps(scaled, top, _CMP_GT_OQ));
    const __m256i i = _mm256_cvttps_epi32(scaled);
    __m256i index = _mm256_add_epi32(i, _mm256_set1_epi32(1));
    __m256 d = _mm256_sub_ps(x, _mm256_sub_ps(_mm256_div_ps(_mm256_cvtepi32_ps(i), n), one));
    // Outside [1, side - 2] the index is held at the edge with weight 0.
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), index);
    const __m256i above = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(side - 2));
    index = _mm256_blendv_epi8(index, _mm256_set1_epi32(1), below);
    index = _mm256_blendv_epi8(index, _mm256_set1_epi32(side - 2), above);
    d = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_or_si256(below, above)), d);
    return {index, _mm256_mul_ps(n, d)};
}

// The samples of the cells of eight pixels: for pixel j, the four floats
// at cell[j] (e and f of samples (row, col) and (row, col + 1)) and the four
// at cell[j] + row_floats (the next row), turned into vectors of the e and
// f of each corner.
struct _corners8 {
    __m256 e00, f00, e01, f01, e10, f10, e11, f11;
};

__attribute__((target("avx2"))) inline void transpose(const float* const* p, std::ptrdiff_t step,
                                                      __m256& e0, __m256& f0, __m256& e1,
                                                      __m256& f1) {
    // a_k = [p_k | p_(k+4)] (lane k of each half is pixel k and k + 4).
    const __m256 a0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[0] + step)),
                                           _mm_loadu_ps(p[4] + step), 1);
    const __m256 a1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[1] + step)),
                                           _mm_loadu_ps(p[5] + step), 1);
    const __m256 a2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[2] + step)),
                                           _mm_loadu_ps(p[6] + step), 1);
    const __m256 a3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[3] + step)),
                                           _mm_loadu_ps(p[7] + step), 1);
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpacklo_ps(a2, a3);
    const __m256 t2 = _mm256_unpackhi_ps(a0, a1), t3 = _mm256_unpackhi_ps(a2, a3);
    e0 = _mm256_shuffle_ps(t0, t1, 0x44);
    f0 = _mm256_shuffle_ps(t0, t1, 0xEE);
    e1 = _mm256_shuffle_ps(t2, t3, 0x44);
    f1 = _mm256_shuffle_ps(t2, t3, 0xEE);
}

__attribute__((target("avx2"))) inline _corners8 corners(const float* base, __m256i offset,
                                                         std::ptrdiff_t row_floats) {
    alignas(32) std::int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), offset);
    const float* p[8];
    for (int j = 0; j < 8; ++j) p[j] = base + o[j];
    _corners8 c;
    transpose(p, 0, c.e00, c.f00, c.e01, c.f01);
    transpose(p, row_floats, c.e10, c.f10, c.e11, c.f11);
    return c;
}

// a * wa + b * wb.
__attribute__((target("avx2"))) inline __m256 blend(__m256 a, __m256 wa, __m256 b, __m256 wb) {
    return _mm256_add_ps(_mm256_mul_ps(a, wa), _mm256_mul_ps(b, wb));
}

__attribute__((target("avx2"))) void vector_row(const _grid<_point_2d>& grid, float* e, float* f,
                                                int n) noexcept {
    const int side = grid.side();
    const __m256 N = _mm256_set1_ps(static_cast<float>(grid.resolution()));
    const __m256 top = _mm256_set1_ps(static_cast<float>(side));
    const __m256 one = _mm256_set1_ps(1.0f);
    // Sample (row, col) holds its e at float 2 (row side + col), its f next.
    const float* base = &grid.sample(0, 0).e;
    const __m256i side2 = _mm256_set1_epi32(2 * side);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 ve = _mm256_loadu_ps(e + i);
        const __m256 vf = _mm256_loadu_ps(f + i);
        const _axis8 X = axis8(ve, N, top, side);
        const _axis8 Y = axis8(vf, N, top, side);
        const __m256i low = _mm256_add_epi32(_mm256_mullo_epi32(Y.index, side2),
                                             _mm256_add_epi32(X.index, X.index));
        const __m256 u = X.weight, nu = _mm256_sub_ps(one, u);
        const __m256 v = Y.weight, nv = _mm256_sub_ps(one, v);
        const _corners8 c = corners(base, low, 2 * static_cast<std::ptrdiff_t>(side));
        const __m256 lo_e = blend(c.e00, nu, c.e01, u);
        const __m256 lo_f = blend(c.f00, nu, c.f01, u);
        const __m256 hi_e = blend(c.e10, nu, c.e11, u);
        const __m256 hi_f = blend(c.f10, nu, c.f11, u);
        _mm256_storeu_ps(e + i, blend(lo_e, nv, hi_e, v));
        _mm256_storeu_ps(f + i, blend(lo_f, nv, hi_f, v));
    }
    scalar_row(grid, e + i, f + i, n - i);
}

#endif

}  // namespace

void lookup_row(const _grid<_point_2d>& grid, float* e, float* f, int n) noexcept {
#if ZEL_GRID_AVX2
    if (utils::has_avx2_fma()) {
        vector_row(grid, e, f, n);
        return;
    }
#endif
    scalar_row(grid, e, f, n);
}

}  // namespace zel::transformation::grid

#undef ZEL_GRID_AVX2
