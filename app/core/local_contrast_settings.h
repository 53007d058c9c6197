// The settings of a local-contrast step that the Brightness/Contrast dialog
// and the replay of its recipe line both derive, so that a recorded caption
// replays as the same step: the radius in pixels from a percentage of the
// shorter image side, and the mask threshold and grid radius of the
// halo-reducing kernel ("3local-contrast") for a quality.
#pragma once

// The single-precision constants used in double-precision arithmetic.
// Quality 2: 0.2 / (gamma - 1) above gamma 2, else 0.2.
inline constexpr double k_local_contrast_optimal_threshold = static_cast<double>(0.2f);
// Quality 3: 0.1 / (gamma^2 - 1.25) above gamma 1.5, else 0.1 (both sides
// meet at gamma 1.5).
inline constexpr double k_local_contrast_quality_threshold = static_cast<double>(0.1f);
// Percent to a fraction.
inline constexpr double k_local_contrast_hundredth = static_cast<double>(0.01f);

// The radius in pixels: trunc(percent x 0.01 x min(width, height)), held in
// the int range; with the halo-reducing kernel at least 10.
int local_contrast_pixel_radius(double percent, int width, int height, bool reduceHalo);

// The mask threshold and grid radius for a quality (1 Fast, 2 Optimal,
// 3 Quality) and the local contrast power gamma; any other quality gives
// those of quality 1 (1 and 5).
void local_contrast_halo_settings(int quality, double gamma, float& maskthreshold, float& gridradius);
