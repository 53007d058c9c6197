/*
 * Implements the colour-tuning point model: pair edits checked against the gamut and the spacing
 * rules before the vectors change, and two views around one source. Polar and Cartesian points are
 * converted through the library's bch and qor systems at brightness 1, while the displacement view
 * places points by plain trigonometry. Every edit keeps m_sources and m_destinations the same
 * length. A bad index raises an assertion failure, and a rule break raises a runtime error with
 * details. render_influence repeats the destination test for each pixel of an n × n grid,
 * converting whole rows at once on the worker threads.
 */
#include "helpers/image/point_mapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <zel/color/ccs_converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/threads.h>

namespace zel::ccol {

namespace {

// Errors of the colour-tuning model name this source.
constexpr const char* kPointMappingSource = "helpers/image/ccol";

// The caller passes its own __LINE__, so each error names the check that failed.
[[noreturn]] void raise_point_error(int line, const char* message, const char* details) {
    raise_runtime_error_with_details(kPointMappingSource, line, message, details);
}

// Index checks; a negative index fails like one past the end.
void check_index(int idx, std::size_t count, int line, const char* message) {
    if (idx < 0 || static_cast<std::size_t>(idx) >= count)
        raise_assertion_failure(kPointMappingSource, line, message);
}

float distance(_point p, _point q) {
    const float de = p.a - q.a, df = p.b - q.b;
    return std::sqrt(de * de + df * df);
}

// The plane position of a polar point by plain trigonometry, as the
// displacement view lays it out.
_point trig_cartesian(_point polar) {
    return {polar.a * std::cos(polar.b), polar.a * std::sin(polar.b)};
}

}  // namespace

// The bch colour is built with brightness 1; only the qor components 1 and 2, e and f, are
// returned.
_point to_cartesian(_point polar) {
    const color::_color bch(color::CCS_bch, 1.0f, polar.a, polar.b);
    const color::_color qor = color::_color::init_qor(bch, -1.0f);
    return {qor.components[1], qor.components[2]};
}

_point to_polar(_point cartesian) {
    const color::_color qor(color::CCS_qor, 1.0f, cartesian.a, cartesian.b);
    const color::_color bch = color::_color::init_bch(qor, -1.0f);
    return {bch.components[1], bch.components[2]};
}

bool in_gamut(_point polar) {
    // Only chroma is tested: any hue passes.
    return polar.a <= 1.0f;
}

_point _point_mapping::get_source(int idx) const {
    check_index(idx, m_sources.size(), __LINE__, "Assertion 'idx < size()'");
    return m_sources[static_cast<std::size_t>(idx)];
}

_point _point_mapping::get_destination(int idx) const {
    check_index(idx, m_destinations.size(), __LINE__, "Assertion 'idx < m_destinations.size()'");
    return m_destinations[static_cast<std::size_t>(idx)];
}

// Both checks run before either vector changes, so a refused point leaves the model as it was; the
// new pair starts with zero displacement.
int _point_mapping::add_point(_point p) {
    if (!in_gamut(p))
        raise_point_error(__LINE__, "Can't add point outside of gamut", "Try choose another point");
    if (!is_allowable_new_source(p))
        raise_point_error(__LINE__, "Can't add point at unallowable position",
                          "Try choose another point");
    m_sources.push_back(p);
    m_destinations.push_back(p);
    return size() - 1;
}

// Excluding idx keeps the pair's own old position from blocking the move; the destination is reset
// onto the new source, so the previous displacement is lost.
void _point_mapping::set_source(int idx, _point p) {
    check_index(idx, m_sources.size(), __LINE__, "Assertion 'idx < size()'");
    if (!in_gamut(p))
        raise_point_error(__LINE__, "Can't add point outside of gamut", "Try choose another point");
    if (!is_allowable_source(p, idx))
        raise_point_error(__LINE__, "Can't set point at unallowable position",
                          "Try choose another point");
    m_sources[static_cast<std::size_t>(idx)] = p;
    m_destinations[static_cast<std::size_t>(idx)] = p;
}

void _point_mapping::set_destination(int idx, _point p) {
    check_index(idx, m_destinations.size(), __LINE__, "Assertion 'idx < m_destinations.size()'");
    if (!in_gamut(p))
        raise_point_error(__LINE__, "Can't add point outside of gamut", "Try choose another point");
    if (!is_allowable_destination(p, idx))
        raise_point_error(__LINE__, "Destination point conflicts with previously defined",
                          "Choose another point");
    m_destinations[static_cast<std::size_t>(idx)] = p;
}

// Later pairs shift down by one, so their indices change.
void _point_mapping::remove_point(int idx) {
    check_index(idx, m_sources.size(), __LINE__, "Assertion 'idx < size()'");
    m_sources.erase(m_sources.begin() + idx);
    m_destinations.erase(m_destinations.begin() + idx);
}

bool _point_mapping::is_allowable_source(_point p, int excluded) const {
    const _point P = to_cartesian(p);
    if (!in_gamut(to_polar(P)))
        return false;
    for (std::size_t j = 0; j < m_sources.size(); ++j) {
        if (static_cast<int>(j) == excluded)
            continue;
        const _point S = to_cartesian(m_sources[j]);
        const _point D = to_cartesian(m_destinations[j]);
        const float d = distance(D, S);
        const float e = distance(P, S);
        if (e < 0.1f || e < 2.0f * d)
            return false;
    }
    return true;
}

float _point_mapping::max_displacement(int idx) const {
    check_index(idx, m_destinations.size(), __LINE__, "Assertion 'idx < m_destinations.size()'");
    const _point Si = to_cartesian(m_sources[static_cast<std::size_t>(idx)]);
    // Starts at the upper bound 1. Example: a source 0.6 from the centre and another source 0.4
    // away give min(1, 0.3, 0.2) = 0.2.
    float r = 1.0f;
    // The same float arithmetic as the transformation's own radius check,
    // so that a destination accepted here is never refused there.
    const float centre = distance(Si, {0.0f, 0.0f}) * 0.5f;
    if (centre < r)
        r = centre;
    for (std::size_t j = 0; j < m_sources.size(); ++j) {
        if (static_cast<int>(j) == idx)
            continue;
        r = std::min(r, distance(to_cartesian(m_sources[j]), Si) * 0.5f);
    }
    return r;
}

// Same round trip as is_allowable_source; the bound is inclusive, so a destination exactly
// max_displacement away is accepted.
bool _point_mapping::is_allowable_destination(_point p, int idx) const {
    check_index(idx, m_destinations.size(), __LINE__, "Assertion 'idx < m_destinations.size()'");
    const _point P = to_cartesian(p);
    if (!in_gamut(to_polar(P)))
        return false;
    const _point Si = to_cartesian(m_sources[static_cast<std::size_t>(idx)]);
    return distance(P, Si) <= max_displacement(idx);
}

// Maps the offset d − s from [−o/2, o/2] onto 0..n−1 and rounds by adding 0.5 before truncating.
// Example with o = 1.2 and n = 121: offset (0.3, 0.3) gives x = 0.9·120/1.2 + 0.5 → 90 and y =
// 120·0.3/1.2 + 0.5 → 30.
void _point_mapping::destination_pixel(int idx, int n, _point destination, int& x, int& y) const {
    check_index(idx, m_sources.size(), __LINE__, "Assertion 'idx < m_sources.size()'");
    if (n < 2)
        raise_assertion_failure(kPointMappingSource, __LINE__, "Assertion 'n >= 2'");
    const float o = m_view_range;
    const _point s = trig_cartesian(m_sources[static_cast<std::size_t>(idx)]);
    const _point d = trig_cartesian(destination);
    x = static_cast<int>(((d.a - s.a) + o / 2) * static_cast<float>(n - 1) / o + 0.5f);
    y = static_cast<int>(static_cast<float>(n - 1) * (o / 2 - (d.b - s.b)) / o + 0.5f);
}

std::unique_ptr<image::_internal_image> _point_mapping::render_influence(int idx, int n,
                                                                         float B0) const {
    check_index(idx, m_sources.size(), __LINE__, "Assertion 'idx < m_sources.size()'");
    if (n < 2)
        raise_assertion_failure(kPointMappingSource, __LINE__, "Assertion 'n >= 2'");

    auto result = std::make_unique<image::_internal_image>(
        std::make_unique<image::_internal_image_meta>(n, n, B0));

    // What every pixel is tested against, computed once: the source in the
    // plane both ways, and how far its destination may go.
    const float o = m_view_range;
    const _point s = trig_cartesian(m_sources[static_cast<std::size_t>(idx)]);
    const _point S = to_cartesian(m_sources[static_cast<std::size_t>(idx)]);
    const float limit = max_displacement(idx);
    // Column 0 and column n−1 then sit at s.a − o/2 and s.a + o/2.
    const float step = o / static_cast<float>(n - 1);

    _channel<float>& plane_b = result->get_channel_B();
    _channel<float>& plane_e = result->get_channel_e();
    _channel<float>& plane_f = result->get_channel_f();

    // Outside the gamut a pixel is (0.001, 0, 0) in bch; its e and f.
    float outside_e = 0.0f, outside_f = 0.0f;
    {
        float b = 0.001f, c = 0.0f, h = 0.0f;
        const color::_ccs_converter to_qor(color::CCS_bch, color::CCS_qor);
        to_qor.convert_planar(&b, &c, &h, &b, &outside_e, &outside_f, 1, -1.0f);
    }

    // Each worker has its own buffers and converters and writes only the rows in [first, last), so
    // no lock is taken.
    threads::parallel_for(0, n, [&, n](int first, int last) {
        // Row buffers: chroma and hue of each pixel, their plane position
        // (e, f), and the few pixels near the gamut edge whose round trip is
        // checked.
        std::vector<float> c(static_cast<std::size_t>(n)), h(c.size()), one(c.size(), 1.0f);
        std::vector<float> pe(c.size()), pf(c.size()), unused(c.size());
        std::vector<float> edge_e(c.size()), edge_f(c.size()), edge_c(c.size()), edge_h(c.size());
        std::vector<int> edge_index(c.size());
        const color::_ccs_converter to_qor(color::CCS_bch, color::CCS_qor);
        const color::_ccs_converter to_bch(color::CCS_qor, color::CCS_bch);
        for (int r = first; r < last; ++r) {
            // f falls as r grows, so row 0 is the top, as in destination_pixel.
            const float f = s.b + o / 2 - static_cast<float>(r) * step;
            for (int k = 0; k < n; ++k) {
                const float e = s.a - o / 2 + static_cast<float>(k) * step;
                c[static_cast<std::size_t>(k)] = std::sqrt(e * e + f * f);
                h[static_cast<std::size_t>(k)] = std::atan2(f, e);
            }
            // The destination test of each pixel, as is_allowable_destination
            // makes it, for the whole row at once. (1, c, h) into the plane:
            // the conversion leaves brightness alone, so these are also the
            // pixel's own e and f.
            to_qor.convert_planar(one.data(), c.data(), h.data(), unused.data(), pe.data(), pf.data(),
                                  n, -1.0f);
            // The gamut check takes the position back to chroma; only a chroma
            // near 1 can come back above it.
            int edges = 0;
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                // Pixels in the band 0.99 < c ≤ 1 are packed together, so the back conversion runs
                // on `edges` samples instead of n.
                if (c[i] <= 1.0f && c[i] > 0.99f) {
                    edge_e[static_cast<std::size_t>(edges)] = pe[i];
                    edge_f[static_cast<std::size_t>(edges)] = pf[i];
                    edge_index[static_cast<std::size_t>(edges++)] = k;
                }
            }
            to_bch.convert_planar(one.data(), edge_e.data(), edge_f.data(), unused.data(), edge_c.data(),
                                  edge_h.data(), edges, -1.0f);
            float* out_b = plane_b[r];
            float* out_e = plane_e[r];
            float* out_f = plane_f[r];
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                // Chroma above 1 is outside the gamut. Inside, the brightness marks whether the
                // converted position lies within the limit of S, the test is_allowable_destination
                // makes.
                if (c[i] <= 1.0f) {
                    const bool reachable = distance({pe[i], pf[i]}, S) <= limit;
                    out_b[k] = reachable ? 1.0f : 0.1f;
                    out_e[k] = pe[i];
                    out_f[k] = pf[i];
                } else {
                    out_b[k] = 0.001f;
                    out_e[k] = outside_e;
                    out_f[k] = outside_f;
                }
            }
            // Edge pixels whose round trip leaves the gamut are dimmed after the row is written,
            // even if marked reachable, as is_allowable_destination would refuse them.
            for (int j = 0; j < edges; ++j) {
                if (!in_gamut({edge_c[static_cast<std::size_t>(j)], edge_h[static_cast<std::size_t>(j)]}))
                    out_b[edge_index[static_cast<std::size_t>(j)]] = 0.1f;
            }
        }
    });
    return result;
}

}  // namespace zel::ccol
