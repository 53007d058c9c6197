/*
 * Computes blackbody whites. blackbody_xyz sums Planck's law against the CIE 1931 observer table,
 * and blackbody_chromaticity normalises that sum to x, y. white_point_from_temperature_tint moves
 * the blackbody's ef point across the locus, in a direction taken from blackbodies 1% cooler and
 * 1% warmer.
 */
#include "helpers/image/color_temperature.h"

#include <cmath>
#include <stdexcept>

#include <zel/color/cie1931_observer.h>

namespace zel::ccol {

namespace {

void require_positive(float temperature) {
    // Also refuses NaN, which no comparison would let through.
    if (!(temperature > 0.0f)) throw std::runtime_error("Color temperature should be positive");
}

color::_color to_ef(const color::_color& xyz) { return color::_color::init_ef(xyz, -1.0f); }

}  // namespace

color::_color blackbody_xyz(float temperature) {
    require_positive(temperature);
    constexpr double c1 = 3.7418e-16;  // W m^2
    constexpr double c2 = 0.014388;    // m K
    double X = 0.0, Y = 0.0, Z = 0.0;
    for (const auto& record : color::CIE1931_2DEG_OBSERVER) {
        // record[0] is the wavelength in nanometres, scaled to metres for Planck's law; the other
        // three fields weight X, Y and Z.
        const double l = static_cast<double>(record[0]) * 1e-9;
        // Spectral radiance c1 / (l^5 (e^(c2/(l T)) - 1)); expm1 keeps precision when the exponent
        // is small. At very low temperatures the exponential overflows to infinity and m becomes
        // 0.
        const double m = c1 / (std::pow(l, 5) * std::expm1(c2 / (l * temperature)));
        X += m * record[1];
        Y += m * record[2];
        Z += m * record[3];
    }
    return color::_color(color::CCS_XYZ, static_cast<float>(X), static_cast<float>(Y),
                         static_cast<float>(Z));
}

void blackbody_chromaticity(float temperature, float& x, float& y) {
    const color::_color w = blackbody_xyz(temperature);
    const double sum = static_cast<double>(w.components[0]) + w.components[1] + w.components[2];
    // A very low temperature underflows every sample to zero: no chromaticity.
    if (!(sum > 0.0)) throw std::runtime_error("Color temperature is too low");
    x = static_cast<float>(w.components[0] / sum);
    y = static_cast<float>(w.components[1] / sum);
}

color::_color white_point_from_temperature_tint(float temperature, float tint) {
    require_positive(temperature);
    require_positive(temperature * 0.99f);
    const color::_color w = to_ef(blackbody_xyz(temperature));
    const color::_color w1 = to_ef(blackbody_xyz(temperature * 0.99f));
    const color::_color w2 = to_ef(blackbody_xyz(temperature * 1.01f));
    // (de, df) is the tangent from the cooler to the warmer sample, (Δe, Δf), turned a quarter
    // turn to (-Δf, Δe).
    float de = -(w2.components[1] - w1.components[1]);
    float df = w2.components[0] - w1.components[0];
    float length = std::sqrt(de * de + df * df);
    // Two identical samples give length 0; dividing by 1 then keeps the zero direction, so the
    // tint has no effect instead of producing NaN.
    if (length < 1.1920929e-7f) length = 1.0f;
    de /= length;
    df /= length;
    // The tint is scaled by -1/10: tint 20 gives t = -2, which moves the white 2 units against the
    // normal.
    const float t = tint / -10.0f;
    const color::_color white(color::CCS_ef, w.components[0] + t * de, w.components[1] + t * df);
    const color::_color ch = color::_color::init_ch(white, -1.0f);
    return color::_color::init_ef(ch, -1.0f);
}

}  // namespace zel::ccol
