// The pixel buffer, the Scale3 element and the transformation with its
// simplification loop.
#include <zel/cmss/transformation.h>

#include <zel/cmss/elements.h>
#include <zel/cmss/icc_transform.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zel::cmss {

// Calloc zeroes the memory, and the 15 extra bytes let data be rounded up to a 16-byte boundary,
// as the aligned loads of the curve path need. For example, an address ending in 0x08 becomes one
// ending in 0x10. raw_ keeps the pointer to free.
_pixel_buffer::_pixel_buffer(int n) : count(n), data(nullptr), raw_(nullptr) {
    ZEL_ASSERT(n >= 0);
    const std::size_t bytes = std::size_t(n) * FLOATS * sizeof(float) + 15;
    raw_ = std::calloc(1, bytes);
    if (!raw_) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(raw_);
    data = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t(15));
}

// The view does not own its floats, and its null raw_ makes the destructor's free do nothing.
_pixel_buffer::_pixel_buffer(float* view, int n) noexcept : count(n), data(view), raw_(nullptr) {}

_pixel_buffer::~_pixel_buffer() { std::free(raw_); }

_transformation_op_itf::~_transformation_op_itf() = default;
_transformation_before_scale3_op_itf::~_transformation_before_scale3_op_itf() = default;
_transformation_after_scale3_op_itf::~_transformation_after_scale3_op_itf() = default;
_transformation_before_matrix3_op_itf::~_transformation_before_matrix3_op_itf() = default;

namespace {

// The tolerance is the smallest normal float, so near 1 only a factor of exactly 1 passes
// is_identity.
constexpr float TRANSFORMATION_TINY = 1.1754944e-38f;

// The element multiplies the first three channels of each pixel. As a before-Scale3 op, it absorbs
// a following Scale3 into its own factors.
class _elem_scale3 final : public _elem_scale3_itf, public _transformation_before_scale3_op_itf {
public:
    _elem_scale3(float a, float b, float c) : f_{a, b, c} {}

    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        const float a = f_[0], b = f_[1], c = f_[2];
        float* p = buffer.data;
        for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) {
            p[0] *= a;
            p[1] *= b;
            p[2] *= c;
        }
        return buffer;
    }
    bool is_identity() const override {
        return std::fabs(f_[0] - 1) < TRANSFORMATION_TINY && std::fabs(f_[1] - 1) < TRANSFORMATION_TINY &&
               std::fabs(f_[2] - 1) < TRANSFORMATION_TINY;
    }
    std::string name() const override { return "Scale3"; }
    float factor(int channel) const override { return f_[channel]; }
    void merge_next_scale3(float a, float b, float c) override {
        f_[0] *= a;
        f_[1] *= b;
        f_[2] *= c;
    }

private:
    float f_[3];
};

}  // namespace

_element_ptr make_scale3(float x) { return std::make_unique<_elem_scale3>(x, x, x); }

_element_ptr make_scale3_from_vector(const std::vector<float>& factors) {
    ZEL_ASSERT(factors.size() >= 3);
    return std::make_unique<_elem_scale3>(factors[0], factors[1], factors[2]);
}

_transformation::_transformation() = default;

// Equal source and target states leave the list empty. Otherwise the chain is chosen by the source
// colorspace's dynamic type, and an unknown type raises an error.
_transformation::_transformation(int intent, const color::_colorspace& from,
                                 const color::_colorspace& to, bool use_render_rgb) {
    const int target = to.get_state();
    if (from.get_state() == target) return;

    if (const auto* xyz = dynamic_cast<const color::_colorspace_XYZ*>(&from))
        append(chain_xyz(*xyz, target, use_render_rgb));
    else if (const auto* rgb = dynamic_cast<const color::_colorspace_RGB*>(&from))
        append(chain_rgb(*rgb, target, use_render_rgb));
    else if (const auto* srgb = dynamic_cast<const color::_colorspace_sRGB*>(&from))
        append(chain_srgb(*srgb, target, use_render_rgb));
    else if (const auto* icc = dynamic_cast<const color::_colorspace_ICC*>(&from))
        append(chain_icc(intent, *icc, target, use_render_rgb));
    else
        raise_runtime_error_str(
            ZEL_HERE, utils::translate("zel_cmss", "Attemp to create CMS transform from unknown colorspace"));

    const float h = to.get_highlight();
    // A highlight h adds a scale of 2^h at the front when the source is STATE_DEF, and a scale of
    // 2^-h at the end when the target is STATE_DEF. With h = 1, that is 2 before and 0.5 after.
    // The list is then simplified.
    if (h != 0 || std::isnan(h)) {
        if (from.get_state() == color::_colorspace::STATE_DEF)
            elements_.insert(elements_.begin(), make_scale3(static_cast<float>(std::pow(2.0, double(h)))));
        if (target == color::_colorspace::STATE_DEF)
            elements_.push_back(make_scale3(static_cast<float>(std::pow(2.0, -double(h)))));
    }
    optimize();
}

_transformation::~_transformation() = default;

void _transformation::apply(_pixel_buffer& buffer) const {
    // Every element works pixel by pixel, so a long buffer can run through
    // the whole list in short stretches that stay in the first-level cache
    // between elements; the results are the same as element by element over
    // the whole buffer.
    if (buffer.count <= CHUNK || elements_.size() < 2) {
        for (const auto& e : elements_) e->apply(buffer);
        return;
    }
    for (int begin = 0; begin < buffer.count; begin += CHUNK) {
        // The part is a non-owning view into the buffer, and the last stretch takes whatever
        // pixels remain.
        _pixel_buffer part(buffer.pixel(begin), std::min(CHUNK, buffer.count - begin));
        for (const auto& e : elements_) e->apply(part);
    }
}

void _transformation::append(_element_list elements) {
    for (auto& e : elements) elements_.push_back(std::move(e));
}

namespace {

// Each rule makes at most one change and reports it, so optimize restarts from the first rule
// after every change.
bool drop_identity(_element_list& list) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->is_identity()) {
            list.erase(it);
            return true;
        }
    return false;
}

// A diagonal matrix is replaced by a Scale3 of its diagonal, which the later rules can then fold
// into a neighbour.
bool diagonal_to_scale(_element_list& list) {
    for (auto& e : list)
        if (const auto* m = dynamic_cast<const _elem_matrix3_itf*>(e.get()); m && m->is_diagonal()) {
            e = make_scale3_from_vector(m->diagonal());
            return true;
        }
    return false;
}

// The scale is multiplied into the element before it and then erased, so the list shrinks by one.
bool scale_into_previous(_element_list& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        auto* x = dynamic_cast<_transformation_before_scale3_op_itf*>(list[i].get());
        const auto* s = dynamic_cast<const _elem_scale3_itf*>(list[i + 1].get());
        if (x && s) {
            x->merge_next_scale3(s->factor(0), s->factor(1), s->factor(2));
            list.erase(list.begin() + std::ptrdiff_t(i) + 1);
            return true;
        }
    }
    return false;
}

// The rule is tried after scale_into_previous, so in X, S, Y with both folds possible the scale
// goes into X.
bool scale_into_next(_element_list& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const auto* s = dynamic_cast<const _elem_scale3_itf*>(list[i].get());
        auto* y = dynamic_cast<_transformation_after_scale3_op_itf*>(list[i + 1].get());
        if (s && y) {
            y->merge_previous_scale3(s->factor(0), s->factor(1), s->factor(2));
            list.erase(list.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

// The matrix's coefficients are handed to the element before it, such as a lookup table folding
// them into its nodes, and the matrix is then erased.
bool matrix_into_previous(_element_list& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        auto* x = dynamic_cast<_transformation_before_matrix3_op_itf*>(list[i].get());
        const auto* m = dynamic_cast<const _elem_matrix3_itf*>(list[i + 1].get());
        if (x && m) {
            x->merge_next_matrix3(m->coefficients());
            list.erase(list.begin() + std::ptrdiff_t(i) + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

// Every rule either removes an element or turns a diagonal matrix into a Scale3, which no rule
// turns back. The loop therefore ends when no rule applies.
void _transformation::optimize() {
    while (drop_identity(elements_) || diagonal_to_scale(elements_) || scale_into_previous(elements_) ||
           scale_into_next(elements_) || matrix_into_previous(elements_)) {
    }
}

}  // namespace zel::cmss
