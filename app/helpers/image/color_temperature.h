// Colour temperature and tint: the white of a blackbody radiator in XYZ, its
// chromaticity, and the white point in ef that the manual white balance uses.
#pragma once

#include <zel/color/color.h>

namespace zel::ccol {

// Tristimulus values (system XYZ) of a blackbody at `temperature` kelvin,
// Planck's law weighted by the CIE 1931 2-degree observer, 360..830 nm,
// summed in double and not normalised. Throws std::runtime_error
// "Color temperature should be positive" when temperature <= 0.
color::_color blackbody_xyz(float temperature);

// CIE chromaticity x, y of the blackbody at `temperature`.
void blackbody_chromaticity(float temperature, float& x, float& y);

// White point in ef: the blackbody at `temperature` moved across the
// Planckian locus by tint / 10 in units of e and f (a positive tint against
// the direction from the cooler to the warmer side rotated a quarter turn).
color::_color white_point_from_temperature_tint(float temperature, float tint);

}  // namespace zel::ccol
