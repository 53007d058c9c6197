// The Qor working space and the CIE XYZ space.
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>

#include "colorspace_common.h"

namespace zel::color {
namespace {

class _colorspace_Qor_impl final : public _colorspace_Qor {
public:
    _colorspace_Qor_impl() : _colorspace_Qor(STATE_DEVICE) {}
    const char* get_name() const override { return "Qor"; }
    int get_signature() const override { return get_state() == STATE_DEF ? 0 : cmss::ICC_CS_QOR; }
    image::_meta_collection write_meta() const override {
        return detail::meta_with_type(get_name());
    }
    _color get_white() const override { return _color(CCS_DEF, 1.0f, 0.0f, 0.0f); }
};

class _colorspace_XYZ_impl final : public _colorspace_XYZ {
public:
    _colorspace_XYZ_impl() : _colorspace_XYZ(STATE_UNKNOWN) {}
    const char* get_name() const override { return "XYZ"; }
    // XYZ data counts as three RGB-like channels for the engine.
    int get_signature() const override { return get_state() == STATE_DEF ? 0 : cmss::ICC_CS_RGB; }
    image::_meta_collection write_meta() const override {
        return detail::meta_with_type(get_name());
    }
    // D65: the values go into DEF through the plain XYZ -> DEF matrix of the
    // D65-based DEF space (no adaptation), so the XYZ of D65 is what comes
    // out neutral.
    _color get_white() const override {
        float xyz[3];
        detail::xy_to_XYZ(0.3127269f, 0.3290232f, xyz);
        return detail::XYZ_to_DEF_color(xyz[0], xyz[1], xyz[2]);
    }
};

}  // namespace

std::unique_ptr<_colorspace> make_colorspace_Qor() {
    return std::make_unique<_colorspace_Qor_impl>();
}

std::unique_ptr<_colorspace> make_colorspace_XYZ() {
    return std::make_unique<_colorspace_XYZ_impl>();
}

}  // namespace zel::color
