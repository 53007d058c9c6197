/*
 * The twenty radius stops, rising from 0.5 to 12; a slider position indexes them.
 */
#include "ui/operations/radius_stops.h"

const float radius_stops[radius_stop_count] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f,
                                               2.5f, 3.0f,  3.5f,  4.0f, 4.5f,  5.0f, 6.0f,
                                               7.0f, 8.0f,  9.0f,  10.0f, 11.0f, 12.0f};
