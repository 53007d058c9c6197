#include "ui/view/image_tiles.h"

#include <cstdint>
#include <cstring>

int texture_extent(int n) {
    int e = 1;
    while (e < n) e *= 2;
    return e;
}

std::vector<image_tile> plan_image_tiles(int width, int height) {
    std::vector<image_tile> tiles;
    if (width <= 0 || height <= 0) return tiles;
    const int nx = (width + image_tile_size - 1) / image_tile_size;
    const int ny = (height + image_tile_size - 1) / image_tile_size;
    tiles.reserve(std::size_t(nx) * std::size_t(ny));
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            image_tile t;
            t.x = image_tile_size * i;
            t.y = image_tile_size * j;
            t.width = i == nx - 1 ? width - t.x : image_tile_size;
            t.height = j == ny - 1 ? height - t.y : image_tile_size;
            t.texture_width = texture_extent(t.width);
            t.texture_height = texture_extent(t.height);
            t.s_extent = float(t.width) / float(t.texture_width);
            t.t_extent = float(t.height) / float(t.texture_height);
            tiles.push_back(t);
        }
    }
    return tiles;
}

void copy_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                     unsigned char* dst) {
    const std::size_t row_bytes = std::size_t(tile.width) * 4;
    for (int r = 0; r < tile.height; ++r) {
        const std::int64_t offset = (std::int64_t(tile.x) + (std::int64_t(tile.y) + r) * bitmap_width) * 4;
        std::memcpy(dst + row_bytes * std::size_t(r), bitmap + offset, row_bytes);
    }
}
