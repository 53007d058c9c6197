// Normalised chroma: maps the radius r = |(e, f)| at a hue to the chroma c
// that is 0 at the white point and 1 on the boundary of human vision.
#pragma once

namespace zel::utils::locus {
class _hue_table;
}

namespace zel::color {

// The chroma curve of one hue: the line c = s r up to a knot, then a
// parabola reaching c = 1 at the maximum chroma M of the hue, then 1.
// s = 1 / g, g the mean maximum chroma over all hues.
class _chroma_curve {
public:
    _chroma_curve(float max_chroma, float mean_chroma) noexcept;

    // Radius (already limited to at most 1) -> normalised chroma.
    float chroma(float r) const noexcept;
    // Normalised chroma -> radius; c >= 1 gives M.
    float radius(float c) const noexcept;

    float max_chroma() const noexcept { return m_M; }
    float knot() const noexcept { return m_knot; }
    float knot_value() const noexcept { return m_knot_value; }

private:
    float m_M;
    float m_s;
    float m_knot;
    float m_knot_value;
    float m_l;
    float m_m;
    float m_k;
};

// (e, f) -> (c, h) at one value, with the hue table and its mean.
void ef_to_ch(float& v0, float& v1, const utils::locus::_hue_table& table, float mean) noexcept;
// (c, h) -> (e, f).
void ch_to_ef(float& v0, float& v1, const utils::locus::_hue_table& table, float mean) noexcept;

}  // namespace zel::color
