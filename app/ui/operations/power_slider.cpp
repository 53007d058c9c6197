/*
 * Maps power-slider positions to factors and back: the factor is base^((position - offset) /
 * scale), base 3 unless one is given, and the inverse takes the logarithm in that base, clamps
 * while still in floating point and truncates.
 */
#include "ui/operations/power_slider.h"

#include <cmath>

double power_from_position(int position, double scale, double offset) {
    return std::pow(3.0, (double(position) - offset) / scale);
}

int power_to_position(double value, double scale, double offset, int minimum, int maximum, int fallback) {
    // With scale and offset 60, a factor of 3 gives 60 * 1 + 60 = 120, and 1/3 gives 0.
    const double p = scale * (std::log(value) / std::log(3.0)) + offset;
    if (!std::isfinite(p)) return fallback;
    if (p <= double(minimum)) return minimum;
    if (p >= double(maximum)) return maximum;
    return int(p);  // truncation: the integer part
}

double power_from_position(int position, double scale, double offset, double base) {
    return std::pow(base, (double(position) - offset) / scale);
}

int power_to_position(double value, double scale, double offset, int minimum, int maximum, int fallback,
                      double base) {
    const double p = scale * (std::log(value) / std::log(base)) + offset;
    if (!std::isfinite(p)) return fallback;
    if (p <= double(minimum)) return minimum;
    if (p >= double(maximum)) return maximum;
    return int(p);
}
