// Radial clipping of chromaticities onto a gamut boundary: a point farther
// from the white point (0, 0) than the boundary radius at its hue angle moves
// along its ray onto the boundary; other points stay.
#pragma once

#include <zel/transformation/grid.h>

#include <cmath>

namespace zel::utils::locus {
class _hue_table;
}

namespace zel::transformation {

// The clip of (e, f) against a boundary radius function R(hue angle), the
// angle measured from +e towards +f by atan2.
template <typename Radius>
grid::_point_2d radial_clip(const grid::_point_2d& in, const Radius& radius) {
    if (in.e == 0.0f && in.f == 0.0f) return in;
    const float h = std::atan2(in.f, in.e);
    const float m = radius(h);
    const float d = std::sqrt(in.e * in.e + in.f * in.f);
    if (m < d) {
        const float k = m / d;
        return {in.e * k, in.f * k};
    }
    return in;
}

// Clip against the boundary of human vision (the hue table's maximum chroma).
class _converter_gamut_clip final : public grid::_converter_itf<grid::_point_2d> {
public:
    _converter_gamut_clip();
    grid::_point_2d convert(const grid::_point_2d& in) const override;

private:
    const utils::locus::_hue_table& table_;
};

// Grid resolution of the human-gamut clip: fine, as the boundary is sharp.
inline constexpr int GAMUT_CLIP_GRID = 768;

}  // namespace zel::transformation
