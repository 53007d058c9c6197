// The radius stops of the adjustment dialogs' radius sliders (percent of the
// shorter image side; the slider position is an index into the table) and
// the search for the stop nearest to a typed value.
#pragma once

// The nearest-stop search, shared with the stepped sliders (defined once).
#include "ui/widgets/nearest_stop_index.h"

constexpr int radius_stop_count = 20;
extern const float radius_stops[radius_stop_count];
