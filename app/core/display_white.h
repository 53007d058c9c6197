// The linear brightness of the display's white, for the conversions that
// express brightness relative to what the screen shows as white.
#pragma once

// B of the sRGB white (the display colour space when no display profile is
// set), through the Qor system.
float display_white_brightness_srgb();

// 2 raised to x in single precision: an exposure value as a linear factor.
float pow2(float x);
