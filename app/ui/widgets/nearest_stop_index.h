// The stop search of the stepped sliders (display brightness, radii): the
// index of the stop nearest to a value.
#pragma once

// Stops ascending, `count` of them. The value is clamped to the first and
// last stop; an exact stop gives its own index, otherwise the nearer of the
// two neighbours, the upper one at equal distance. -1 without stops or for a
// value that is not a number.
int nearest_stop_index(float value, const float* stops, int count);
