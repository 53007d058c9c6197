// How the image view cuts a display bitmap into textures: tiles of at most
// 256 x 256 pixels, row by row, each in the smallest power-of-two texture
// that holds it, and the copy of one tile's pixels out of the bitmap.
#pragma once

#include <cstddef>
#include <vector>

constexpr int image_tile_size = 256;

struct image_tile {
    int x = 0, y = 0;                     // top-left corner in image pixels
    int width = 0, height = 0;            // tile size
    int texture_width = 0, texture_height = 0;  // powers of two
    float s_extent = 0.0f, t_extent = 0.0f;     // tile size / texture size
    // The texture is larger than the tile: made empty, then filled with a
    // sub-image call (otherwise the pixels go in with the texture).
    bool sub_image() const { return texture_width != width || texture_height != height; }
};

// The tiles of a width x height image, row-major; none for an empty size.
std::vector<image_tile> plan_image_tiles(int width, int height);

// The smallest power of two not below n (1 for n <= 1).
int texture_extent(int n);

// Copies the tile's rows (tile.width x 4 bytes each) out of a bitmap of
// `bitmap_width` pixels a row, four bytes a pixel, into `dst` (tile.width x
// tile.height x 4 bytes, rows without padding).
void copy_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                     unsigned char* dst);
