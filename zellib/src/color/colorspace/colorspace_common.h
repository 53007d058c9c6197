// Helpers shared by the colour-space kinds.
#pragma once

#include <zel/color/color.h>
#include <zel/image/meta_collection.h>

namespace zel::color::detail {

// XYZ of chromaticity (x, y) with Y = 1: (x / y, 1, (1 - x - y) / y); when
// |y| <= FLT_MIN the factor 1 / y becomes 1.
void xy_to_XYZ(float x, float y, float xyz[3]);

// The DEF colour value of an XYZ triple.
_color XYZ_to_DEF_color(float X, float Y, float Z);

// A "Type" string tag holding the kind's name.
image::_meta_collection meta_with_type(const char* name);

}  // namespace zel::color::detail
