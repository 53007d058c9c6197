// Small dense float matrices: 3 x 3 colour matrices, ICC matrix elements,
// white-balance adaptation. Single-precision arithmetic throughout.
#pragma once

#include <vector>

#include <zel/utils/vector.h>

namespace zel::utils {

class _matrix {
public:
    // 3 x 3 zeros.
    _matrix();
    // rows x cols zeros.
    _matrix(unsigned rows, unsigned cols);
    // 3 x 3 diagonal.
    _matrix(float d0, float d1, float d2);
    // 3 x 3, row by row.
    _matrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
            float m22);
    _matrix(const _matrix& other);
    _matrix& operator=(const _matrix& other);
    ~_matrix();

    unsigned rows() const { return rows_; }
    unsigned cols() const { return cols_; }

    // New shape, all elements zero.
    void resize(unsigned rows, unsigned cols);

    // Element access; indices out of range raise _nvserror_logic.
    float& operator()(unsigned row, unsigned col);
    float operator()(unsigned row, unsigned col) const;
    // The row vector itself (read only, so every row keeps cols() values).
    const _vector& operator[](unsigned row) const;

    // A copy of one row.
    _vector row(unsigned i) const;

    // out[i] = sum over j of (*this)(i, j) * in[j]; `out` must already hold
    // rows() values and `in` at least cols() values.
    void multiply(const _vector& in, _vector& out) const;

private:
    std::vector<_vector> storage_;
    unsigned rows_;
    unsigned cols_;
};

// n x n with `value` on the diagonal.
_matrix diagonal_matrix(unsigned n, float value);
// Element-wise a - b over a's shape (b at least as large).
_matrix operator-(const _matrix& a, const _matrix& b);
// The matrix product (b needs at least a.cols() rows).
_matrix operator*(const _matrix& a, const _matrix& b);
_matrix transpose(const _matrix& a);
// Square: Gauss-Jordan with partial pivoting (a singular matrix gives
// infinite or NaN values, not an error). Non-square: the pseudo-inverse,
// transpose(a) * inverse(a * transpose(a)) for rows < cols and
// inverse(transpose(a) * a) * transpose(a) for rows > cols.
_matrix inverse(const _matrix& a);

}  // namespace zel::utils
