// How the image view cuts a display bitmap into textures: tiles of at most
// 256 x 256 texels, row by row, each in the smallest power-of-two texture
// that holds it, and the copy of one tile's pixels out of the bitmap.
//
// Zoomed out, the view draws a reduced copy of the bitmap: at level L each
// texel is the mean of a block of 2^L x 2^L image pixels (see
// image_reduction.h), so a tile of 256 x 256 texels covers 256 x 2^L image
// pixels a side. Level 0 is the bitmap itself.
#pragma once

#include <cstddef>
#include <vector>

constexpr int image_tile_size = 256;
// The coarsest level: a tile then spans 2^20 image pixels, the largest side
// an image may have.
constexpr int image_max_level = 12;

struct image_tile {
    int x = 0, y = 0;                     // top-left corner in image pixels
    int width = 0, height = 0;            // tile size in image pixels
    int level = 0;                        // image pixels per texel: 2^level a side
    int texel_width = 0, texel_height = 0;      // texels: the size over 2^level, rounded up
    int texture_width = 0, texture_height = 0;  // powers of two
    // The share of the texture the tile's image pixels fill: the size over
    // 2^level (a fraction where the image ends inside a block) over the
    // texture size, so texture coordinates follow image coordinates exactly.
    float s_extent = 0.0f, t_extent = 0.0f;
    // The texture is larger than the tile: made empty, then filled with a
    // sub-image call (otherwise the pixels go in with the texture).
    bool sub_image() const { return texture_width != texel_width || texture_height != texel_height; }
};

// The image pixels a tile of `level` spans a side.
constexpr int image_tile_span(int level) { return image_tile_size << level; }

// The tiles of a width x height image at `level`, row-major; none for an
// empty size.
std::vector<image_tile> plan_image_tiles(int width, int height, int level = 0);

// The coarsest level of a width x height image: the last whose larger side
// still holds a whole block (0 for an empty or 1 x 1 image).
int image_coarsest_level(int width, int height);

// The level a frame at `scale` (device pixels per image pixel: screen
// pixels, not logical ones) draws: the coarsest whose texels are still no
// larger than a device pixel (2^level x scale <= 1), so the reduced copy
// never drops detail the screen can show, and never one whose larger side
// would shrink below a texel. Level 0 above scale 1/2; from 1/2 down to just
// above 1/4 level 1, whose texels (the means of 2 x 2 pixels) then fall one
// on each device pixel at 1/2.
int image_level_for_scale(float scale, int width, int height);

// The smallest power of two not below n (1 for n <= 1).
int texture_extent(int n);

// Copies the tile's rows (tile.width x 4 bytes each) out of a bitmap of
// `bitmap_width` pixels a row, four bytes a pixel, into `dst` (tile.width x
// tile.height x 4 bytes, rows without padding). For level-0 tiles.
void copy_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                     unsigned char* dst);
