// The colour-tuning point model: pairs of a source colour picked in the image
// and the destination it is dragged to, in the chromatic plane, with the rules
// that keep pairs apart and bound how far each destination may move.
#pragma once

#include <memory>
#include <vector>

#include <zel/image/internal_image.h>

namespace zel::ccol {

// Two floats: Cartesian chromatic coordinates (e, f) or polar ones
// (chroma, hue in radians), depending on where it is used.
struct _point {
    float a = 0.0f;
    float b = 0.0f;
};

// Polar (chroma, hue) to Cartesian (e, f) through the colour systems bch → qor
// at brightness 1.
_point to_cartesian(_point polar);
// Cartesian (e, f) to polar (chroma, hue) through qor → bch at brightness 1.
_point to_polar(_point cartesian);
// A polar point lies in the gamut when its chroma is at most 1.
bool in_gamut(_point polar);

class _point_mapping {
public:
    _point_mapping() = default;

    int size() const { return static_cast<int>(m_sources.size()); }
    _point get_source(int idx) const;
    _point get_destination(int idx) const;

    // Appends p as a new source and as its destination; returns its index.
    int add_point(_point p);
    // Moves source idx to p; its destination follows.
    void set_source(int idx, _point p);
    void set_destination(int idx, _point p);
    void remove_point(int idx);

    // p may serve as a source when it keeps 0.1 from every other pair's
    // source and at least twice that pair's displacement; `excluded` is the
    // pair being moved (-1 for none).
    bool is_allowable_source(_point p, int excluded) const;
    bool is_allowable_new_source(_point p) const { return is_allowable_source(p, -1); }

    // How far destination idx may move from its source: half the distance to
    // the nearest other source, half the distance to the plane's centre, at
    // most 1.
    float max_displacement(int idx) const;
    bool is_allowable_destination(_point p, int idx) const;

    // Pixel (x, y) of `destination` in the n × n displacement view centred on
    // source idx; row 0 is the top edge (largest f). n must be at least 2.
    void destination_pixel(int idx, int n, _point destination, int& x, int& y) const;

    // The n × n influence view of source idx as a working image with
    // reference brightness B0: reachable destinations bright, the rest of
    // the gamut dim, outside the gamut nearly black. Rows run in parallel.
    std::unique_ptr<image::_internal_image> render_influence(int idx, int n, float B0) const;

    float view_range() const { return m_view_range; }

private:
    std::vector<_point> m_sources;       // polar
    std::vector<_point> m_destinations;  // polar, one per source
    float m_view_range = 1.2f;
};

}  // namespace zel::ccol
