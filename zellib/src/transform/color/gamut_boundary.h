// The chromaticity boundary of a device gamut: for 720 hue directions around
// the white point, the distance to the farthest crossing of the direction's
// ray with the device's gamut edges (polylines of chromaticities running
// from one pure primary to another).
#pragma once

#include <zel/transformation/grid.h>

#include <functional>
#include <optional>
#include <vector>

namespace zel::color {
class _colorspace;
}

namespace zel::transformation {

// Where the ray from `origin` along `direction` meets the segment p0-p1: the
// ray parameter t >= 0, or nothing when they are parallel (|det| < FLT_MIN)
// or do not meet.
std::optional<float> ray_segment_intersection(const grid::_point_2d& origin,
                                              const grid::_point_2d& direction,
                                              const grid::_point_2d& p0, const grid::_point_2d& p1);

// The edges of a device gamut with `components` channels: for each pair of
// components (i, k), i < k, in the order (0, 1), (0, 2), (1, 2), ..., 256
// colours running from pure i to pure k (component i = (255 - j)/255,
// component k = j/255, the others 0), each mapped to its chromaticity by
// `to_ef`.
std::vector<std::vector<grid::_point_2d>> device_gamut_edges(
    int components, const std::function<grid::_point_2d(const std::vector<float>&)>& to_ef);

// The same edges of a colour space's device gamut, converted as one float
// bitmap (256 x n(n - 1)/2) into a working image by the colour engine
// (perceptual intent). A space with fewer than two channels has no edges.
std::vector<std::vector<grid::_point_2d>> device_gamut_edges(const color::_colorspace& space);

class _gamut_boundary {
public:
    static constexpr int DIRECTIONS = 720;

    // From the edges: each polyline contributes its segments between
    // neighbouring points; a direction no segment crosses has radius 0.
    explicit _gamut_boundary(const std::vector<std::vector<grid::_point_2d>>& edges);

    // The boundary radius at hue angle h (radians from +e towards +f, any
    // finite value), interpolated between neighbouring directions; 0 for a
    // non-finite angle.
    float radius(float h) const noexcept;

    const std::vector<float>& table() const noexcept { return table_; }

private:
    std::vector<float> table_;  // 721 entries, the last repeating the first
    float scale_;
};

// Pulls chromaticities outside the boundary radially onto it.
class _converter_gamut_mapping final : public grid::_converter_itf<grid::_point_2d> {
public:
    explicit _converter_gamut_mapping(const _gamut_boundary& boundary) : boundary_(boundary) {}
    grid::_point_2d convert(const grid::_point_2d& in) const override;

private:
    const _gamut_boundary& boundary_;
};

// Grid resolution of gamut mapping.
inline constexpr int GAMUT_MAPPING_GRID = 200;

}  // namespace zel::transformation
