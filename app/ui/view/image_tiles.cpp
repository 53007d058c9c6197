/*
 * Plans the tile grid of one level and picks the level for a scale. Its tiles are what
 * copy_image_tile (level 0) and reduce_image_tile fill.
 */
#include "ui/view/image_tiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

int texture_extent(int n) {
    // The loop doubles from 1: 88 gives 128, and 256 gives 256.
    int e = 1;
    while (e < n) e *= 2;
    return e;
}

std::vector<image_tile> plan_image_tiles(int width, int height, int level) {
    std::vector<image_tile> tiles;
    if (width <= 0 || height <= 0 || level < 0 || level > image_max_level) return tiles;
    const int span = image_tile_span(level);
    // Ceiling division in 64 bits, e.g. width 600 at level 0: span 256, nx = 3, and the last tile
    // is 600 - 512 = 88 wide in a 128-wide texture.
    const int nx = int((std::int64_t(width) + span - 1) / span);
    const int ny = int((std::int64_t(height) + span - 1) / span);
    const int block = 1 << level;
    tiles.reserve(std::size_t(nx) * std::size_t(ny));
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            image_tile t;
            t.level = level;
            t.x = span * i;
            t.y = span * j;
            t.width = i == nx - 1 ? width - t.x : span;
            t.height = j == ny - 1 ? height - t.y : span;
            // Rounding up gives a partial block at the image edge its own texel: width 89 at level
            // 1 gives 45 texels.
            t.texel_width = (t.width + block - 1) >> level;
            t.texel_height = (t.height + block - 1) >> level;
            t.texture_width = texture_extent(t.texel_width);
            t.texture_height = texture_extent(t.texel_height);
            // Dividing in double keeps the half texel: 89 pixels at level 1 in a 64-wide texture
            // give 44.5 / 64.
            t.s_extent = float(double(t.width) / block / t.texture_width);
            t.t_extent = float(double(t.height) / block / t.texture_height);
            tiles.push_back(t);
        }
    }
    return tiles;
}

int image_coarsest_level(int width, int height) {
    const int longer = std::max(width, height);
    int level = 0;
    while (level < image_max_level && (longer >> (level + 1)) >= 1) ++level;
    return level;
}

int image_level_for_scale(float scale, int width, int height) {
    const int coarsest = image_coarsest_level(width, height);
    int level = 0;
    while (level < coarsest && scale > 0.0f && double(scale) * double(1 << (level + 1)) <= 1.0) ++level;
    return level;
}

void copy_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                     unsigned char* dst) {
    const std::size_t row_bytes = std::size_t(tile.width) * 4;
    for (int r = 0; r < tile.height; ++r) {
        // The offset is taken in 64 bits, because a 2^20-pixel side times four bytes a row exceeds
        // int.
        const std::int64_t offset = (std::int64_t(tile.x) + (std::int64_t(tile.y) + r) * bitmap_width) * 4;
        std::memcpy(dst + row_bytes * std::size_t(r), bitmap + offset, row_bytes);
    }
}
