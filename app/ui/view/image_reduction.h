// The reduced copies the image view draws when zoomed out: at level L each
// texel is the mean of the 2^L x 2^L block of display-bitmap pixels it
// stands for (a box filter), channel by channel, rounded to nearest with
// halves up. Where the image ends inside a block, the mean is over the
// pixels the image has. The means are taken over the display bitmap's own
// values, as the screen shows them; level 0 is the bitmap itself, unchanged.
#pragma once

#include "ui/view/image_tiles.h"

// Writes the texels of `tile` (level 1 or more): tile.texel_width x
// tile.texel_height of them, four bytes each (the fourth 0), rows without
// padding, out of a bitmap of `bitmap_width` pixels a row, four bytes a
// pixel (the fourth ignored).
void reduce_image_tile(const unsigned char* bitmap, int bitmap_width, const image_tile& tile,
                       unsigned char* dst);
