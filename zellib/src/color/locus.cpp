// The spectral locus polygon, the hue table of maximum chroma and its mean.
#include "color/locus_internal.h"

#include "color/cie1931_observer.h"

#include <zel/color/ccs_converter.h>
#include <zel/errors.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace zel::utils::locus {

using color::_color;

namespace {

// With 720 entries the hue step is 0.5 degree, and the index scale is 720 / 2π ≈ 114.59.
constexpr int HUE_ENTRIES = 720;

struct _locus_state {
    std::vector<_color> polygon;
    _hue_table table{{}, 0.0f};
    float mean = 0.0f;
};

// Built once, read-only afterwards, never freed.
_locus_state* g_state = nullptr;
// Lets only one caller run build_state; concurrent first callers wait until it finishes.
std::once_flag g_once;

// Uses components 0 and 1 only (the ef plane), taken in double.
double distance(const _color& a, const _color& b) {
    const double de = static_cast<double>(a.components[0]) - b.components[0];
    const double df = static_cast<double>(a.components[1]) - b.components[1];
    return std::sqrt(de * de + df * df);
}

// Takes columns 1 to 3 of the observer record as XYZ; column 0 is not read here.
_color xyz_of(int record) {
    const float* r = color::CIE1931_2DEG_OBSERVER[record];
    return _color(color::CCS_XYZ, r[1], r[2], r[3]);
}

// Converters are registered before any conversion runs. The state is held in a unique_ptr until
// the end, so if build_hue_table throws, the state is freed and g_state stays null. std::call_once
// then lets a later call try again.
void build_state() {
    color::register_converters();
    auto state = std::make_unique<_locus_state>();
    state->polygon = detail::build_polygon();
    state->table = detail::build_hue_table(state->polygon, HUE_ENTRIES);
    state->mean = detail::mean_chroma(state->table);
    g_state = state.release();
}

const _locus_state& state() {
    init();
    return *g_state;
}

}  // namespace

_hue_table::_hue_table(std::vector<float> table, float scale)
    : m_table(std::move(table)), m_scale(scale) {}

// Wraps h into [0, 2π), scales it to a fractional index d, and interpolates linearly between
// entries i and i+1. Example: with n=720, h=0.005 gives d≈0.573, which returns
// 0.573·t[1]+0.427·t[0]. An empty table or a non-finite h gives NaN.
float _hue_table::max_chroma(float h) const noexcept {
    const int n = static_cast<int>(m_table.size());
    if (n == 0 || !std::isfinite(h))
        return std::numeric_limits<float>::quiet_NaN();
    constexpr float two_pi = 6.2831855f;
    const float fn = static_cast<float>(n);
    float d = m_scale * (h - std::floor(h / two_pi) * two_pi);
    // An h that rounds to just under 2π lands within 0.001 of n and is wrapped to entry 0.
    if (fn - d < 0.001f)
        d = 0.0f;
    if (!(d >= 0.0f)) {
        // Large |h|: the float wrap above can land below 0. Wrap in double.
        double w = std::fmod(static_cast<double>(h), static_cast<double>(two_pi));
        if (w < 0.0)
            w += two_pi;
        d = static_cast<float>(m_scale * w);
        if (!(d >= 0.0f) || fn - d < 0.001f)
            d = 0.0f;
    }
    int i = static_cast<int>(d);
    if (i > n - 1)
        i = n - 1;
    // The last entry interpolates toward entry 0, so hues between the last step and 2π close the
    // circle.
    const int i1 = (i + 1 >= n) ? 0 : i + 1;
    return m_table[i1] * (d - static_cast<float>(i)) +
           m_table[i] * (static_cast<float>(i + 1) - d);
}

void init() {
    std::call_once(g_once, build_state);
}

const _hue_table& get_hue_table() {
    return state().table;
}

float get_mean_chroma() {
    return state().mean;
}

namespace detail {

// previous is updated even when a point is skipped. The 0.001 test therefore compares each point
// with the previous record's point, not with the last point kept.
std::vector<_color> build_polygon() {
    std::vector<_color> polygon;
    _color previous;
    for (int k = 0; k < color::CIE1931_RECORDS; ++k) {
        const _color point = _color::init_ef(xyz_of(k), -1.0f);
        if (k == 0 || distance(point, previous) >= 0.001)
            polygon.push_back(point);
        previous = point;
    }

    double largest = 0.0;
    for (std::size_t j = 1; j < polygon.size(); ++j)
        largest = std::max(largest, distance(polygon[j - 1], polygon[j]));
    // The purple line points are spaced by half of the longest spectral edge.
    const double step = largest / 2.0;

    // Purple line: mixtures of the two ends, one point every `step`.
    const _color red = xyz_of(color::CIE1931_RECORDS - 1);
    const _color violet = xyz_of(0);
    _color last = polygon.back();
    // Mixes from red (d=0) toward violet in XYZ, over 10000 steps. A point is kept once it lies
    // farther than step from the last kept point. The violet end itself is reached by the closing
    // point below.
    for (int k = 0; k < 10000; ++k) {
        const float d = static_cast<float>(k) / 10000.0f;
        _color mix(color::CCS_XYZ, 0.0f, 0.0f, 0.0f);
        for (int c = 0; c < 3; ++c)
            mix.components[c] = (1.0f - d) * red.components[c] + d * violet.components[c];
        const _color point = _color::init_ef(mix, -1.0f);
        if (distance(point, last) > step) {
            polygon.push_back(point);
            last = point;
        }
    }
    // Repeating the first point makes the edge list closed; build_hue_table walks the edges (j-1,
    // j).
    polygon.push_back(polygon.front());
    return polygon;
}

// For each angle a = 2πi/n, the ray from the white point is solved against each edge by Cramer's
// rule. The first edge hit sets the entry, and because Q is a unit vector, t is the distance along
// the ray. Example: i = n/4 gives a ray along +f.
_hue_table build_hue_table(const std::vector<_color>& polygon, int n) {
    ZEL_ASSERT(n > 0);
    const float pi = static_cast<float>(std::acos(-1.0));
    std::vector<float> table(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>((2.0 * pi * i) / n);
        // Ray from the white point O = (0, 0) through Q = (cos a, sin a).
        const double qe = std::cos(static_cast<double>(a));
        const double qf = std::sin(static_cast<double>(a));
        bool found = false;
        for (std::size_t j = 1; j < polygon.size() && !found; ++j) {
            const double p0e = polygon[j - 1].components[0];
            const double p0f = polygon[j - 1].components[1];
            const double ee = polygon[j].components[0] - p0e;
            const double ef = polygon[j].components[1] - p0f;
            const double det = (0.0 - qf) * ee - ef * (0.0 - qe);
            // Edges that are nearly parallel to the ray have no usable solution and are skipped.
            if (std::fabs(det) < FLT_MIN)
                continue;  // parallel to the ray
            const double s = ((0.0 - qf) * (0.0 - p0e) - (0.0 - qe) * (0.0 - p0f)) / det;
            const double t = (ee * (0.0 - p0f) - ef * (0.0 - p0e)) / det;
            // s is the position along the edge, from 0 to 1, and t is the position along the ray,
            // which must not be behind the white point.
            if (s >= 0.0 && s <= 1.0 && t >= 0.0) {
                table[static_cast<std::size_t>(i)] = static_cast<float>(t);
                found = true;
            }
        }
        if (!found)
            raise_runtime_error(ZEL_HERE, "Point is outside of human gamut");
    }
    // This scale turns radians into a table index for max_chroma.
    const float scale = static_cast<float>(n / (2.0 * pi));
    return _hue_table(std::move(table), scale);
}

float mean_chroma(const _hue_table& table) {
    const std::vector<float>& v = table.table();
    double sum = 0.0;
    for (std::size_t i = 1; i < v.size(); ++i)
        sum += v[i];
    // The sum is taken in double; an empty table gives 0.
    return v.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(v.size()));
}

// The polygon is built on first use, together with the table.
const std::vector<_color>& get_polygon() {
    return state().polygon;
}

}  // namespace detail

}  // namespace zel::utils::locus
