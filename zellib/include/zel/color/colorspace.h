// Colour spaces: what the numbers of an image mean. Each kind is an abstract
// class below _colorspace (the colour engine tells the kinds apart by it) with
// one implementation made by the factories at the end of this header.
#pragma once

#include <zel/color/color.h>
#include <zel/image/meta_collection.h>

#include <memory>
#include <string>
#include <vector>

namespace zel::color {

class _colorspace {
public:
    // Where in the space's pipeline a set of numbers stands.
    enum : int {
        STATE_DEVICE = 0,   // values as a device or file holds them
        STATE_LINEAR = 1,   // linear values in the space's own primaries
        STATE_DEF = 2,      // DEF values, the engine's connection space
        STATE_UNKNOWN = 3,  // not decided yet
    };

    virtual ~_colorspace();

    // The kind's name, also its "Type" text in metadata.
    virtual const char* get_name() const = 0;
    // The ICC colour-space number of the data (zel/cmss/signatures.h; 26 for
    // Qor); 0 while the state is STATE_DEF.
    virtual int get_signature() const = 0;
    // A new collection holding the metadata form: "Type" and the kind's own
    // tags. Neither state nor highlight is written.
    virtual image::_meta_collection write_meta() const = 0;
    // The white point as a DEF colour value.
    virtual _color get_white() const = 0;

    int get_state() const { return state_; }
    void set_state(int state) { state_ = state; }
    // Brightness shift in stops applied when converting into the space.
    float get_highlight() const { return highlight_; }
    void set_highlight(float highlight) { highlight_ = highlight; }

    // Channel count of the data: that of get_signature()'s colour space, so 3
    // in STATE_DEF.
    int datacount() const;

    // An independent copy through the metadata form, with this space's state
    // and highlight.
    std::unique_ptr<_colorspace> clone() const;

protected:
    explicit _colorspace(int initial_state);
    _colorspace(const _colorspace&) = delete;
    _colorspace& operator=(const _colorspace&) = delete;

private:
    int state_;
    float highlight_;
};

// The library's Qor working space ("Qor"); white DEF (1, 0, 0).
class _colorspace_Qor : public _colorspace {
protected:
    using _colorspace::_colorspace;
};

// CIE XYZ ("XYZ"), white D65: the values enter the D65-based DEF space
// without adaptation, so the XYZ of D65 comes out neutral.
class _colorspace_XYZ : public _colorspace {
protected:
    using _colorspace::_colorspace;
};

// sRGB primaries and D65 white: "sRGB" with the IEC 61966-2-1 transfer curve,
// "Linear sRGB" without it.
class _colorspace_sRGB : public _colorspace {
public:
    virtual bool has_gamma() const = 0;

protected:
    using _colorspace::_colorspace;
};

// A linear RGB space given by a matrix M ("Linear RGB"): XYZ = M x (R, G, B),
// nine floats row by row (rows X, Y, Z; columns R, G, B).
class _colorspace_RGB : public _colorspace {
public:
    // A copy of M.
    virtual std::vector<float> get_matrix() const = 0;
    // x, y of red, green, blue and of the white M x (1, 1, 1).
    virtual std::vector<float> get_chromaticities() const = 0;

protected:
    using _colorspace::_colorspace;
};

// The data colour space of an ICC profile ("ICC"), kept with its bytes.
class _colorspace_ICC : public _colorspace {
public:
    virtual const std::string& get_profile() const = 0;

protected:
    using _colorspace::_colorspace;
};

// Factories: each returns a new space with highlight 0, owned by the caller.

// Qor, state STATE_DEVICE.
std::unique_ptr<_colorspace> make_colorspace_Qor();
// XYZ, state STATE_UNKNOWN.
std::unique_ptr<_colorspace> make_colorspace_XYZ();
// "sRGB" (gamma true) or "Linear sRGB", state STATE_UNKNOWN.
std::unique_ptr<_colorspace> make_colorspace_sRGB(bool gamma);
// "Linear RGB" with M given row by row, state STATE_UNKNOWN. A matrix that is
// singular or holds a value that is not finite raises _nvserror_runtime
// "Incorrect colorspace matrix"; so does one that would not survive its
// metadata form (chromaticities that are not finite, or that rebuild, as
// written, a singular matrix or one off by more than 1e-4 of its largest
// value after scaling white to Y = 1): every space made here can be cloned,
// saved and read back.
std::unique_ptr<_colorspace> make_colorspace_RGB(const float matrix[9]);
// "Linear RGB" from x, y of red, green, blue and white: the matrix whose
// white M x (1, 1, 1) is the given white with Y = 1. Chromaticities that give
// no valid matrix raise as make_colorspace_RGB.
std::unique_ptr<_colorspace> make_colorspace_RGB_xy(const float xy[8]);
// The data colour space of an ICC profile, state STATE_UNKNOWN. A profile that
// fails the header checks, has no readable "wtpt" tag or a tag outside its
// bytes raises _nvserror_runtime "Incorrect ICC profile".
std::unique_ptr<_colorspace> make_colorspace_ICC(const std::string& profile);

// Rebuilds the space a metadata form describes, in its kind's initial state,
// with the float tag "Highlight" as highlight when present and readable (0
// otherwise). An unknown "Type" raises _nvserror_runtime "Unsupported external
// colorspace {0}"; missing or mistyped tags raise the metadata errors.
std::unique_ptr<_colorspace> colorspace_from_meta(const image::_meta_collection& meta);

}  // namespace zel::color
