// The power sliders of the adjustment dialogs: a factor t shown on a slider
// whose position p maps to t = 3^((p - offset) / scale) (60 and 60 for the
// contrast and shadow/highlight powers, 30 and 30 for gamma).
#pragma once

// The factor at slider position `position`.
double power_from_position(int position, double scale, double offset);

// The slider position of the factor `value`: the integer part of
// scale * log3(value) + offset, clamped to [minimum, maximum] while still in
// floating point. A value whose position is not finite (0, which an empty
// edit reads as, a negative, NaN or infinite factor) gives `fallback` (the
// caller passes the slider's current position), never an int conversion of
// an infinity.
int power_to_position(double value, double scale, double offset, int minimum, int maximum, int fallback);

// The same two mappings for a factor t = base^((p - offset) / scale) of
// another base (5 for the saturation dialog's gains).
double power_from_position(int position, double scale, double offset, double base);
int power_to_position(double value, double scale, double offset, int minimum, int maximum, int fallback,
                      double base);
