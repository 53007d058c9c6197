// The 3x3 matrix element and the Bradford chromatic adaptation.
#include <zel/cmss/elements.h>

#include <zel/errors.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/matrix.h>

#include <cmath>

#include <emmintrin.h>

namespace zel::cmss {

namespace {

constexpr float MATRIX3_TINY = 1.1754944e-38f;

// Row-major 3x3 applied to the first three channels of each pixel. The extra bases let
// neighbouring Scale3 and Matrix3 steps be folded in through the merge_ methods.
class _elem_matrix3 final : public _elem_matrix3_itf,
                            public _transformation_before_scale3_op_itf,
                            public _transformation_after_scale3_op_itf,
                            public _transformation_before_matrix3_op_itf {
public:
    explicit _elem_matrix3(const float m[9]) {
        for (int i = 0; i < 9; ++i) m_[i] = m[i];
    }

    _pixel_buffer& apply(_pixel_buffer& buffer) const override {
        // Both paths compute the same products; the SSE path also rewrites each pixel's fourth
        // float with its own value.
        if (utils::has_sse())
            apply_sse(buffer);
        else
            apply_scalar(buffer);
        return buffer;
    }

    // Entries 0, 4 and 8 (i % 4 == 0) are the diagonal, and each entry must lie within
    // MATRIX3_TINY of the identity's. A NaN fails the negated test.
    bool is_identity() const override {
        for (int i = 0; i < 9; ++i)
            if (!(std::fabs(m_[i] - (i % 4 == 0 ? 1.0f : 0.0f)) < MATRIX3_TINY)) return false;
        return true;
    }
    std::string name() const override { return "Matrix3"; }

    void invert() override {
        const utils::_matrix inv = utils::inverse(as_matrix());
        for (int i = 0; i < 9; ++i) m_[i] = inv(i / 3, i % 3);
    }

    // M becomes M x other, so other's transform runs first and this matrix runs after it.
    void multiply(const _elem_matrix3_itf& other) override { left_multiply_by(coefficients(), other.coefficients()); }

    // Runs one pixel through apply, so the result matches what whole buffers get on the same path.
    void apply_to(const float in[3], float out[3]) const override {
        _pixel_buffer one(1);
        for (int i = 0; i < 3; ++i) one.data[i] = in[i];
        apply(one);
        for (int i = 0; i < 3; ++i) out[i] = one.data[i];
    }

    std::vector<float> coefficients() const override { return std::vector<float>(m_, m_ + 9); }
    // Indices 1, 2, 3, 5, 6 and 7 are the off-diagonal entries of a row-major 3x3.
    bool is_diagonal() const override {
        for (int i : {1, 2, 3, 5, 6, 7})
            if (!(std::fabs(m_[i]) < MATRIX3_TINY)) return false;
        return true;
    }
    std::vector<float> diagonal() const override { return {m_[0], m_[4], m_[8]}; }

    // A following Scale3: row i times f_i.
    void merge_next_scale3(float a, float b, float c) override {
        // f = (2, 1, 1) doubles only row 0, so only the first output channel doubles, as a
        // following scale would.
        const float f[3] = {a, b, c};
        for (int i = 0; i < 9; ++i) m_[i] *= f[i / 3];
    }
    // A preceding Scale3: column j times f_j.
    void merge_previous_scale3(float a, float b, float c) override {
        // This equals M x diag(f): input channel j is scaled before the matrix.
        const float f[3] = {a, b, c};
        for (int i = 0; i < 9; ++i) m_[i] *= f[i % 3];
    }
    // A following matrix B: M becomes B x M.
    void merge_next_matrix3(const std::vector<float>& b) override { left_multiply_by(b, coefficients()); }

private:
    utils::_matrix as_matrix() const {
        return utils::_matrix(m_[0], m_[1], m_[2], m_[3], m_[4], m_[5], m_[6], m_[7], m_[8]);
    }
    // M becomes a x b.
    void left_multiply_by(const std::vector<float>& a, const std::vector<float>& b) {
        const utils::_matrix A(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        const utils::_matrix B(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
        const utils::_matrix P = A * B;
        for (int i = 0; i < 9; ++i) m_[i] = P(i / 3, i % 3);
    }

    void apply_scalar(_pixel_buffer& buffer) const {
        float* p = buffer.data;
        for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) {
            const float x = p[0], y = p[1], z = p[2];
            p[0] = m_[0] * x + m_[1] * y + m_[2] * z;
            p[1] = m_[3] * x + m_[4] * y + m_[5] * z;
            p[2] = m_[6] * x + m_[7] * y + m_[8] * z;
        }
    }

    // Columns as four-lane vectors; the fourth value of each pixel is kept.
    void apply_sse(_pixel_buffer& buffer) const {
        // c0 to c2 are the matrix columns. Each pixel's x, y and z are broadcast, so r = c0 x + c1
        // y + c2 z fills the first three lanes.
        const __m128 c0 = _mm_setr_ps(m_[0], m_[3], m_[6], 0);
        const __m128 c1 = _mm_setr_ps(m_[1], m_[4], m_[7], 0);
        const __m128 c2 = _mm_setr_ps(m_[2], m_[5], m_[8], 0);
        // keep selects lane 3: andnot takes lanes 0 to 2 from r, and and takes lane 3 from v.
        const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
        float* p = buffer.data;
        for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) {
            // _mm_load_ps and _mm_store_ps need each pixel on a 16-byte boundary, so buffer.data
            // and the FLOATS stride must keep that alignment.
            const __m128 v = _mm_load_ps(p);
            const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
            const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
            _mm_store_ps(p, _mm_or_ps(_mm_andnot_ps(keep, r), _mm_and_ps(keep, v)));
        }
    }

    float m_[9];
};

const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

_element_ptr make_matrix3() { return std::make_unique<_elem_matrix3>(IDENTITY); }

_element_ptr make_matrix3_from_values(const std::vector<float>& values) {
    // Three values make a diagonal matrix and nine a full row-major one; any other count raises a
    // logic error.
    if (values.size() == 3) {
        const float m[9] = {values[0], 0, 0, 0, values[1], 0, 0, 0, values[2]};
        return std::make_unique<_elem_matrix3>(m);
    }
    if (values.size() == 9) return std::make_unique<_elem_matrix3>(values.data());
    raise_logic_error(ZEL_HERE, "Values supplied are not for diagonal or full matrix");
}

_element_ptr make_matrix3_from_list(const std::vector<float>& values) {
    // Unlike make_matrix3_from_values, any count other than nine gives the identity instead of
    // raising.
    if (values.size() == 9) return std::make_unique<_elem_matrix3>(values.data());
    return make_matrix3();
}

_element_ptr make_matrix3_from_columns(const _xyz& c0, const _xyz& c1, const _xyz& c2) {
    // Each colour becomes a column, so input (1, 0, 0) maps onto c0.
    const float m[9] = {c0.X, c1.X, c2.X, c0.Y, c1.Y, c2.Y, c0.Z, c1.Z, c2.Z};
    return std::make_unique<_elem_matrix3>(m);
}

// Adapts white ws onto wd. Both whites go into cone space through mb, D holds the per-cone ratios,
// and the result mb^-1 x D x mb sends ws to wd.
_element_ptr make_bradford(const _xyz& ws, const _xyz& wd) {
    const utils::_matrix mb(0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f, 0.0389f, -0.0685f,
                            1.0296f);
    utils::_vector s(3), d(3), rs(3), rd(3);
    s[0] = ws.X, s[1] = ws.Y, s[2] = ws.Z;
    d[0] = wd.X, d[1] = wd.Y, d[2] = wd.Z;
    mb.multiply(s, rs);
    mb.multiply(d, rd);
    const utils::_matrix D(rd[0] / rs[0], rd[1] / rs[1], rd[2] / rs[2]);
    // The products build inverse(mb) x D x mb in that order. Matrices act right to left, so mb
    // runs first on a colour.
    utils::_matrix r = utils::diagonal_matrix(3, 1.0f);
    r = r * utils::inverse(mb);
    r = r * D;
    r = r * mb;
    float m[9];
    for (int i = 0; i < 9; ++i) m[i] = r(i / 3, i % 3);
    return std::make_unique<_elem_matrix3>(m);
}

}  // namespace zel::cmss
