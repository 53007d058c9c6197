// The colour engine's pipeline: a pixel buffer of 16-float pixels, the element
// interfaces, and the transformation that runs a simplified list of elements
// between two states of one colour space.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zel::color {
class _colorspace;
}

namespace zel::cmss {

// `count` pixels of 16 floats each (64 bytes), 16-byte aligned and zero-filled.
// A colour with N components uses the first N floats of its pixel; the rest
// is scratch space for the elements.
class _pixel_buffer {
public:
    static constexpr int FLOATS = 16;

    explicit _pixel_buffer(int count);
    // A view of `count` pixels of another buffer, starting at `data` (16-byte
    // aligned); it owns nothing.
    _pixel_buffer(float* data, int count) noexcept;
    ~_pixel_buffer();
    _pixel_buffer(const _pixel_buffer&) = delete;
    _pixel_buffer& operator=(const _pixel_buffer&) = delete;

    int count;
    float* data;  // pixel i starts at data + 16 * i

    float* pixel(int i) noexcept { return data + std::ptrdiff_t(FLOATS) * i; }
    const float* pixel(int i) const noexcept { return data + std::ptrdiff_t(FLOATS) * i; }

private:
    void* raw_;
};

// One step of a transformation. apply() changes only the buffer it is given,
// so one element may serve several threads at once; everything that changes
// the element (invert, merges) happens while the pipeline is built.
class _transformation_op_itf {
public:
    virtual ~_transformation_op_itf();
    virtual _pixel_buffer& apply(_pixel_buffer& buffer) const = 0;
    // The element changes nothing and may be dropped.
    virtual bool is_identity() const = 0;
    virtual std::string name() const = 0;
};

class _transformation_invertible_op_itf : public _transformation_op_itf {
public:
    // Turns the element into its inverse, in place.
    virtual void invert() = 0;
};

class _elem_scale3_itf : public _transformation_op_itf {
public:
    virtual float factor(int channel) const = 0;
};

class _elem_matrix3_itf : public _transformation_invertible_op_itf {
public:
    // This matrix becomes this x other.
    virtual void multiply(const _elem_matrix3_itf& other) = 0;
    // M x in, for one triple.
    virtual void apply_to(const float in[3], float out[3]) const = 0;
    // The nine coefficients row by row.
    virtual std::vector<float> coefficients() const = 0;
    // Every off-diagonal coefficient below the smallest normal float.
    virtual bool is_diagonal() const = 0;
    virtual std::vector<float> diagonal() const = 0;
};

class _elem_shift3_itf : public _transformation_op_itf {
public:
    virtual float offset(int i) const = 0;
};

// Capabilities an element offers to the simplification.
class _transformation_before_scale3_op_itf {
public:
    virtual ~_transformation_before_scale3_op_itf();
    // Absorb a following Scale3: outputs come out multiplied by s0, s1, s2.
    virtual void merge_next_scale3(float s0, float s1, float s2) = 0;
};

class _transformation_after_scale3_op_itf {
public:
    virtual ~_transformation_after_scale3_op_itf();
    // Absorb a preceding Scale3: inputs are multiplied by s0, s1, s2 first.
    virtual void merge_previous_scale3(float s0, float s1, float s2) = 0;
};

class _transformation_before_matrix3_op_itf {
public:
    virtual ~_transformation_before_matrix3_op_itf();
    // Absorb a following Matrix3 (nine coefficients row by row).
    virtual void merge_next_matrix3(const std::vector<float>& coefficients) = 0;
};

using _element_ptr = std::unique_ptr<_transformation_op_itf>;
using _element_list = std::vector<_element_ptr>;

// A Scale3 with all three factors x.
_element_ptr make_scale3(float x);
// A Scale3 with the vector's first three values (at least three: logic error
// otherwise).
_element_ptr make_scale3_from_vector(const std::vector<float>& factors);

// The colour arithmetic between two states of one colour space.
class _transformation {
public:
    // Builds the element list that carries values of `from` (in its state)
    // to the state of `to`, adds the highlight scaling of `to` and simplifies
    // the list. Equal states give an empty transformation. A source of a kind
    // the engine does not know raises _nvserror_runtime.
    _transformation(int intent, const color::_colorspace& from, const color::_colorspace& to,
                    bool use_render_rgb);
    // An empty transformation, for assembling element lists by hand.
    _transformation();
    virtual ~_transformation();

    _transformation(const _transformation&) = delete;
    _transformation& operator=(const _transformation&) = delete;

    // Runs every element over the buffer, in list order (over stretches of
    // CHUNK pixels at a time, which gives the same values).
    void apply(_pixel_buffer& buffer) const;
    static constexpr int CHUNK = 128;
    // Appends the elements, in their order; takes ownership.
    void append(_element_list elements);
    // The simplification loop: drop identities, turn diagonal matrices into
    // Scale3, fold Scale3 into the element before or after it and Matrix3 into
    // the element before it, until nothing changes.
    void optimize();

    const _element_list& elements() const noexcept { return elements_; }

private:
    _element_list elements_;
};

}  // namespace zel::cmss
