// Colour values: converting constructors and the one-value conversion.
#include <zel/color/color.h>

#include <zel/color/ccs_converter.h>

namespace zel::color {

namespace {

// Starts from a zeroed value tagged with the target system, so convert_color() knows which system
// to convert into.
_color converted(int system, const _color& source, float t) {
    _color result(system, 0.0f, 0.0f, 0.0f);
    convert_color(source, result, t);
    return result;
}

}  // namespace

_color _color::init_XYZ(const _color& source, float t) {
    return converted(CCS_XYZ, source, t);
}

_color _color::init_DEF(const _color& source, float t) {
    return converted(CCS_DEF, source, t);
}

_color _color::init_Qor(const _color& source, float t) {
    return converted(CCS_Qor, source, t);
}

_color _color::init_Bch(const _color& source, float t) {
    return converted(CCS_Bch, source, t);
}

_color _color::init_qor(const _color& source, float t) {
    return converted(CCS_qor, source, t);
}

_color _color::init_bch(const _color& source, float t) {
    return converted(CCS_bch, source, t);
}

_color _color::init_ef(const _color& source, float t) {
    return converted(CCS_ef, source, t);
}

_color _color::init_ch(const _color& source, float t) {
    return converted(CCS_ch, source, t);
}

// Converts into this value's current system and overwrites its components in place.
void _color::assign_converted(const _color& source, float t) {
    convert_color(source, *this, t);
}

// Both strides are sizeof(_color) and the count is 1, so exactly one value is converted. The
// destination's system is then set to whatever the converter reports as its target, so the result
// records the converter's own target system.
void convert_color(const _color& source, _color& destination, float t) {
    const _ccs_converter converter(source.system, destination.system);
    converter.convert_interleaved(source.components, static_cast<int>(sizeof(_color)),
                                  destination.components, static_cast<int>(sizeof(_color)), 1, t);
    destination.system = converter.to_system();
}

}  // namespace zel::color
