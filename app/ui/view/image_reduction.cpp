/*
 * Fills one reduced tile by box-filtering the bitmap, one row of blocks per texel row. Levels up
 * to 8 first add the block's pixel rows into 16-bit column sums, then add each block's columns out
 * of those sums and divide. Level 1 with a full pair of rows takes a direct 2 x 2 path, with SSE2
 * where it is available. Levels above 8 sum each block straight from the bitmap, because a column
 * of more than 257 rows could overflow the 16-bit sums. All paths round the same way: the mean
 * plus a half, truncated.
 */
#include "ui/view/image_reduction.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using reduction_byte = unsigned char;

// Each pixel is four bytes; the offset is taken in 64 bits so that y * width cannot overflow int
// on a large bitmap.
const reduction_byte* reduction_pixel(const reduction_byte* bitmap, int bitmap_width, int x, int y) {
    return bitmap + (std::int64_t(y) * bitmap_width + x) * 4;
}

// The rounded mean of three channel sums over n pixels, and a 0 byte.
void reduction_store_mean(std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t n, reduction_byte* out) {
    // Adding half first rounds halves up; for a power of two the division is a shift by the
    // trailing zero count, e.g. n = 4, r = 10: (10 + 2) >> 2 = 3.
    if ((n & (n - 1)) == 0) {  // every whole block: a shift
        const int shift = __builtin_ctzll(n);
        const std::uint64_t half = n / 2;
        out[0] = static_cast<reduction_byte>((r + half) >> shift);
        out[1] = static_cast<reduction_byte>((g + half) >> shift);
        out[2] = static_cast<reduction_byte>((b + half) >> shift);
        out[3] = 0;
        return;
    }
    // Other counts come from short blocks at the image edge, e.g. a 3 x 2 remainder: n = 6, r = 9
    // gives (9 + 3) / 6 = 2.
    out[0] = static_cast<reduction_byte>((r + n / 2) / n);
    out[1] = static_cast<reduction_byte>((g + n / 2) / n);
    out[2] = static_cast<reduction_byte>((b + n / 2) / n);
    out[3] = 0;
}

// One texel straight from the bitmap: the block of `columns` x `rows` pixels
// at (x, y). For the few texels the fast paths leave.
void reduction_block(const reduction_byte* bitmap, int bitmap_width, int x, int y, int columns, int rows, reduction_byte* out) {
    // The sums are 64-bit, so even a 4096 x 4096 block of 255s at level 12 fits.
    std::uint64_t r = 0, g = 0, b = 0;
    for (int j = 0; j < rows; ++j) {
        const reduction_byte* p = reduction_pixel(bitmap, bitmap_width, x, y + j);
        for (int i = 0; i < columns; ++i, p += 4) r += p[0], g += p[1], b += p[2];
    }
    reduction_store_mean(r, g, b, std::uint64_t(columns) * std::uint64_t(rows), out);
}

// Level 1, a row of texels of whole 2 x 2 blocks: `count` texels from the
// pixel rows `top` and `bottom`.
void reduction_pairs(const reduction_byte* top, const reduction_byte* bottom, int count, reduction_byte* out) {
    // t counts the texels done. The SSE2 loop takes two texels a pass (four pixels, 16 bytes of
    // each row), and the scalar loop finishes an odd one, or all of them without SSE2.
    int t = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; t + 2 <= count; t += 2, top += 16, bottom += 16, out += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
        // Pixels 0 and 1 (texel 0), 2 and 3 (texel 1), the two rows added.
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Shifting by 8 bytes lines the second pixel's four 16-bit channels up with the first's,
        // so the low half of s0 holds texel 0's four 2 x 2 sums.
        const __m128i s0 = _mm_add_epi16(first, _mm_srli_si128(first, 8));
        const __m128i s1 = _mm_add_epi16(second, _mm_srli_si128(second, 8));
        // The low halves of s0 and s1 go side by side, and (sum + 2) >> 2 rounds each mean like
        // reduction_store_mean; the means fit a byte, so the unsigned pack keeps them exact.
        const __m128i means = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(s0, s1), two), 2);
        // The mask zeroes each texel's fourth byte.
        const __m128i bytes = _mm_and_si128(_mm_packus_epi16(means, means), colour);
        // Only the low 8 bytes, the two texels, are written.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    }
#endif
    for (; t < count; ++t, top += 8, bottom += 8, out += 4) {
        // Rounds like the SSE2 path: 1 + 2 + 2 + 2 = 7, and (7 + 2) >> 2 = 2.
        for (int k = 0; k < 3; ++k) out[k] = static_cast<reduction_byte>((top[k] + top[4 + k] + bottom[k] + bottom[4 + k] + 2) >> 2);
        out[3] = 0;
    }
}

// Adds a row of `bytes` bytes into 16-bit column sums (at most 257 rows, so
// they cannot overflow).
void reduction_add_row(const reduction_byte* row, std::size_t bytes, std::uint16_t* sums) {
    // Each pass widens sixteen bytes to 16 bits and adds them into sixteen sums; the tail goes
    // byte by byte.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        auto* lo = reinterpret_cast<__m128i*>(sums + i);
        auto* hi = reinterpret_cast<__m128i*>(sums + i + 8);
        _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; i < bytes; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

}  // namespace

void reduce_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                       unsigned char* dst) {
    const int level = tile.level;
    const int block = 1 << level;
    const std::size_t out_row = std::size_t(tile.texel_width) * 4;
    // Used by the level-1 path; e.g. a tile 9 pixels wide at level 1 has 4 whole blocks but
    // texel_width 5.
    const int whole_columns = tile.width >> level;  // texels of whole blocks across

    if (level > 8) {
        // Blocks of more than 256 rows (views below 1/256): texel by texel.
        for (int ty = 0; ty < tile.texel_height; ++ty) {
            const int y = tile.y + ty * block;
            // The last row of blocks may be short where the image ends, e.g. tile.y 0, height 10,
            // block 4: the third row has min(4, 10 - 8) = 2 rows.
            const int rows = std::min(block, tile.y + tile.height - y);
            for (int tx = 0; tx < tile.texel_width; ++tx) {
                const int x = tx * block;
                reduction_block(bitmap, bitmap_width, tile.x + x, y, std::min(block, tile.width - x), rows,
                             dst + std::size_t(ty) * out_row + std::size_t(tx) * 4);
            }
        }
        return;
    }

    // Column sums of one row of blocks, four values a pixel.
    std::vector<std::uint16_t> sums(std::size_t(tile.width) * 4);
    for (int ty = 0; ty < tile.texel_height; ++ty) {
        const int y = tile.y + ty * block;
        const int rows = std::min(block, tile.y + tile.height - y);
        reduction_byte* out = dst + std::size_t(ty) * out_row;
        // The fast path needs both pixel rows; a one-row remainder at the bottom takes the general
        // path.
        if (level == 1 && rows == 2) {
            reduction_pairs(reduction_pixel(bitmap, bitmap_width, tile.x, y),
                         reduction_pixel(bitmap, bitmap_width, tile.x, y + 1), whole_columns, out);
            // An odd tile width leaves a last texel only one column wide, which is averaged over 1
            // x 2 pixels.
            if (whole_columns < tile.texel_width)
                reduction_block(bitmap, bitmap_width, tile.x + whole_columns * 2, y, 1, 2, out + std::size_t(whole_columns) * 4);
            continue;
        }
        std::fill(sums.begin(), sums.end(), std::uint16_t(0));
        // Here level is at most 8, so each column sum stays at or below 256 x 255 = 65280.
        for (int j = 0; j < rows; ++j)
            reduction_add_row(reduction_pixel(bitmap, bitmap_width, tile.x, y + j), sums.size(), sums.data());
        for (int tx = 0; tx < tile.texel_width; ++tx) {
            const int x = tx * block;
            // The last block of a row may be narrower, so columns * rows is the real pixel count
            // that the mean divides by.
            const int columns = std::min(block, tile.width - x);
            std::uint64_t r = 0, g = 0, b = 0;
            const std::uint16_t* s = sums.data() + std::size_t(x) * 4;
            for (int c = 0; c < columns; ++c, s += 4) r += s[0], g += s[1], b += s[2];
            reduction_store_mean(r, g, b, std::uint64_t(columns) * std::uint64_t(rows), out + std::size_t(tx) * 4);
        }
    }
}
