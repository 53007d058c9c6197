// Conversions between integer samples and floats on the scale 0..1, with
// 4-wide SSE paths used when the processor has them. Both paths do the same
// single-precision operations in the same order, so they give identical
// results.
#pragma once

#include <zel/utils/cpu_features.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::image::detail {

inline constexpr float k8 = 1.0f / 255.0f;  // read factors, in single precision
inline constexpr float k16 = 1.0f / 65535.0f;

// Scalar write of one value: v x top rounded to the nearest code and clamped to
// [0, top]. The comparisons are ordered so that NaN fails the first one and
// gives the top code.
template <typename T>
inline T to_code(float v, float top) {
    float s = v * top;
    s = s < top ? s : top;
    s = s > 0.0f ? s : 0.0f;
    return static_cast<T>(static_cast<int>(s + 0.5f));
}

#if defined(__SSE2__)

// Scaled, clamped and rounded codes of four values as 32-bit integers.
// _mm_min_ps returns its second operand when the first is NaN, so NaN becomes
// the top code as in to_code.
inline __m128i codes4(const float* src, __m128 top) {
    __m128 s = _mm_mul_ps(_mm_loadu_ps(src), top);
    s = _mm_min_ps(s, top);
    s = _mm_max_ps(s, _mm_setzero_ps());
    return _mm_cvttps_epi32(_mm_add_ps(s, _mm_set1_ps(0.5f)));
}

inline std::int64_t read8_sse(const unsigned char* src, float* dst, std::int64_t n) {
    const __m128 k = _mm_set1_ps(k8);
    const __m128i zero = _mm_setzero_si128();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_unpacklo_epi8(b, zero);
        const __m128i hi = _mm_unpackhi_epi8(b, zero);
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k));
        _mm_storeu_ps(dst + i + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k));
        _mm_storeu_ps(dst + i + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k));
    }
    return i;
}

inline std::int64_t read16_sse(const unsigned short* src, float* dst, std::int64_t n) {
    const __m128 k = _mm_set1_ps(k16);
    const __m128i zero = _mm_setzero_si128();
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)), k));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)), k));
    }
    return i;
}

inline std::int64_t write8_sse(const float* src, unsigned char* dst, std::int64_t n) {
    const __m128 top = _mm_set1_ps(255.0f);
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Codes are 0..255, so the signed 16-bit packing is exact.
        const __m128i a = _mm_packs_epi32(codes4(src + i, top), codes4(src + i + 4, top));
        const __m128i b = _mm_packs_epi32(codes4(src + i + 8, top), codes4(src + i + 12, top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
    return i;
}

inline std::int64_t write16_sse(const float* src, unsigned short* dst, std::int64_t n) {
    const __m128 top = _mm_set1_ps(65535.0f);
    // Codes 0..65535 are shifted into the signed 16-bit range for the packing
    // and shifted back by flipping the top bit.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_sub_epi32(codes4(src + i, top), bias);
        const __m128i b = _mm_sub_epi32(codes4(src + i + 4, top), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_xor_si128(_mm_packs_epi32(a, b), flip));
    }
    return i;
}

#endif  // __SSE2__

inline void samples_to_float(const unsigned char* src, float* dst, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    if (utils::has_sse()) i = read8_sse(src, dst, n);
#endif
    for (; i < n; ++i) dst[i] = src[i] * k8;
}

inline void samples_to_float(const unsigned short* src, float* dst, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    if (utils::has_sse()) i = read16_sse(src, dst, n);
#endif
    for (; i < n; ++i) dst[i] = src[i] * k16;
}

inline void samples_to_float(const float* src, float* dst, std::int64_t n) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
}

inline void float_to_samples(const float* src, unsigned char* dst, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    if (utils::has_sse()) i = write8_sse(src, dst, n);
#endif
    for (; i < n; ++i) dst[i] = to_code<unsigned char>(src[i], 255.0f);
}

inline void float_to_samples(const float* src, unsigned short* dst, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    if (utils::has_sse()) i = write16_sse(src, dst, n);
#endif
    for (; i < n; ++i) dst[i] = to_code<unsigned short>(src[i], 65535.0f);
}

inline void float_to_samples(const float* src, float* dst, std::int64_t n) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
}

}  // namespace zel::image::detail
