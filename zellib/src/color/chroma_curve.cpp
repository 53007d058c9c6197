// Chroma curves and the Cartesian <-> polar step of the chromatic plane.
#include "color/chroma_curve.h"

#include <zel/utils/locus.h>

#include <cmath>

namespace zel::color {

_chroma_curve::_chroma_curve(float max_chroma, float mean_chroma) noexcept
    : m_M(max_chroma), m_s(1.0f / mean_chroma) {
    const double M = m_M;
    const double s = m_s;
    if (std::fabs(M * s - 1.0) > 0.001) {
        m_knot = 0.1f;
        m_knot_value = static_cast<float>(0.1 * s);
        // Parabola through (0.1, 0.1 s) with slope s there and through (M, 1).
        m_l = static_cast<float>(((0.1 * s - 1.0) - s * (0.1 - M)) /
                                 ((0.1 * 0.1 - M * M) - 0.2 * (0.1 - M)));
        m_m = static_cast<float>(s - 0.2 * static_cast<double>(m_l));
        m_k = static_cast<float>(1.0 - M * M * m_l - M * m_m);
    } else {
        // M is within 0.1 % of g: the line alone reaches 1 at r = g, and the
        // chroma stays 1 from there on (the middle piece is the constant 1,
        // so the curve has no drop between g and M).
        m_knot = mean_chroma;
        m_knot_value = 1.0f;
        m_l = 0.0f;
        m_m = 0.0f;
        m_k = 1.0f;
    }
}

float _chroma_curve::chroma(float r) const noexcept {
    if (r <= m_knot)
        return m_s * r;
    if (r < m_M) {
        const double rd = r;
        return static_cast<float>((m_l * rd + m_m) * rd + m_k);
    }
    return 1.0f;  // at and beyond the boundary, and for a NaN maximum
}

float _chroma_curve::radius(float c) const noexcept {
    if (c <= m_knot_value)
        return c / m_s;
    if (c >= 1.0f)
        return m_M;
    // Root of l r^2 + m r + k = c inside [knot, M]; in double, since u is
    // large where the parabola is nearly straight and d - u cancels.
    const double l = m_l;
    const double u = m_m / (2.0 * l);
    double q = (c - static_cast<double>(m_k)) / l + u * u;
    if (q < 0.0)
        q = 0.0;
    const double d = std::sqrt(q);
    return static_cast<float>(l > 0.0 ? d - u : -u - d);
}

void ef_to_ch(float& v0, float& v1, const utils::locus::_hue_table& table, float mean) noexcept {
    const float e = v0, f = v1;
    float r = std::sqrt(e * e + f * f);
    if (!(r <= 1.0f))
        r = 1.0f;  // also a NaN radius
    const float h = std::atan2(f, e);
    const _chroma_curve curve(table.max_chroma(h), mean);
    v0 = curve.chroma(r);
    v1 = h;
}

void ch_to_ef(float& v0, float& v1, const utils::locus::_hue_table& table, float mean) noexcept {
    const float c = v0, h = v1;
    const _chroma_curve curve(table.max_chroma(h), mean);
    const double r = curve.radius(c);
    v0 = static_cast<float>(r * std::cos(static_cast<double>(h)));
    v1 = static_cast<float>(r * std::sin(static_cast<double>(h)));
}

}  // namespace zel::color
