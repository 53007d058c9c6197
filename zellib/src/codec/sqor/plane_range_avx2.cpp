// The smallest and largest quantised sample of a plane, 32 bytes at a time.
#include "codec/sqor/plane_range_avx2.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::iQor::detail {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The third parameter is never read. Passing T() picks the 32-bit or the 16-bit lane instruction
// by overload, so range_of can use one body for both sample types.
__attribute__((target("avx2"))) inline __m256i vmin(__m256i a, __m256i b, std::int32_t) {
    return _mm256_min_epi32(a, b);
}
__attribute__((target("avx2"))) inline __m256i vmax(__m256i a, __m256i b, std::int32_t) {
    return _mm256_max_epi32(a, b);
}
__attribute__((target("avx2"))) inline __m256i vmin(__m256i a, __m256i b, std::int16_t) {
    return _mm256_min_epi16(a, b);
}
__attribute__((target("avx2"))) inline __m256i vmax(__m256i a, __m256i b, std::int16_t) {
    return _mm256_max_epi16(a, b);
}

template <typename T>
__attribute__((target("avx2"))) std::pair<T, T> range_of(const T* p, std::int64_t n) {
    constexpr std::int64_t lanes = 32 / sizeof(T);
    T lo = p[0], hi = p[0];
    std::int64_t i = 0;
    if (n >= 2 * lanes) {
        // Two accumulators each, so consecutive loads do not wait on one.
        __m256i lo0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // Seeding all four accumulators from the first vector needs no sentinel, because those
        // same samples are loaded again in the first iteration.
        __m256i hi0 = lo0, lo1 = lo0, hi1 = lo0;
        for (; i + 2 * lanes <= n; i += 2 * lanes) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + lanes));
            lo0 = vmin(lo0, a, T());
            hi0 = vmax(hi0, a, T());
            lo1 = vmin(lo1, b, T());
            hi1 = vmax(hi1, b, T());
        }
        // These buffers must be 32-byte aligned, because _mm256_store_si256 requires it.
        alignas(32) T los[lanes], his[lanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(los), vmin(lo0, lo1, T()));
        _mm256_store_si256(reinterpret_cast<__m256i*>(his), vmax(hi0, hi1, T()));
        // The lanes are folded into lo and hi, which were seeded with p[0].
        for (std::int64_t l = 0; l < lanes; ++l) {
            lo = std::min(lo, los[l]);
            hi = std::max(hi, his[l]);
        }
    }
    // The tail starts where the vector pass stopped, or at 0 if that pass was skipped.
    for (; i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    return {lo, hi};
}

}  // namespace

std::pair<std::int32_t, std::int32_t> plane_range_avx2(const std::int32_t* samples, std::int64_t count) {
    return range_of(samples, count);
}

std::pair<std::int16_t, std::int16_t> plane_range_avx2(const std::int16_t* samples, std::int64_t count) {
    return range_of(samples, count);
}

#else

template <typename T>
std::pair<T, T> range_of(const T* p, std::int64_t n) {
    T lo = p[0], hi = p[0];
    for (std::int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    return {lo, hi};
}

std::pair<std::int32_t, std::int32_t> plane_range_avx2(const std::int32_t* samples, std::int64_t count) {
    return range_of(samples, count);
}

std::pair<std::int16_t, std::int16_t> plane_range_avx2(const std::int16_t* samples, std::int64_t count) {
    return range_of(samples, count);
}

#endif

}  // namespace zel::iQor::detail
