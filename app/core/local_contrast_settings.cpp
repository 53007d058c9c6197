/*
 * Turns a percentage, an image size, a quality and a gamma into the numbers of a local-contrast
 * step by plain arithmetic, so that the same inputs always give the same radius, mask threshold
 * and grid radius.
 */
#include "core/local_contrast_settings.h"

#include <algorithm>
#include <cmath>

int local_contrast_pixel_radius(double percent, int width, int height, bool reduceHalo) {
    // The float constant 0.01 widened to double is slightly below 0.01, so 50 percent of a
    // 3000-pixel short side gives 1499.99996…, which truncates to 1499.
    const double value = percent * k_local_contrast_hundredth * std::min(width, height);
    int r = 0;
    // A non-number, or a value beyond the int range, is mapped to 0 or to an int bound first,
    // because converting such a double to int is undefined.
    if (std::isnan(value))
        r = 0;
    else if (value >= 2147483647.0)
        r = 2147483647;
    else if (value <= -2147483648.0)
        r = -2147483647 - 1;
    else
        r = static_cast<int>(value);
    return reduceHalo ? std::max(r, 10) : r;
}

void local_contrast_halo_settings(int quality, double gamma, float& maskthreshold, float& gridradius) {
    switch (quality) {
    case 2:
        maskthreshold = static_cast<float>(gamma > 2.0 ? k_local_contrast_optimal_threshold / (gamma - 1.0)
                                                       : k_local_contrast_optimal_threshold);
        gridradius = 7.0f;
        break;
    case 3:
        // At gamma 2 this gives 0.1 / 2.75, about 0.036.
        maskthreshold = static_cast<float>(gamma > 1.5 ? k_local_contrast_quality_threshold / (gamma * gamma - 1.25)
                                                       : k_local_contrast_quality_threshold);
        gridradius = 10.0f;
        break;
    default:
        maskthreshold = 1.0f;
        gridradius = 5.0f;
        break;
    }
}
