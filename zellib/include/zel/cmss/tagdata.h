// Decoded data of the tags of an ICC profile: tone curves, number lists,
// colour triples and lookup tables, and the error kinds that record why a tag
// was not decoded.
#pragma once

#include <string>
#include <vector>

namespace zel::cmss {

// Base of every tag object held by a profile.
class _tagdata_itf {
public:
    virtual ~_tagdata_itf();
    // The four-character type signature of the data ("curv", "XYZ ", ...).
    virtual std::string signature() const = 0;
};

// A tag present in the profile that yields no usable data; it counts as
// absent when the transform builders look for tags.
class _tagdata_error_itf : public _tagdata_itf {
public:
    explicit _tagdata_error_itf(std::string text) : text_(std::move(text)) {}
    std::string signature() const override { return text_; }

private:
    std::string text_;
};

// The tag signature is not one the reader knows (holds the tag signature).
class _type_unknown_tag : public _tagdata_error_itf {
public:
    using _tagdata_error_itf::_tagdata_error_itf;
};
// The tag's type is not allowed for that tag (holds the type signature).
class _type_incorrect_type : public _tagdata_error_itf {
public:
    using _tagdata_error_itf::_tagdata_error_itf;
};
// The type is allowed but has no decoder row (holds the type signature).
class _type_unknown_type : public _tagdata_error_itf {
public:
    using _tagdata_error_itf::_tagdata_error_itf;
};
// A known type that is not decoded (holds the type signature).
class _type_unhandled_type : public _tagdata_error_itf {
public:
    using _tagdata_error_itf::_tagdata_error_itf;
};

// A tag whose data could not be decoded (truncated, counts beyond its bytes,
// a malformed embedded curve). The profile still loads; asking for the tag
// raises the decoder's message. Holds the type signature (or the tag
// signature when not even the type could be read).
class _type_damaged : public _tagdata_error_itf {
public:
    _type_damaged(std::string text, std::string message)
        : _tagdata_error_itf(std::move(text)), message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

struct _xyz {
    float X = 0, Y = 0, Z = 0;
};

// One one-dimensional curve.
//   kind 0 (functional): Y = (a X + b)^g + e for X >= d, Y = c X + f below d;
//   kind 1 (sampled): `samples` at equally spaced inputs from 0 to 1, linear
//   in between, inputs limited to 0..1.
struct curve_data {
    enum : int { FUNCTIONAL = 0, SAMPLED = 1 };

    int kind = FUNCTIONAL;
    float g = 1, a = 1, b = 0, e = 0, c = 1, f = 0, d = 0;
    std::vector<float> samples;

    // Kind 1: exactly the two samples 0 and 1. Kind 0: g, a, b, e within the
    // float epsilon of 1, 1, 0, 0 and either d <= 0 or c, f within it of 1, 0.
    // Any other kind: true.
    bool is_identity() const;

    // The functional identity.
    static curve_data identity() { return curve_data(); }
};

// True for an empty list, otherwise when every curve is an identity.
bool all_identity(const std::vector<curve_data>& curves);

// A multi-dimensional table: outputs x (product of the first `inputs` grid
// counts) values in 0..1; the outputs of one grid point are consecutive and
// the first input varies slowest.
struct clut_data {
    int inputs = 0;
    int outputs = 0;
    int grid[16] = {};
    std::vector<float> values;
};

// "curv" or "para".
class _type_curve : public _tagdata_itf {
public:
    _type_curve(std::string sig, curve_data curve) : sig_(std::move(sig)), curve(std::move(curve)) {}
    std::string signature() const override { return sig_; }

private:
    std::string sig_;

public:
    curve_data curve;
};

// "sf32": a list of numbers.
class _type_float : public _tagdata_itf, public std::vector<float> {
public:
    explicit _type_float(std::string sig) : sig_(std::move(sig)) {}
    std::string signature() const override { return sig_; }

private:
    std::string sig_;
};

// "XYZ ": a list of triples.
class _type_xyz : public _tagdata_itf, public std::vector<_xyz> {
public:
    std::string signature() const override { return "XYZ "; }
};

// "mft1" / "mft2": matrix (only for an XYZ connection space and three
// inputs), input curves, table, output curves.
class _type_mdlut2 : public _tagdata_itf {
public:
    explicit _type_mdlut2(std::string sig) : sig_(std::move(sig)) {}
    std::string signature() const override { return sig_; }

private:
    std::string sig_;

public:
    std::vector<float> matrix;  // nine values row by row, or empty
    std::vector<curve_data> input_curves;
    clut_data clut;
    std::vector<curve_data> output_curves;
};

// "mAB " (A curves, table, M curves, matrix and offsets, B curves) and "mBA "
// (the same parts in the opposite order). Absent parts are empty.
class _type_lutAB : public _tagdata_itf {
public:
    explicit _type_lutAB(std::string sig) : sig_(std::move(sig)) {}
    std::string signature() const override { return sig_; }

private:
    std::string sig_;

public:
    std::vector<curve_data> a_curves;
    clut_data clut;
    std::vector<curve_data> m_curves;
    std::vector<float> matrix;   // nine values row by row, or empty
    std::vector<float> offsets;  // three values, or empty
    std::vector<curve_data> b_curves;
};

}  // namespace zel::cmss
