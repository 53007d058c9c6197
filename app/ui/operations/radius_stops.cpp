#include "ui/operations/radius_stops.h"

#include <algorithm>

const float radius_stops[radius_stop_count] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f,
                                               2.5f, 3.0f,  3.5f,  4.0f, 4.5f,  5.0f, 6.0f,
                                               7.0f, 8.0f,  9.0f,  10.0f, 11.0f, 12.0f};

int nearest_stop_index(float value, const float* stops, int count) {
    // An empty table has no first entry to clamp against.
    if (count <= 0 || !stops) return -1;
    // NaN passes the clamp unchanged (both comparisons are false) and then
    // matches no interval below.
    if (value < stops[0]) value = stops[0];
    if (value > stops[count - 1]) value = stops[count - 1];
    for (int i = 0; i < count; ++i) {
        const float prev = stops[i > 0 ? i - 1 : 0];
        if (prev <= value && value <= stops[i]) {
            if (value == stops[i]) return i;
            return (stops[i] - value) > (value - prev) ? i - 1 : i;
        }
    }
    return -1;
}
