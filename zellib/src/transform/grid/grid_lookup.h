// Grid lookups over whole rows.
#pragma once

#include <zel/transformation/grid.h>

namespace zel::transformation::grid {

// (e[i], f[i]) = grid.lookup({e[i], f[i]}) for i in [0, n); eight pixels at
// a time on processors with AVX2, with the same results.
void lookup_row(const _grid<_point_2d>& grid, float* e, float* f, int n) noexcept;

}  // namespace zel::transformation::grid
