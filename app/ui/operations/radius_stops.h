// The radius stops of the adjustment dialogs' radius sliders (percent of the
// shorter image side; the slider position is an index into the table) and
// the search for the stop nearest to a typed value.
#pragma once

constexpr int radius_stop_count = 20;
extern const float radius_stops[radius_stop_count];

// The index of the stop nearest to `value` in the ascending table `stops` of
// `count` entries (the upper one at equal distance); the value is clamped to
// the table first. -1 when the table is empty or the value is not a number.
int nearest_stop_index(float value, const float* stops, int count);
