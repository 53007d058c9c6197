// The colour-correction converter: each moved chromaticity drags its
// surroundings along, fully at its centre and linearly less out to a radius
// of at most half its distance to the white point and to every other moved
// chromaticity, so that the discs of influence never overlap or touch white.
#pragma once

#include <zel/transformation/color.h>
#include <zel/transformation/grid.h>

#include <vector>

namespace zel::transformation {

class _converter_cc final : public grid::_converter_itf<grid::_point_2d> {
public:
    // Raises _nvserror_runtime "Point {0} movement is too big " (with the
    // index among the moves) when a move is longer than its radius allows.
    explicit _converter_cc(const std::vector<_cc_move>& moves);
    grid::_point_2d convert(const grid::_point_2d& in) const override;

    const std::vector<float>& radii() const noexcept { return radii_; }

private:
    std::vector<grid::_point_2d> sources_;
    std::vector<grid::_point_2d> targets_;
    std::vector<float> radii_;
};

// Grid resolution of colour correction: fine, to keep the cones sharp.
inline constexpr int COLOR_CORRECTION_GRID = 768;

}  // namespace zel::transformation
