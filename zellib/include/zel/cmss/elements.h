// The fixed-form elements of the colour engine (matrices, offsets, gray and
// Lab conversions, clamps, CMY(K) subtraction, RGB highlight rendering), the
// Bradford adaptation and the element chains of the built-in colour spaces.
//
// Lab values travel between elements in the 16-bit Lab encoding of version 2
// profiles scaled to 0..1: L* / 100.390625, (a* + 128) * 256 / 65535,
// (b* + 128) * 256 / 65535. Relative XYZ is XYZ divided by the white point.
#pragma once

#include <zel/cmss/tagdata.h>
#include <zel/cmss/transformation.h>

#include <vector>

namespace zel::color {
class _colorspace;
class _colorspace_XYZ;
class _colorspace_sRGB;
class _colorspace_RGB;
}  // namespace zel::color

namespace zel::cmss {

// The XYZ <-> DEF matrices, row by row.
extern const float XYZ_TO_DEF[9];
extern const float DEF_TO_XYZ[9];
// The XYZ of DEF's white, D65 (x 0.3127269, y 0.3290232): the white that
// sRGB maps to and that the ICC chains adapt to and from their D50.
extern const _xyz DEF_WHITE;
// Linear sRGB to XYZ, row by row: the sRGB standard's matrix (its primaries
// and white x 0.3127, y 0.3290) adapted by Bradford to DEF_WHITE.
const float* srgb_to_xyz();

// Matrix3: the identity.
_element_ptr make_matrix3();
// 3 values: diagonal; 9 values: row by row; anything else raises
// _nvserror_logic "Values supplied are not for diagonal or full matrix".
_element_ptr make_matrix3_from_values(const std::vector<float>& values);
// 9 values: row by row; anything else: the identity.
_element_ptr make_matrix3_from_list(const std::vector<float>& values);
// The matrix whose columns are c0, c1, c2.
_element_ptr make_matrix3_from_columns(const _xyz& c0, const _xyz& c1, const _xyz& c2);
// Bradford chromatic adaptation from the source white to the destination white.
_element_ptr make_bradford(const _xyz& source_white, const _xyz& destination_white);

// Shift3: adds the first three values.
_element_ptr make_shift3(const std::vector<float>& offsets);
_element_ptr make_lab2gray();
_element_ptr make_xyz2gray(const _xyz& white);
_element_ptr make_gray2lab();
_element_ptr make_gray2xyz(const _xyz& white);
_element_ptr make_relxyz2lab();
_element_ptr make_lab2relxyz();
// An identity kept for its place in the chain; dropped by the simplification.
_element_ptr make_clampxyz(const _xyz& white);
// Limits L_enc to 100 / 100.390625 (L* 100); an L_enc below 7.629511e-6
// (half a 16-bit code: black) or NaN sets L_enc, a_enc and b_enc to 0.
_element_ptr make_clamplab();
// Each of the first n values p becomes 1 - p.
_element_ptr make_subtractive(unsigned n);
// Soft roll-off of RGB values above 1.
_element_ptr make_render_rgb();

namespace render_rgb {
class _elem_render_rgb : public _transformation_op_itf {
public:
    _pixel_buffer& apply(_pixel_buffer& buffer) const override;
    bool is_identity() const override { return false; }
    std::string name() const override { return "Render_RGB"; }
};
}  // namespace render_rgb

// Element chains from the colour space's own state to `target_state`.
_element_list chain_xyz(const color::_colorspace_XYZ& cs, int target_state, bool use_render_rgb);
_element_list chain_srgb(const color::_colorspace_sRGB& cs, int target_state, bool use_render_rgb);
_element_list chain_rgb(const color::_colorspace_RGB& cs, int target_state, bool use_render_rgb);

}  // namespace zel::cmss
