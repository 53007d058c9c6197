// Floats as the halves of an OpenEXR chunk's planes.
#pragma once

#include <cstdint>

namespace zel::io::openexr {

// Converts `n` floats of one channel into the bits of `n` halves, rounded
// to nearest (ties to even) exactly as half's own conversion rounds. Uses the
// processor's half conversion where present.
void floats_to_halves(const float* values, std::uint16_t* halves, int n);

}  // namespace zel::io::openexr
