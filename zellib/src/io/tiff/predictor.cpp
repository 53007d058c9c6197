#include <zel/io/tiff32_input/predictor.h>

#include <algorithm>
#include <bit>
#include <type_traits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::io::tiff32_input {

namespace {

// The common pixel sizes get loops with a constant stride, which the
// compiler keeps in registers.
template <typename T, std::uint32_t S>
void accumulate_fixed(T* row, std::size_t pixels) {
    T previous[S];
    for (std::uint32_t c = 0; c < S; ++c) previous[c] = row[c];
    for (std::size_t x = 1; x < pixels; ++x) {
        T* p = row + x * S;
        for (std::uint32_t c = 0; c < S; ++c) {
            previous[c] = static_cast<T>(previous[c] + p[c]);
            p[c] = previous[c];
        }
    }
}

#if defined(__SSE2__)

// Bytes: y[i] = x[i] + y[i - S], 16 at a time. Each block is scanned in the
// register in log steps (shifts by S, 2S, 4S, 8S), then the last output of
// each residue class before the block is added. A block advances by the
// largest multiple of S that fits in 16 bytes; the byte it overlaps with the
// next block keeps its input value.
template <int S>
std::size_t accumulate_bytes_sse2(std::uint8_t* row, std::size_t n) {
    constexpr int step = (16 / S) * S;
    __m128i carry = _mm_setzero_si128();
    const __m128i low = _mm_srli_si128(_mm_set1_epi8(-1), 16 - S);  // lanes 0..S-1
    std::size_t p = 0;
    for (; p + 16 <= n; p += step) {
        const std::uint8_t kept = row[p + 15];
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p));
        v = _mm_add_epi8(v, _mm_slli_si128(v, S));
        if constexpr (2 * S < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * S));
        if constexpr (4 * S < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * S));
        if constexpr (8 * S < 16) v = _mm_add_epi8(v, _mm_slli_si128(v, 8 * S));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + p), v);
        if constexpr (step < 16) row[p + 15] = kept;
        // The last S outputs of the block, repeated over the lanes.
        __m128i c = _mm_and_si128(_mm_srli_si128(v, step - S), low);
        c = _mm_or_si128(c, _mm_slli_si128(c, S));
        if constexpr (2 * S < 16) c = _mm_or_si128(c, _mm_slli_si128(c, 2 * S));
        if constexpr (4 * S < 16) c = _mm_or_si128(c, _mm_slli_si128(c, 4 * S));
        if constexpr (8 * S < 16) c = _mm_or_si128(c, _mm_slli_si128(c, 8 * S));
        carry = c;
    }
    return p;  // bytes done; the rest continue from them
}

#endif

template <std::uint32_t S>
void accumulate_bytes(std::uint8_t* row, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    i = accumulate_bytes_sse2<int(S)>(row, n);
#endif
    for (i = std::max<std::size_t>(i, S); i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - S]);
}

template <typename T>
void accumulate(T* row, std::size_t pixels, std::uint32_t samples) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        switch (samples) {
        case 1: accumulate_bytes<1>(row, pixels); return;
        case 2: accumulate_bytes<2>(row, pixels * 2); return;
        case 3: accumulate_bytes<3>(row, pixels * 3); return;
        case 4: accumulate_bytes<4>(row, pixels * 4); return;
        default: break;
        }
    }
    switch (samples) {
    case 1: accumulate_fixed<T, 1>(row, pixels); return;
    case 2: accumulate_fixed<T, 2>(row, pixels); return;
    case 3: accumulate_fixed<T, 3>(row, pixels); return;
    case 4: accumulate_fixed<T, 4>(row, pixels); return;
    default: break;
    }
    const std::size_t count = pixels * samples;
    for (std::size_t i = samples; i < count; ++i) row[i] = static_cast<T>(row[i] + row[i - samples]);
}

}  // namespace

void undo_horizontal_differencing(std::uint8_t* row, std::size_t pixels, std::uint32_t samples) {
    if (pixels > 1 && samples > 0) accumulate(row, pixels, samples);
}

void undo_horizontal_differencing(std::uint16_t* row, std::size_t pixels, std::uint32_t samples) {
    if (pixels > 1 && samples > 0) accumulate(row, pixels, samples);
}

void undo_floating_point_prediction(std::uint8_t* bytes, std::size_t pixels, std::uint32_t samples, float* out) {
    const std::size_t count = pixels * samples;  // floats in the row
    if (count == 0) return;
    // The byte stream is differenced as one row of 4 x pixels "pixels" of
    // `samples` bytes each.
    if (samples > 0) accumulate(bytes, 4 * pixels, samples);
    const std::uint8_t* p0 = bytes;
    const std::uint8_t* p1 = bytes + count;
    const std::uint8_t* p2 = bytes + 2 * count;
    const std::uint8_t* p3 = bytes + 3 * count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = std::uint32_t(p0[i]) << 24 | std::uint32_t(p1[i]) << 16 |
                                std::uint32_t(p2[i]) << 8 | std::uint32_t(p3[i]);
        out[i] = std::bit_cast<float>(v);
    }
}

}  // namespace zel::io::tiff32_input
