// The middle blocks of the 1:3 prediction four at a time: the same double
// operations as the scalar rule, rounded to float at the same points, so
// every output is the scalar one bit for bit. Only where
// utils::has_avx2_fma() says so.
#pragma once

namespace zel::iQor::detail {

// Blocks k = first, first + 1, ... of one line with contiguous coarse samples
// p: block k from c = p[k-1], d = p[k], h = p[k+1] into out[3k .. 3k+2].
// Takes blocks while k + 4 <= n (n the index of the last block plus one, so
// p[k+1] stays below p[n] + 1); returns the first block it left.
int interpolate_row_blocks_avx2(const float* p, int first, int n, float* out);

// One middle block over `lines` side-by-side lines: c, d, h hold the three
// coarse samples of each line, o0, o1, o2 receive the three outputs. Takes
// the lines in fours; returns how many it did.
int interpolate_block_lines_avx2(const float* c, const float* d, const float* h, float* o0, float* o1, float* o2,
                                 int lines);

}  // namespace zel::iQor::detail
