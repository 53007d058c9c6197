// Where a colour of the white-balance dialogs lies on their colour-wheel
// picture: chroma 0 in the middle, chroma 1 at the picture's edges, hue
// counter-clockwise from the right.
#pragma once

#include <QPoint>

#include <zel/color/color.h>

// The picture pixel of chroma c and hue h (radians) on a picture of
// width x height pixels: ((c cos h + 1)(W - 1) / 2, (1 - c sin h)(H - 1) / 2),
// each truncated toward zero.
QPoint gamut_position(float chroma, float hue, int width, int height);

// The polar form {bch: 1, chroma, hue} of the chromatic coordinates (e, f).
zel::color::_color polar_at_unit_brightness(float e, float f);

// The chromatic coordinates (e, f) of a colour value (through the qor system,
// no reference brightness): components 1 and 2 of the result.
zel::color::_color chromatic_of(const zel::color::_color& value);
