// sRGB, with or without its transfer curve.
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>

#include "colorspace_common.h"

namespace zel::color {
namespace {

// The gamma_ flag chooses both the reported name and has_gamma(); the base is constructed in
// STATE_UNKNOWN.
class _colorspace_sRGB_impl final : public _colorspace_sRGB {
public:
    explicit _colorspace_sRGB_impl(bool gamma) : _colorspace_sRGB(STATE_UNKNOWN), gamma_(gamma) {}
    const char* get_name() const override { return gamma_ ? "sRGB" : "Linear sRGB"; }
    // Gives 0 while the state is STATE_DEF, and the ICC RGB signature in any other state.
    int get_signature() const override { return get_state() == STATE_DEF ? 0 : cmss::ICC_CS_RGB; }
    image::_meta_collection write_meta() const override {
        return detail::meta_with_type(get_name());
    }
    // D65.
    _color get_white() const override {
        // The white comes from chromaticity (0.3127269, 0.3290232), turned into XYZ and then into
        // a DEF colour.
        float xyz[3];
        detail::xy_to_XYZ(0.3127269f, 0.3290232f, xyz);
        return detail::XYZ_to_DEF_color(xyz[0], xyz[1], xyz[2]);
    }
    bool has_gamma() const override { return gamma_; }

private:
    bool gamma_;
};

}  // namespace

// Called with true it gives "sRGB"; with false it gives "Linear sRGB".
std::unique_ptr<_colorspace> make_colorspace_sRGB(bool gamma) {
    return std::make_unique<_colorspace_sRGB_impl>(gamma);
}

}  // namespace zel::color
