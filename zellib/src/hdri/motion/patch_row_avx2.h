// A row of a patch read through a motion, eight samples at a time.
#pragma once

namespace zel::hdri::detail {

// Samples i = -radius .. -radius + 8k - 1 of the patch row at offset j, as
// fill_patch_row makes them (the bilinear sample of the plane, w x h floats
// row-major, at (c u - s v, c v + s u) with u = x + i - shift_x and
// v = y + j - shift_y, or -3.4028235e38 outside the plane), with the same
// single-precision operations in the same order, so the values are the same
// bit for bit. Returns the number of samples written, a multiple of 8 no
// larger than 2 radius + 1; the caller makes the rest. Only where
// utils::has_avx2_fma() says so, and for planes of fewer than 2^31 - w
// samples (the indices are 32 bits wide).
int patch_row_avx2(const float* plane, int w, int h, float x, float y, float c, float s, float shift_x,
                   float shift_y, int radius, int j, float* out);

}  // namespace zel::hdri::detail
