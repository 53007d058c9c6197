/*
 * Finds the nearest stop by a linear scan over the clamped value.
 */
#include "ui/widgets/nearest_stop_index.h"

#include <algorithm>
#include <cmath>

int nearest_stop_index(float value, const float* stops, int count) {
    if (count <= 0 || !stops || std::isnan(value)) return -1;
    const float v = std::clamp(value, stops[0], stops[count - 1]);
    for (int i = 0; i < count; ++i) {
        const float previous = stops[i > 0 ? i - 1 : 0];
        if (previous <= v && v <= stops[i]) {
            if (v == stops[i]) return i;
            // Stops 0 and 10, value 4: gaps 6 above and 4 below give 0; value 5 ties and gives 1.
            return (stops[i] - v) > (v - previous) ? i - 1 : i;
        }
    }
    return -1;
}
