// The 2-D grid lookup eight pixels at a time: the same cell choice, weights
// and blend order as _grid::lookup, with the four neighbouring samples
// gathered.
#include <zel/utils/cpu_features.h>

#include "transform/grid/grid_lookup.h"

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

__attribute__((target("avx2"))) inline __m256 gather(const float* base, __m256i index) {
    return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, index,
                                    _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4);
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
    const __m256i two = _mm256_set1_epi32(2);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 ve = _mm256_loadu_ps(e + i);
        const __m256 vf = _mm256_loadu_ps(f + i);
        const _axis8 X = axis8(ve, N, top, side);
        const _axis8 Y = axis8(vf, N, top, side);
        const __m256i low = _mm256_add_epi32(_mm256_mullo_epi32(Y.index, side2),
                                             _mm256_add_epi32(X.index, X.index));
        const __m256i high = _mm256_add_epi32(low, side2);
        const __m256 u = X.weight, nu = _mm256_sub_ps(one, u);
        const __m256 v = Y.weight, nv = _mm256_sub_ps(one, v);
        const float* fb = base + 1;
        const __m256 lo_e = blend(gather(base, low), nu, gather(base, _mm256_add_epi32(low, two)), u);
        const __m256 lo_f = blend(gather(fb, low), nu, gather(fb, _mm256_add_epi32(low, two)), u);
        const __m256 hi_e = blend(gather(base, high), nu, gather(base, _mm256_add_epi32(high, two)), u);
        const __m256 hi_f = blend(gather(fb, high), nu, gather(fb, _mm256_add_epi32(high, two)), u);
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
