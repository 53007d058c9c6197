#include "ui/view/image_reduction.h"

#include <algorithm>
#include <cstdint>
#include <vector>

void reduce_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                       unsigned char* dst) {
    const int block = 1 << tile.level;
    const std::size_t row_values = std::size_t(tile.width) * 4;
    // The column sums of one row of blocks, four values a pixel.
    std::vector<std::uint32_t> sums(row_values);
    unsigned char* out = dst;
    for (int ty = 0; ty < tile.texel_height; ++ty) {
        const int y0 = tile.y + ty * block;
        const int rows = std::min(block, tile.y + tile.height - y0);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < rows; ++r) {
            const unsigned char* p = bitmap + (std::int64_t(y0 + r) * bitmap_width + tile.x) * 4;
            std::uint32_t* s = sums.data();
            for (std::size_t i = 0; i < row_values; ++i) s[i] += p[i];
        }
        for (int tx = 0; tx < tile.texel_width; ++tx) {
            const int x0 = tx * block;
            const int columns = std::min(block, tile.width - x0);
            std::uint64_t r = 0, g = 0, b = 0;
            const std::uint32_t* s = sums.data() + std::size_t(x0) * 4;
            for (int c = 0; c < columns; ++c, s += 4) {
                r += s[0];
                g += s[1];
                b += s[2];
            }
            const std::uint64_t n = std::uint64_t(columns) * std::uint64_t(rows);
            out[0] = static_cast<unsigned char>((r + n / 2) / n);
            out[1] = static_cast<unsigned char>((g + n / 2) / n);
            out[2] = static_cast<unsigned char>((b + n / 2) / n);
            out[3] = 0;
            out += 4;
        }
    }
}
