// Building blocks of the spectral locus, open to the tests.
#pragma once

#include <zel/color/color.h>
#include <zel/utils/locus.h>

#include <vector>

namespace zel::utils::locus::detail {

// The closed locus polygon in the ef plane built from the compiled CIE 1931
// observer: spectral points from 360 nm to 830 nm (points closer than 0.001 to
// the previous wavelength's point left out), the purple line from 830 nm back
// to 360 nm, and the first point again at the end.
std::vector<color::_color> build_polygon();

// The hue table of n entries over a closed polygon around the white point.
// Raises _nvserror_runtime "Point is outside of human gamut" when a hue ray
// meets no edge.
_hue_table build_hue_table(const std::vector<color::_color>& polygon, int n);

// Mean maximum chroma: sum of entries 1 .. n - 1, divided by n.
float mean_chroma(const _hue_table& table);

// The process-wide polygon (built by init()).
const std::vector<color::_color>& get_polygon();

}  // namespace zel::utils::locus::detail
