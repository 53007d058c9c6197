// A row of a patch read through a motion, eight samples at a time: the
// scalar sampler's operations lane by lane, so the same values come out.
#include "hdri/motion/patch_row_avx2.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::hdri::detail {

#if defined(__x86_64__) && defined(__GNUC__)

// Each lane repeats the scalar bilinear sampler's single-precision steps in the same order; lanes
// whose point leaves the plane are masked out of every gather.
__attribute__((target("avx2"))) int patch_row_avx2(const float* plane, int w, int h, float x, float y, float c,
                                                   float s, float shift_x, float shift_y, int radius, int j,
                                                   float* out) {
    const int side = 2 * radius + 1;
    // Samples made here, side rounded down to a multiple of 8: radius 10 gives side 21 and whole
    // 16, leaving 5 for the scalar loop.
    const int whole = side & ~7;
    const float v = y + static_cast<float>(j) - shift_y;
    const __m256 cv = _mm256_set1_ps(c), sv = _mm256_set1_ps(s);
    // c v and s v are constant along the row, so they are formed once; X = c u - s v and Y = c v +
    // s u use them as the scalar code's products.
    const __m256 c_v = _mm256_mul_ps(cv, _mm256_set1_ps(v));
    const __m256 s_v = _mm256_mul_ps(sv, _mm256_set1_ps(v));
    const __m256 xv = _mm256_set1_ps(x), shift = _mm256_set1_ps(shift_x);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 last_x = _mm256_set1_ps(static_cast<float>(w - 1));
    const __m256 last_y = _mm256_set1_ps(static_cast<float>(h - 1));
    const __m256 outside = _mm256_set1_ps(-3.4028235e38f);
    const __m256i wv = _mm256_set1_epi32(w), hv = _mm256_set1_epi32(h);
    const __m256i one_i = _mm256_set1_epi32(1);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int k = 0; k < whole; k += 8) {
        // Lane l holds column offset i = k - radius + l.
        const __m256 i_f = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(k - radius), steps));
        const __m256 u = _mm256_sub_ps(_mm256_add_ps(xv, i_f), shift);
        const __m256 X = _mm256_sub_ps(_mm256_mul_ps(cv, u), s_v);
        const __m256 Y = _mm256_add_ps(c_v, _mm256_mul_ps(sv, u));
        // Inside the plane (also false for NaN coordinates).
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(X, zero, _CMP_GE_OQ), _mm256_cmp_ps(Y, zero, _CMP_GE_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(X, last_x, _CMP_LE_OQ), _mm256_cmp_ps(Y, last_y, _CMP_LE_OQ)));
        const __m256 fx0 = _mm256_floor_ps(X), fy0 = _mm256_floor_ps(Y);
        const __m256i in_i = _mm256_castps_si256(inside);
        // Lanes outside read index 0 through a cleared mask.
        const __m256i x0 = _mm256_and_si256(_mm256_cvttps_epi32(fx0), in_i);
        const __m256i y0 = _mm256_and_si256(_mm256_cvttps_epi32(fy0), in_i);
        const __m256 dx = _mm256_sub_ps(X, fx0), dy = _mm256_sub_ps(Y, fy0);
        // Signed compare w > x0 + 1 mirrors the scalar x0 + 1 < w; outside lanes are cleared so no
        // neighbour is read for them.
        const __m256i right_i = _mm256_and_si256(_mm256_cmpgt_epi32(wv, _mm256_add_epi32(x0, one_i)), in_i);
        const __m256i below_i = _mm256_and_si256(_mm256_cmpgt_epi32(hv, _mm256_add_epi32(y0, one_i)), in_i);
        const __m256 right = _mm256_castsi256_ps(right_i), below = _mm256_castsi256_ps(below_i);
        const __m256 wx0 = _mm256_sub_ps(one, dx), wy0 = _mm256_sub_ps(one, dy);
        // A missing right or lower neighbour leaves its weight at 0, so the divisor below matches
        // the scalar one.
        const __m256 wx1 = _mm256_and_ps(right, dx), wy1 = _mm256_and_ps(below, dy);
        // Flat index y0 w + x0; the caller's bound on w (h + 1) keeps the farthest read, at + w +
        // 1, within 32 bits.
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y0, wv), x0);
        // Masked gathers load only the lanes whose bit is set; the others get 0 and touch no
        // memory.
        const __m256 r00 = _mm256_mask_i32gather_ps(zero, plane, at, inside, 4);
        const __m256 r01 = _mm256_mask_i32gather_ps(zero, plane, _mm256_add_epi32(at, one_i), right, 4);
        const __m256i below_at = _mm256_add_epi32(at, wv);
        const __m256 r10 = _mm256_mask_i32gather_ps(zero, plane, below_at, below, 4);
        const __m256 r11 = _mm256_mask_i32gather_ps(zero, plane, _mm256_add_epi32(below_at, one_i),
                                                    _mm256_and_ps(right, below), 4);
        // top = wx0 r00 (+ wx1 r01 where there is a right neighbour), and
        // the same below; sum = wy0 top (+ wy1 bottom where there is a row
        // below), each step taken only where the scalar sampler takes it.
        const __m256 top0 = _mm256_mul_ps(wx0, r00);
        const __m256 top = _mm256_blendv_ps(top0, _mm256_add_ps(top0, _mm256_mul_ps(wx1, r01)), right);
        const __m256 bottom0 = _mm256_mul_ps(wx0, r10);
        const __m256 bottom = _mm256_blendv_ps(bottom0, _mm256_add_ps(bottom0, _mm256_mul_ps(wx1, r11)), right);
        const __m256 sum0 = _mm256_mul_ps(wy0, top);
        const __m256 sum = _mm256_blendv_ps(sum0, _mm256_add_ps(sum0, _mm256_mul_ps(wy1, bottom)), below);
        const __m256 value =
            _mm256_div_ps(sum, _mm256_mul_ps(_mm256_add_ps(wx0, wx1), _mm256_add_ps(wy0, wy1)));
        // Outside lanes take the lowest finite float, as the scalar sampler returns.
        _mm256_storeu_ps(out + k, _mm256_blendv_ps(outside, value, inside));
    }
    return whole;
}

#else

// Without x86-64 GCC-compatible compilation no samples are made here, and the caller's scalar loop
// makes them all.
int patch_row_avx2(const float*, int, int, float, float, float, float, float, float, int, int, float*) { return 0; }

#endif

}  // namespace zel::hdri::detail
