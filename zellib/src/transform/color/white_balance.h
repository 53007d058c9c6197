// The two white-balance converters: a rotation of the hemisphere over the
// unit disc (locus) and the Bradford chromatic adaptation, each mapping a
// source chromaticity onto a destination one.
#pragma once

#include <zel/transformation/grid.h>

namespace zel::transformation {

// Rotates the lifted chromaticity (sqrt(1 - e^2 - f^2), e, f) about the axis
// perpendicular to the lifted source and destination, by the angle between
// them (any angle up to 180 degrees). The identity when either lies outside
// the unit disc or the two are parallel; points outside the unit disc stay.
class _converter_locus final : public grid::_converter_itf<grid::_point_2d> {
public:
    _converter_locus(const grid::_point_2d& destination, const grid::_point_2d& source);
    grid::_point_2d convert(const grid::_point_2d& in) const override;
    float m[3][3];
};

// Bradford adaptation of XYZ from the source white to the destination white;
// convert gives the brightness factor of a colour of brightness 1 and its new
// chromaticity. Refuses (bad argument) a source or destination whose cone
// response has a zero or non-finite component.
class _converter_bradford final : public grid::_converter_itf<grid::_point_3d> {
public:
    _converter_bradford(const grid::_point_2d& destination, const grid::_point_2d& source);
    grid::_point_3d convert(const grid::_point_2d& in) const override;
    float a[3][3];  // XYZ(source) -> XYZ(destination)
};

// Grid resolution of both white balances.
inline constexpr int WHITE_BALANCE_GRID = 100;

}  // namespace zel::transformation
