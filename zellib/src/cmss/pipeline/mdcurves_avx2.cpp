// The curve set's table lookups with the processor's gathers: the four-lane
// path's operations, with a pixel's eight table reads made by two gathers
// (a lane's table is reached by its distance from the first lane's).
#include "cmss/pipeline/mdcurves_avx2.h"

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::cmss::detail {

#if defined(__x86_64__) && defined(__GNUC__)

// Each group covers floats 4g to 4g+3 of every 16-float pixel, and its curves are c[0..3]. A group
// with no replaced channel is skipped, so its pixels are left as they are. Any other group is
// written back in full, with kept lanes restored from the input.
__attribute__((target("avx2"))) void apply_curves_avx2(const elem_mdcurves::_1d_basic* const* curves,
                                                       const float* const* tables, const bool* replace, int groups,
                                                       float* pixels, int count) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(65535.0f);
    // The cell is clamped to 65534 so the upper read at cell+1 stays within the 65536 entries. For
    // x = 1, v = 65535, cell = 65534 and frac = 1, which gives exactly table[65535].
    const __m128 top_cell = _mm_set1_ps(65534.0f);
    const __m128 exact_cells = _mm_set1_ps(float(elem_mdcurves::_1d_basic::EXACT_CELLS));
    for (int g = 0; g < groups; ++g) {
        const float* const* t = tables + 4 * g;
        const bool* r = replace + 4 * g;
        const elem_mdcurves::_1d_basic* const* c = curves + 4 * g;
        if (!r[0] && !r[1] && !r[2] && !r[3]) continue;
        int exact_lanes[4];
        for (int l = 0; l < 4; ++l) exact_lanes[l] = r[l] && c[l]->exact_low ? -1 : 0;
        const __m128 exact = _mm_castsi128_ps(
            _mm_setr_epi32(exact_lanes[0], exact_lanes[1], exact_lanes[2], exact_lanes[3]));
        const float* base = t[0];
        // A kept channel reads the first lane's table (its value is not used).
        std::int64_t offset[4];
        // Each gather index is cell plus this lane's distance, counted in floats, from base to its
        // own table. The gather scale of 4 turns that count back into bytes. A kept lane uses
        // distance 0, so it reads inside base's table.
        for (int l = 0; l < 4; ++l)
            offset[l] = r[l] ? (reinterpret_cast<std::intptr_t>(t[l]) - reinterpret_cast<std::intptr_t>(base)) /
                                   std::intptr_t(sizeof(float))
                             : 0;
        const __m256i offsets = _mm256_setr_epi64x(offset[0], offset[1], offset[2], offset[3]);
        const __m128 keep_new =
            _mm_castsi128_ps(_mm_setr_epi32(r[0] ? -1 : 0, r[1] ? -1 : 0, r[2] ? -1 : 0, r[3] ? -1 : 0));
        float* p = pixels + 4 * g;
        for (int i = 0; i < count; ++i, p += 16) {
            const __m128 x = _mm_load_ps(p);
            // The multiply keeps a NaN, and maxps then returns its second operand, zero.
            __m128 v = _mm_max_ps(_mm_mul_ps(x, top), zero);  // NaN gives 0
            v = _mm_min_ps(v, top);
            const __m128i cell = _mm_cvttps_epi32(_mm_min_ps(v, top_cell));
            const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(cell));
            const __m256i at = _mm256_add_epi64(_mm256_cvtepi32_epi64(cell), offsets);
            const __m128 lo = _mm256_i64gather_ps(base, at, 4);
            // This gather uses the same indices from base+1, so each lane gets its table's entry
            // at cell+1.
            const __m128 hi = _mm256_i64gather_ps(base + 1, at, 4);
            __m128 y = _mm_add_ps(lo, _mm_mul_ps(frac, _mm_sub_ps(hi, lo)));
            // A lane is evaluated exactly only when it is replaced, its curve has exact_low, and
            // its scaled input lies strictly between 0 and EXACT_CELLS. In that case its curve's
            // exact is called on the unscaled input p[l].
            const int low = _mm_movemask_ps(
                _mm_and_ps(exact, _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmplt_ps(v, exact_cells))));
            if (low) {
                alignas(16) float ys[4];
                _mm_store_ps(ys, y);
                for (int l = 0; l < 4; ++l)
                    if (low & (1 << l)) ys[l] = c[l]->exact(p[l]);
                y = _mm_load_ps(ys);
            }
            // Replaced lanes take the looked-up value, and kept lanes get their original float
            // back bit for bit.
            _mm_store_ps(p, _mm_or_ps(_mm_and_ps(keep_new, y), _mm_andnot_ps(keep_new, x)));
        }
    }
}

#else

// On other targets the function does nothing, and the pixels stay unchanged.
void apply_curves_avx2(const elem_mdcurves::_1d_basic* const*, const float* const*, const bool*, int, float*, int) {}

#endif

}  // namespace zel::cmss::detail
