// Colour values: a coordinate-system id and three float components.
#pragma once

namespace zel::color {

// Colour coordinate systems. The ids are stored in colour values and passed
// between modules, so their numbers never change.
enum : int {
    CCS_XYZ = 0,  // CIE XYZ tristimulus values
    CCS_DEF = 1,  // linear transform of XYZ; D65 white has E = F = 0
    CCS_Qor = 2,  // B = |DEF|, e = E / B, f = F / B
    CCS_Bch = 3,  // B, normalised chroma c, hue h (radians)
    CCS_qor = 4,  // lin-log brightness b, e, f
    CCS_bch = 5,  // b, c, h
    CCS_ef = 6,   // e, f only
    CCS_ch = 7,   // c, h only
};

// Number of coordinate systems; valid ids are 0 .. CCS_COUNT - 1.
inline constexpr int CCS_COUNT = 8;

// Components a system uses: 2 for ef and ch, 3 for every other id. A
// two-component value keeps its numbers in the first two positions.
constexpr int ccs_component_count(int system) noexcept {
    return (system == CCS_ef || system == CCS_ch) ? 2 : 3;
}

// One colour: coordinate-system id and its components. Arrays of colour
// values are converted as interleaved records of sizeof(_color) bytes that
// start at `components`.
struct _color {
    int system;
    float components[3];

    // DEF, components left unset.
    _color() noexcept : system(CCS_DEF) {}
    _color(int sys, float c0, float c1, float c2 = 0.0f) noexcept
        : system(sys), components{c0, c1, c2} {}

    // Converting constructors: `source` converted into the named system. `t`
    // is the brightness reference of the conversion (threshold of the
    // lin-log mappings and the brightness given to chromatic-only values);
    // pass -1 when none is needed.
    static _color init_XYZ(const _color& source, float t);
    static _color init_DEF(const _color& source, float t);
    static _color init_Qor(const _color& source, float t);
    static _color init_Bch(const _color& source, float t);
    static _color init_qor(const _color& source, float t);
    static _color init_bch(const _color& source, float t);
    static _color init_ef(const _color& source, float t);
    static _color init_ch(const _color& source, float t);

    // Converts `source` into this value's own system; the id stays.
    void assign_converted(const _color& source, float t);
};

static_assert(sizeof(_color) == 16, "colour values are 16-byte records");

// Converts `source` into the system of `destination` and stores the result
// there. Source and destination may be the same value. Raises
// _nvserror_logic for an id outside 0..7. Needs register_converters().
void convert_color(const _color& source, _color& destination, float t);

}  // namespace zel::color
