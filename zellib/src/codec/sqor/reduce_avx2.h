// The full 3 x 3 (or 3 x 2, 3 x 1) blocks of one output row of the 3:1
// reduction four at a time, in the same double sums and float narrowings as
// the scalar rule. Only where utils::has_avx2_fma() says so.
#pragma once

#include <cstdint>

namespace zel::iQor::detail {

// Outputs out[0 ..) of the `rows` (1..3) input rows starting at `top`
// (`stride` floats apart), block j from columns 3j .. 3j+2, for j + 4 <= full;
// `factor` is the float factor of the block size. Returns the first block it
// left.
int reduce_row_blocks_avx2(const float* top, std::int64_t stride, int rows, int full, float factor, float* out);

}  // namespace zel::iQor::detail
