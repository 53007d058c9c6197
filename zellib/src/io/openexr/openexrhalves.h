// Rows of red, green and blue floats as OpenEXR RGBA halves.
#pragma once

#include <OpenEXR/ImfRgba.h>

namespace zel::io::openexr {

// Converts `n` pixels of three floats into red, green and blue halves,
// rounded to nearest (ties to even) exactly as half's own conversion rounds;
// alpha is set to 1. Uses the processor's half conversion where present.
void rgb_to_halves(const float* rgb, Imf::Rgba* out, int n);

}  // namespace zel::io::openexr
