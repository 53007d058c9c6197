// Offsets, gray and Lab conversions, clamps, CMY(K) subtraction and the RGB
// highlight roll-off.
#include <zel/cmss/elements.h>

#include <zel/errors.h>

#include <algorithm>
#include <cmath>

namespace zel::cmss {

namespace {

constexpr float ELEMENTS_TINY = 1.1754944e-38f;
constexpr float L_SCALE = 100.390625f;      // L* of L_enc = 1
constexpr float AB_SCALE = 255.99609375f;   // a*, b* span of the 0..1 encoding
constexpr float AB_ENC = 256.0f / 65535.0f;
constexpr float NEUTRAL = 0.50000763f;      // encoded a* = b* = 0

// Applies `f(p)` to the first floats of every pixel.
template <typename F>
void each_pixel(_pixel_buffer& buffer, F f) {
    // Pixels sit _pixel_buffer::FLOATS floats apart, and f reaches a pixel's leading floats
    // through p.
    float* p = buffer.data;
    for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) f(p);
}

// Adds a fixed offset to the first three channels. It counts as the identity when every offset's
// magnitude is below ELEMENTS_TINY.
class _elem_shift3 final : public _elem_shift3_itf {
public:
    _elem_shift3(float a, float b, float c) : o_{a, b, c} {}
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        const float a = o_[0], b = o_[1], c = o_[2];
        each_pixel(buffer, [=](float* p) {
            p[0] += a;
            p[1] += b;
            p[2] += c;
        });
        return buffer;
    }
    bool is_identity() const override {
        return std::fabs(o_[0]) < ELEMENTS_TINY && std::fabs(o_[1]) < ELEMENTS_TINY && std::fabs(o_[2]) < ELEMENTS_TINY;
    }
    std::string name() const override { return "Shift3"; }
    float offset(int i) const override { return o_[i]; }

private:
    float o_[3];
};

// The gray value is L_enc already.
class _elem_lab2gray final : public _transformation_op_itf {
public:
    _pixel_buffer& apply(_pixel_buffer& buffer) const override { return buffer; }
    bool is_identity() const override { return true; }
    std::string name() const override { return "Lab2Gray"; }
};

class _elem_xyz2gray final : public _transformation_op_itf {
public:
    // Gray is Y relative to the white, with k = 1 / white.Y. Only p[0] is written; p[1] and p[2]
    // keep their XYZ values.
    explicit _elem_xyz2gray(const _xyz& white) : k_(1.0f / white.Y) {}
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        const float k = k_;
        each_pixel(buffer, [=](float* p) { p[0] = k * p[1]; });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "XYZ2Gray"; }

private:
    float k_;
};

class _elem_gray2lab final : public _transformation_op_itf {
public:
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        // L stays in p[0], and a and b are set to the encoded zero, which gives a neutral gray.
        each_pixel(buffer, [](float* p) { p[1] = p[2] = NEUTRAL; });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "Gray2Lab"; }
};

class _elem_gray2xyz final : public _transformation_op_itf {
public:
    explicit _elem_gray2xyz(const _xyz& white) : w_(white) {}
    // Gray times the white: gray 0.5 with white Y = 1 gives Y = 0.5, with X and Z in the white's
    // proportions.
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        const _xyz w = w_;
        each_pixel(buffer, [=](float* p) {
            const float g = p[0];
            p[0] = g * w.X;
            p[1] = g * w.Y;
            p[2] = g * w.Z;
        });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "Gray2XYZ"; }

private:
    _xyz w_;
};

inline float lab_f(float t) {
    return t > 0.008856f ? std::pow(t, 1.0f / 3.0f) : 7.787f * t + 0.13793103f;
}

class _relxyz2lab final : public _transformation_op_itf {
public:
    // XYZ relative to the white in, encoded Lab out. The white (1, 1, 1) gives f = 1 on all three,
    // so L_enc = 100 / 100.390625 ≈ 0.9961 and a, b = 128 * 256 / 65535 ≈ 0.5000076, which is
    // NEUTRAL.
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        each_pixel(buffer, [](float* p) {
            const float fx = lab_f(p[0]), fy = lab_f(p[1]), fz = lab_f(p[2]);
            p[0] = (116 * fy - 16) / L_SCALE;
            p[1] = ((fx - fy) * 500 + 128) * AB_ENC;
            p[2] = ((fy - fz) * 200 + 128) * AB_ENC;
        });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "RelXYZ2Lab"; }
};

// Inverse of lab_f: the cube above 0.20689656, else the linear piece solved back for t.
inline float lab_g(float t) {
    constexpr float d = 6.0f / 29.0f;
    return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 3 * d * d;
}

class _lab2relxyz final : public _transformation_op_itf {
public:
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        each_pixel(buffer, [](float* p) {
            // An L at or below ELEMENTS_TINY, or a NaN L, gives black straight away rather than
            // going through the formulas.
            if (!(p[0] > ELEMENTS_TINY)) {
                p[0] = p[1] = p[2] = 0;
                return;
            }
            // Undoes the encoding. L_enc 0.9961 with neutral a and b gives fx = fy = fz = 1, so
            // XYZ comes out as (1, 1, 1).
            const float fy = (p[0] * L_SCALE + 16) / 116;
            const float fx = (p[1] * AB_SCALE - 128) / 500 + fy;
            const float fz = fy - (p[2] * AB_SCALE - 128) / 200;
            p[0] = lab_g(fx);
            p[1] = lab_g(fy);
            p[2] = lab_g(fz);
        });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "Lab2RelXYZ"; }
};

// Kept for its place in the chain; the simplification removes it.
class _clampxyz final : public _transformation_op_itf {
public:
    explicit _clampxyz(const _xyz& white) : white_(white) {}
    _pixel_buffer& apply(_pixel_buffer& buffer) const override { return buffer; }
    bool is_identity() const override { return true; }
    std::string name() const override { return "ClampXYZ"; }

private:
    _xyz white_;
};

// L* limited to 0..100 (L_enc 0..100 / 100.390625); a black (or NaN) L
// zeroes the whole colour.
class _clamplab final : public _transformation_op_itf {
public:
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        // low is the smallest L_enc that keeps its colour. Anything below it, NaN included through
        // the negated test, zeroes all three channels.
        constexpr float low = 7.629511e-6f;
        constexpr float high = 100.0f / L_SCALE;
        each_pixel(buffer, [](float* p) {
            if (!(p[0] >= low)) {
                p[0] = p[1] = p[2] = 0;
            } else if (p[0] > high) {
                // Only L is capped; a and b pass through unchanged.
                p[0] = high;
            }
        });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "ClampLab"; }
};

class _subtractive final : public _transformation_op_itf {
public:
    // At most 16 channels are handled. Each value v becomes 1 - v, so 0.2 becomes 0.8, and
    // applying the element twice gives the input back.
    explicit _subtractive(unsigned n) : n_(std::min(n, 16u)) {}
    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        const unsigned n = n_;
        each_pixel(buffer, [=](float* p) {
            for (unsigned k = 0; k < n; ++k) p[k] = 1 - p[k];
        });
        return buffer;
    }
    bool is_identity() const override { return false; }
    std::string name() const override { return "CMY(K) Subtraction"; }

private:
    unsigned n_;
};

}  // namespace

namespace render_rgb {
// Pixels whose largest channel m is at most 1, or NaN, pass unchanged. Otherwise each channel
// becomes 1 + (v - m) / m^1.5, so the largest lands on 1; for example, (4, 2, 1) gives k = 1/8 and
// (1, 0.75, 0.625).
_pixel_buffer& _elem_render_rgb::apply(_pixel_buffer& buffer) const {
    each_pixel(buffer, [](float* p) {
        const float m = std::max(p[0], std::max(p[1], p[2]));
        if (!(m > 1)) return;
        const float k = 1.0f / (std::sqrt(m) * m);
        p[0] = 1 + (p[0] - m) * k;
        p[1] = 1 + (p[1] - m) * k;
        p[2] = 1 + (p[2] - m) * k;
    });
    return buffer;
}
}  // namespace render_rgb

_element_ptr make_shift3(const std::vector<float>& offsets) {
    // Only the first three offsets are used; fewer than three fail the assertion.
    ZEL_ASSERT(offsets.size() >= 3);
    return std::make_unique<_elem_shift3>(offsets[0], offsets[1], offsets[2]);
}
_element_ptr make_lab2gray() { return std::make_unique<_elem_lab2gray>(); }
_element_ptr make_xyz2gray(const _xyz& white) { return std::make_unique<_elem_xyz2gray>(white); }
_element_ptr make_gray2lab() { return std::make_unique<_elem_gray2lab>(); }
_element_ptr make_gray2xyz(const _xyz& white) { return std::make_unique<_elem_gray2xyz>(white); }
_element_ptr make_relxyz2lab() { return std::make_unique<_relxyz2lab>(); }
_element_ptr make_lab2relxyz() { return std::make_unique<_lab2relxyz>(); }
_element_ptr make_clampxyz(const _xyz& white) { return std::make_unique<_clampxyz>(white); }
_element_ptr make_clamplab() { return std::make_unique<_clamplab>(); }
_element_ptr make_subtractive(unsigned n) { return std::make_unique<_subtractive>(n); }
_element_ptr make_render_rgb() { return std::make_unique<render_rgb::_elem_render_rgb>(); }

}  // namespace zel::cmss
