// Rows of red, green and blue floats as the planes of halves an OpenEXR
// chunk holds.
#pragma once

#include <cstdint>

namespace zel::io::openexr {

// Converts `n` pixels of three floats into the bits of red, green and blue
// halves, each channel in its own plane, rounded to nearest (ties to even)
// exactly as half's own conversion rounds. Uses the processor's half
// conversion where present.
void rgb_to_half_planes(const float* rgb, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, int n);

}  // namespace zel::io::openexr
