// The sampled elements of the colour engine: MDLUT, an n-dimensional grid of
// output vectors read by multilinear interpolation, and MDCurves, one curve
// per channel precomputed into a table of 65536 values.
#pragma once

#include <zel/cmss/tagdata.h>
#include <zel/cmss/transformation.h>

#include <memory>
#include <vector>

namespace zel::cmss {

namespace elem_mdlut {

class _mdlut final : public _transformation_op_itf,
                     public _transformation_before_scale3_op_itf,
                     public _transformation_before_matrix3_op_itf {
public:
    // The table must have 1..16 inputs, 1..16 outputs, at least two grid
    // points per input and exactly outputs x (product of the grid counts)
    // values; anything else raises _nvserror_runtime.
    explicit _mdlut(const clut_data& table);

    _pixel_buffer& apply(_pixel_buffer& buffer) const override;
    bool is_identity() const override { return false; }
    std::string name() const override { return "MDLUT"; }
    // One pixel in place; `scratch` holds two weights per input.
    void interpolate(float* pixel, float* scratch) const;
    void merge_next_scale3(float s0, float s1, float s2) override;
    void merge_next_matrix3(const std::vector<float>& coefficients) override;

    // The scalar interpolation, also used where the processor has no SSE.
    void apply_scalar(_pixel_buffer& buffer) const;
    void apply_sse(_pixel_buffer& buffer) const;

    unsigned inputs() const { return inputs_; }
    unsigned outputs() const { return outputs_; }

private:
    unsigned inputs_;
    unsigned outputs_;   // values written per pixel
    unsigned node_size_; // floats per node: outputs rounded up to 4, at least 4
    int grid_[16];
    int strides_[16];
    std::vector<float> nodes_;
    unsigned corners_;
    std::vector<int> corner_offsets_;
    std::vector<int> corner_codes_;  // 16 per corner
};

}  // namespace elem_mdlut

namespace elem_mdcurves {

// A curve with its table of 65536 values at i / 65535.
class _1d_basic {
public:
    static constexpr int SIZE = 65536;
    static constexpr int FILL_GRAIN = 1024;  // entries of one fill task
    // Inputs below EXACT_CELLS / 65535 of a functional curve are evaluated,
    // not interpolated: a power below 1 (the inverse of a gamma) bends too
    // fast there for a straight line between entries (up to a hundred codes
    // of a 16-bit output in the first cell, seven in the second).
    static constexpr int EXACT_CELLS = 16;
    virtual ~_1d_basic();
    virtual float value(float x) const = 0;
    virtual float inverse(float y) const = 0;
    // Fills the table from value() (inverted: from inverse()).
    void fill(bool inverted);
    // What the curves element makes of x: the table read by linear
    // interpolation at x x 65535 (inputs limited to 0..1, NaN as 0), or the
    // curve itself (times the folded scale) for a functional curve's input
    // inside its first EXACT_CELLS cells.
    float lookup(float x) const;
    // The curve itself at x, as the table holds it (inverted or not, with the
    // folded scale); only for a curve whose `exact_low` is set.
    float exact(float x) const;

    std::vector<float> table;
    // The table still maps every input to itself (no scale folded in).
    bool plain_identity = false;
    // The first cells are evaluated (a functional curve).
    bool exact_low = false;
    bool inverted = false;
    float scale = 1.0f;  // folded in by merge_next_scale3
};

class _1d_functional final : public _1d_basic {
public:
    explicit _1d_functional(const curve_data& c) : g(c.g), a(c.a), b(c.b), e(c.e), c(c.c), f(c.f), d(c.d) {}
    float value(float x) const override;
    float inverse(float y) const override;
    float g, a, b, e, c, f, d;
};

class _1d_tabular final : public _1d_basic {
public:
    // At least two samples (_nvserror_runtime "Invalid 1d table" otherwise).
    explicit _1d_tabular(const std::vector<float>& samples);
    float value(float x) const override;
    float inverse(float y) const override;
    std::vector<float> xs, ys;
};

class _1d_id final : public _1d_basic {
public:
    _1d_id() { plain_identity = true; }
    float value(float x) const override { return x; }
    float inverse(float y) const override { return y; }
};

class _elem_mdcurve final : public _transformation_invertible_op_itf,
                            public _transformation_before_scale3_op_itf {
public:
    explicit _elem_mdcurve(const std::vector<curve_data>& curves);
    ~_elem_mdcurve() override;

    _pixel_buffer& apply(_pixel_buffer& buffer) const override;
    bool is_identity() const override;
    std::string name() const override { return "MDCurves"; }
    void invert() override;
    void merge_next_scale3(float s0, float s1, float s2) override;

    void apply_scalar(_pixel_buffer& buffer) const;
    void apply_sse(_pixel_buffer& buffer) const;

    unsigned count() const { return count_; }
    std::size_t padded_count() const { return curves_.size(); }
    // The table of channel k (< padded_count()), or null when the channel
    // passes its values unchanged.
    const float* channel_table(std::size_t k) const {
        return curves_[k]->plain_identity ? nullptr : curves_[k]->table.data();
    }
    // The curve of channel k (< padded_count()), or null when the channel
    // passes its values unchanged.
    const _1d_basic* channel_curve(std::size_t k) const {
        return curves_[k]->plain_identity ? nullptr : curves_[k].get();
    }
    // Channels j and k (< padded_count()) give every input the same value.
    bool same_channel(std::size_t j, std::size_t k) const;

private:
    unsigned count_;
    std::vector<std::unique_ptr<_1d_basic>> curves_;
};

}  // namespace elem_mdcurves

_element_ptr make_mdlut(const clut_data& table);
_element_ptr make_mdcurves(const std::vector<curve_data>& curves);

}  // namespace zel::cmss
