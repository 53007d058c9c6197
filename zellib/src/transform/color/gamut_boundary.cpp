/*
 * Finds where a device gamut's outline lies in chromaticity. device_gamut_edges samples the
 * colours from each pure primary to each other primary and maps them to (e, f) through the
 * caller's to_ef. _gamut_boundary casts 720 rays from white across those polylines, keeps the
 * farthest crossing per ray, and radius interpolates between rays for any hue.
 * _converter_gamut_mapping hands that radius to radial_clip.
 */
#include "transform/color/gamut_boundary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "transform/color/radial_clip.h"

namespace zel::transformation {

std::optional<float> ray_segment_intersection(const grid::_point_2d& origin,
                                              const grid::_point_2d& direction,
                                              const grid::_point_2d& p0,
                                              const grid::_point_2d& p1) {
    const float de = p1.e - p0.e;
    const float df = p1.f - p0.f;
    // det is the 2-D cross product of the ray direction and the segment. Cramer's rule then solves
    // origin + t·direction = p0 + s·(p1 - p0) for s and t.
    const float det = direction.e * df - direction.f * de;
    // Written as a negated comparison so that a NaN determinant is also refused.
    if (!(std::fabs(det) >= FLT_MIN)) return std::nullopt;
    const float oe = origin.e - p0.e;
    const float of = origin.f - p0.f;
    const float s = (direction.e * of - direction.f * oe) / det;
    // Requiring s within [0, 1] keeps the hit on the segment, with both endpoints included.
    if (!(s >= 0.0f && s <= 1.0f)) return std::nullopt;
    const float t = (de * of - df * oe) / det;
    if (!(t >= 0.0f)) return std::nullopt;
    return t;
}

std::vector<std::vector<grid::_point_2d>> device_gamut_edges(
    int components, const std::function<grid::_point_2d(const std::vector<float>&)>& to_ef) {
    std::vector<std::vector<grid::_point_2d>> edges;
    // A non-positive component count gives an empty colour and no loop iterations, so the result
    // has no edges.
    std::vector<float> colour(static_cast<size_t>(components > 0 ? components : 0));
    for (int i = 0; i < components; ++i)
        for (int k = i + 1; k < components; ++k) {
            std::vector<grid::_point_2d> edge;
            edge.reserve(256);
            for (int j = 0; j < 256; ++j) {
                std::fill(colour.begin(), colour.end(), 0.0f);
                // j = 0 is pure component i and j = 255 is pure component k.
                colour[i] = static_cast<float>(255 - j) / 255.0f;
                colour[k] = static_cast<float>(j) / 255.0f;
                edge.push_back(to_ef(colour));
            }
            edges.push_back(std::move(edge));
        }
    return edges;
}

_gamut_boundary::_gamut_boundary(const std::vector<std::vector<grid::_point_2d>>& edges)
    : table_(DIRECTIONS, 0.0f) {
    const float two_pi = 2.0f * std::acos(-1.0f);
    // Maps radians to direction indices: 720 / 2pi, which is one direction per half degree.
    scale_ = static_cast<float>(DIRECTIONS) / two_pi;
    const grid::_point_2d origin{0.0f, 0.0f};
    for (int i = 0; i < DIRECTIONS; ++i) {
        const float theta = static_cast<float>(i) / static_cast<float>(DIRECTIONS) * two_pi;
        const grid::_point_2d direction{std::cos(theta), std::sin(theta)};
        for (const auto& edge : edges)
            for (size_t j = 1; j < edge.size(); ++j) {
                const auto t = ray_segment_intersection(origin, direction, edge[j - 1], edge[j]);
                // Keeps the farthest crossing when a ray meets several segments.
                if (t && *t > table_[i]) table_[i] = *t;
            }
    }
    // Entry 720 repeats entry 0, so interpolation from index 719 can read table_[720] and wrap
    // around.
    table_.push_back(table_[0]);
}

float _gamut_boundary::radius(float h) const noexcept {
    if (!std::isfinite(h)) return 0.0f;
    const float two_pi = 2.0f * std::acos(-1.0f);
    // Brings the angle into [0, 2pi). For example, -pi/2 becomes 3pi/2, which gives c = 540.
    h = std::fmod(h, two_pi);
    if (h < 0.0f) h += two_pi;
    const float c = scale_ * h;
    int i = static_cast<int>(c);
    float t = c - static_cast<float>(i);
    // An angle that rounds onto (or just past) the last direction wraps to
    // direction 0; the fraction stays within the cell.
    if (i >= DIRECTIONS) {
        i = 0;
        t = 0.0f;
    }
    if (i < 0) i = 0;
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    // Linear interpolation between directions. For example, a quarter degree gives c = 0.5, which
    // averages entries 0 and 1.
    return table_[i + 1] * t + table_[i] * (1.0f - t);
}

grid::_point_2d _converter_gamut_mapping::convert(const grid::_point_2d& in) const {
    return radial_clip(in, [this](float h) { return boundary_.radius(h); });
}

}  // namespace zel::transformation
