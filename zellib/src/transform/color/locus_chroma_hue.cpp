/*
 * Changes a colour's chroma and hue around the white point. Each chromaticity is converted to
 * polar form, the hue shift is added, and the effect gives a bend for that hue. chroma_curve then
 * bends the chroma while keeping 0 and the end of the curve in place. chroma_bend turns a user
 * gain into that bend. _chroma_hexapoint blends six bends smoothly around the hue circle.
 */
#include "transform/color/locus_chroma_hue.h"

#include <zel/color/color.h>
#include <zel/errors.h>

#include <cmath>

namespace zel::transformation {

// tan(atan g - pi/4) equals (g - 1)/(g + 1). For example, g = 1 gives 0 (no change) and g = 3
// gives 0.5.
float chroma_bend(float gain) noexcept { return std::tan(std::atan(gain) - std::atan(1.0f)); }

float chroma_curve(float k, float x) noexcept {
    const float pi = std::acos(-1.0f);
    const float step = 1.0f / 6.0f;
    float px[7], py[7];
    for (int i = 0; i < 7; ++i) {
        const float t = static_cast<float>(i) * step;
        // The bulge is zero at t = 0 and t = 1, so the ends stay fixed. For k = 0.5 at t = 0.5 it
        // is about 0.159, giving the point (0.341, 0.659), which raises the curve.
        const float bulge = k * std::sin(pi * t) / pi;
        px[i] = t - bulge;
        py[i] = t + bulge;
    }
    // Below the first point the result is py[0] (0). From 1 upward it is py[6], which is 1 up to
    // rounding.
    if (x < 0.0f) return py[0];
    if (x >= 1.0f) return py[6];
    for (int i = 1; i < 7; ++i) {
        if (px[i - 1] <= x && x < px[i]) {
            const float m = (px[i] - x) / (px[i] - px[i - 1]);
            // m is the weight of the left point: 1 at px[i - 1] and 0 at px[i].
            return (1.0f - m) * py[i] + m * py[i - 1];
        }
    }
    return py[6];  // NaN and values the segments miss
}

_chroma_hexapoint::_chroma_hexapoint(const std::vector<float>& values) {
    ZEL_ASSERT(values.size() == 6);
    k_ = values;
    // The first bend is repeated at the end so that gain can read k_[i + 1] at i = 5 and wrap
    // magenta back to red.
    k_.push_back(values[0]);
}

namespace {
float sector_weight(float x) noexcept {
    const float x2 = x * x;
    // A piecewise quadratic running from 1 at x = 0 through 0.5 at x = 0.5 to 0 at x = 1. w(t) +
    // w(1 - t) = 1, for example 0.875 + 0.125 at t = 0.25.
    return x2 < 0.25f ? 1.0f - 2.0f * x2 : 2.0f * x2 - 4.0f * x + 2.0f;
}
}  // namespace

float _chroma_hexapoint::gain(float hue) const {
    // acos(0.5) is pi/3, the width of one of the six sectors.
    const float sector = std::acos(0.5f);  // pi/3
    float h = hue;
    // A NaN or infinite hue falls back on the first bend.
    if (!std::isfinite(h)) return k_[0];
    // Any angle, brought into [0, 2pi).
    h = std::fmod(h, 6.0f * sector);
    if (h < 0.0f) h += 6.0f * sector;
    const float b = h / sector;
    int i = static_cast<int>(b);
    float t = b - static_cast<float>(i);
    // A hue that rounds onto 2pi wraps back to sector 0.
    if (i >= 6) {
        i = 0;
        t = 0.0f;
    }
    if (i < 0) i = 0;
    return k_[i] * sector_weight(t) + k_[i + 1] * sector_weight(1.0f - t);
}

_converter_locus_chroma_hue::_converter_locus_chroma_hue(std::unique_ptr<_round_effect_itf> effect,
                                                         float hue_shift)
    : effect_(std::move(effect)), hue_shift_(hue_shift) {}

grid::_point_2d _converter_locus_chroma_hue::convert(const grid::_point_2d& in) const {
    // White maps to itself, since it has no hue to turn or chroma to bend.
    if (in.e == e0_ && in.f == f0_) return in;
    // Converts the offset from white into polar (b, c, h) form, and the last two components of the
    // colour are e and f.
    const color::_color polar =
        color::_color::init_bch(color::_color(color::CCS_qor, 1.0f, in.e - e0_, in.f - f0_), -1.0f);
    const float b = polar.components[0];
    float c = polar.components[1];
    // The shift is added before the bend is looked up, so the bend is chosen at the already turned
    // hue.
    const float h = polar.components[2] + hue_shift_;
    c = chroma_curve(effect_->gain(h), c);
    const color::_color back =
        color::_color::init_qor(color::_color(color::CCS_bch, b, c, h), -1.0f);
    // The polar result is converted back and offset from white again.
    return {e0_ + back.components[1], f0_ + back.components[2]};
}

}  // namespace zel::transformation
