// Element lists that carry the values of an ICC colour space between its
// device, linear and DEF states, built from the profile's tags for a
// rendering intent.
#pragma once

#include <zel/cmss/tagdata.h>
#include <zel/cmss/transformation.h>

#include <vector>

namespace zel::color {
class _colorspace_ICC;
}

namespace zel::cmss {

// Device side to DEF when the colour space's state is below `target_state`,
// DEF to the device side otherwise.
_element_list chain_icc(int intent, const color::_colorspace_ICC& cs, int target_state,
                        bool use_render_rgb);
_element_list create_transform_icc_dev2def(int intent, const color::_colorspace_ICC& cs,
                                           int target_state, bool use_render_rgb);
_element_list create_transform_icc_def2dev(int intent, const color::_colorspace_ICC& cs,
                                           int target_state, bool use_render_rgb);

// A Matrix3 M' = diag(Wd / (M Ws)) M, which maps Ws exactly onto Wd.
_element_ptr make_adapted_matrix(const std::vector<float>& m, const _xyz& destination_white,
                                 const _xyz& source_white);

// Convertors of one conversion model (matrix and curves, monochrome curve,
// lookup tables).
class _convertor_dev2def {
public:
    virtual ~_convertor_dev2def();
    virtual _element_list device_to_linear() const = 0;
    virtual _element_list linear_to_pcs() const = 0;
};

class _convertor_def2dev {
public:
    virtual ~_convertor_def2dev();
    virtual _element_list linear_to_device() const = 0;
    virtual _element_list pcs_to_linear() const = 0;
    virtual bool allows_render_rgb() const = 0;
};

}  // namespace zel::cmss
