// Floats as the halves of an OpenEXR chunk's planes.
#pragma once

#include <cstdint>

namespace zel::io::openexr {

// Converts `n` floats of one channel into the bits of `n` halves, rounded
// to nearest (ties to even) exactly as half's own conversion rounds. A half
// holds no infinity or NaN here: values beyond 65504 (infinities included)
// become 65504 of their sign, NaN becomes 0. Uses the processor's half
// conversion where present.
void floats_to_halves(const float* values, std::uint16_t* halves, int n);

// Converts the bits of `n` halves into floats exactly as half's own
// conversion does, then makes them what a reader gives (NaN and -inf become
// 0, +inf the largest sample a reader gives). Uses the processor's half
// conversion where present.
void halves_to_read_floats(const std::uint16_t* halves, float* values, int n);

}  // namespace zel::io::openexr
