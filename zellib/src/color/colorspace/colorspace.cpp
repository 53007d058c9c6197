/*
 * Holds the members common to every colour-space kind, plus small helpers the kinds share. Cloning
 * goes through the metadata form: write_meta() is rebuilt by colorspace_from_meta(). The state and
 * highlight are then copied by hand, because that rebuild does not restore the state and would
 * take the highlight from the metadata rather than from this object.
 */
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/image/meta_tag_string.h>

#include <cfloat>
#include <cmath>

#include "colorspace_common.h"

namespace zel::color {

_colorspace::_colorspace(int initial_state) : state_(initial_state), highlight_(0.0f) {}

_colorspace::~_colorspace() = default;

int _colorspace::datacount() const { return cmss::colorspace_channels(get_signature()); }

std::unique_ptr<_colorspace> _colorspace::clone() const {
    std::unique_ptr<_colorspace> copy = colorspace_from_meta(write_meta());
    copy->set_state(get_state());
    copy->set_highlight(get_highlight());
    return copy;
}

namespace detail {

void xy_to_XYZ(float x, float y, float xyz[3]) {
    // When y is near zero, the factor becomes 1 instead of dividing. For example, D65 (0.3127,
    // 0.3290) gives about (0.9505, 1, 1.0891).
    const float k = std::fabs(y) <= FLT_MIN ? 1.0f : 1.0f / y;
    xyz[0] = x * k;
    xyz[1] = y * k;
    xyz[2] = (1.0f - x - y) * k;
}

_color XYZ_to_DEF_color(float X, float Y, float Z) {
    _color def;
    convert_color(_color(CCS_XYZ, X, Y, Z), def, -1.0f);
    return def;
}

image::_meta_collection meta_with_type(const char* name) {
    image::_meta_collection meta;
    // A narrow copy is made first so that its iterators can widen each char into the wstring.
    const std::string narrow(name);
    // The name is ASCII; widen it character by character.
    meta.set_tag("Type", image::wstring_to_meta_tag(std::wstring(narrow.begin(), narrow.end())));
    return meta;
}

}  // namespace detail
}  // namespace zel::color
