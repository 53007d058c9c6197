// The curve set's table lookups with the processor's gathers.
#pragma once

#include <zel/cmss/mdlut.h>

namespace zel::cmss::detail {

// The curve set's lookup of `count` pixels (16 floats each, from `pixels`),
// four curves at a time as the four-lane path takes them: `tables` holds
// 4 x groups table pointers (65536 floats each), `replace` one flag a curve
// (false: the channel is kept). The same operations as the four-lane path,
// with the eight table reads of a pixel made by two gathers, so the values
// are the same. `curves` holds the curves themselves: a functional curve's
// inputs inside its first EXACT_CELLS cells are evaluated, as on the
// four-lane path. Only where utils::has_avx2_fma() says so.
void apply_curves_avx2(const elem_mdcurves::_1d_basic* const* curves, const float* const* tables,
                       const bool* replace, int groups, float* pixels, int count);

}  // namespace zel::cmss::detail
