// The converter shared by chroma, hue and the colour equalizer: in the polar
// form (normalised chroma c, hue h) it turns the hue by a fixed shift and
// bends the chroma by a curve whose slope at c = 0 is a hue-dependent gain
// while c = 0 and c = 1 (the boundary of human vision) stay fixed.
#pragma once

#include <zel/transformation/grid.h>

#include <memory>
#include <vector>

namespace zel::transformation {

// The curve bend of a chroma gain g > 0: (g - 1)/(g + 1), in (-1, 1).
float chroma_bend(float gain) noexcept;

// The chroma curve of bend k evaluated at x: a piecewise-linear curve through
// seven points of (t - k sin(pi t)/pi, t + k sin(pi t)/pi), t = 0, 1/6 .. 1.
float chroma_curve(float k, float x) noexcept;

// A bend that depends on the hue (radians).
class _round_effect_itf {
public:
    virtual ~_round_effect_itf() = default;
    virtual float gain(float hue) const = 0;
};

// One bend for every hue.
class _chroma_constant final : public _round_effect_itf {
public:
    explicit _chroma_constant(float k) : k_(k) {}
    float gain(float) const override { return k_; }

private:
    float k_;
};

// Six bends at the sector centres 0, pi/3 .. 5pi/3, blended between
// neighbouring centres with smooth weights that sum to 1.
class _chroma_hexapoint final : public _round_effect_itf {
public:
    // Logic error unless values has six entries.
    explicit _chroma_hexapoint(const std::vector<float>& values);
    float gain(float hue) const override;

private:
    std::vector<float> k_;  // six values, the first repeated at the end
};

class _converter_locus_chroma_hue final : public grid::_converter_itf<grid::_point_2d> {
public:
    _converter_locus_chroma_hue(std::unique_ptr<_round_effect_itf> effect, float hue_shift);
    grid::_point_2d convert(const grid::_point_2d& in) const override;

private:
    std::unique_ptr<_round_effect_itf> effect_;
    float hue_shift_;
    float e0_ = 0.0f;
    float f0_ = 0.0f;
};

// Grid resolution of the three transformations.
inline constexpr int CHROMA_HUE_GRID = 100;

}  // namespace zel::transformation
