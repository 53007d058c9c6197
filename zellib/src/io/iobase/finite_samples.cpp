#include "io/iobase/finite_samples.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::io::detail {

void make_read_samples_finite(float* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four at a time with the scalar rule's results: NaN and -inf to 0 (the
    // mask), everything else clamped to +-max_read_sample.
    const __m128 top = _mm_set1_ps(max_read_sample), bottom = _mm_set1_ps(-max_read_sample);
    const __m128 minus_infinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(p + i);
        const __m128 zero = _mm_or_ps(_mm_cmpunord_ps(v, v), _mm_cmpeq_ps(v, minus_infinity));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(v, bottom), top);
        _mm_storeu_ps(p + i, _mm_andnot_ps(zero, clamped));
    }
#endif
    for (; i < n; ++i) p[i] = finite_read_sample(p[i]);
}

}  // namespace zel::io::detail
