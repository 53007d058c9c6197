/*
 * Reads the brightness of the sRGB white through the Qor conversion, and turns exposure values
 * into linear factors with exp2.
 */
#include "core/display_white.h"

#include <cmath>

#include <zel/color/color.h>
#include <zel/color/colorspace.h>

float display_white_brightness_srgb() {
    const auto colorspace = zel::color::make_colorspace_sRGB(true);
    return zel::color::_color::init_Qor(colorspace->get_white(), -1.0f).components[0];
}

float pow2(float x) { return std::exp2(x); }
