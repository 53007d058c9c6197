/*
 * Stores a dense float matrix as a std::vector of row _vectors with bounds-asserted access, plus
 * free functions for difference, product, transpose and inverse. Every constructor goes through
 * resize, whose fresh rows are zero-filled, so a new matrix starts as all zeros. The binary
 * operators take the result shape from the left operand and only assert that the right one is
 * large enough.
 */
#include <zel/errors.h>
#include <zel/utils/matrix.h>

#include <cmath>
#include <utility>

namespace zel::utils {

_matrix::_matrix() : _matrix(3, 3) {}

_matrix::_matrix(unsigned rows, unsigned cols) : rows_(0), cols_(0) { resize(rows, cols); }

_matrix::_matrix(float d0, float d1, float d2) : _matrix(3, 3) {
    (*this)(0, 0) = d0;
    (*this)(1, 1) = d1;
    (*this)(2, 2) = d2;
}

_matrix::_matrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                 float m21, float m22)
    : _matrix(3, 3) {
    // Arguments go row by row: values[i * 3 + j] lands at (i, j), so m12, at index 5, goes to row
    // 1, column 2.
    const float values[9] = {m00, m01, m02, m10, m11, m12, m20, m21, m22};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) (*this)(i, j) = values[i * 3 + j];
}

_matrix::_matrix(const _matrix& other) = default;
_matrix& _matrix::operator=(const _matrix& other) = default;
_matrix::~_matrix() = default;

void _matrix::resize(unsigned rows, unsigned cols) {
    // The rows are built in a local and moved in, so a failed allocation leaves the old rows and
    // dimensions intact; old contents are dropped even when the size is unchanged.
    std::vector<_vector> storage(rows);
    for (_vector& r : storage) r.resize(cols);
    storage_ = std::move(storage);
    rows_ = rows;
    cols_ = cols;
}

float& _matrix::operator()(unsigned row, unsigned col) {
    ZEL_ASSERT(row < rows_ && col < cols_);
    return storage_[row][col];
}

float _matrix::operator()(unsigned row, unsigned col) const {
    ZEL_ASSERT(row < rows_ && col < cols_);
    return storage_[row][col];
}

const _vector& _matrix::operator[](unsigned row) const {
    ZEL_ASSERT(row < rows_);
    return storage_[row];
}

_vector _matrix::row(unsigned i) const { return (*this)[i]; }

void _matrix::multiply(const _vector& in, _vector& out) const {
    ZEL_ASSERT(in.size() >= cols_ && out.size() >= rows_);
    for (unsigned i = 0; i < rows_; ++i) {
        const float* r = storage_[i].data();
        float sum = 0.0f;
        for (unsigned j = 0; j < cols_; ++j) sum += r[j] * in[j];
        out[i] = sum;
    }
}

_matrix diagonal_matrix(unsigned n, float value) {
    _matrix m(n, n);
    for (unsigned i = 0; i < n; ++i) m(i, i) = value;
    return m;
}

_matrix operator-(const _matrix& a, const _matrix& b) {
    // With a 2x2 and b 3x3, the result is 2x2 and b's last row and column are ignored.
    ZEL_ASSERT(b.rows() >= a.rows() && b.cols() >= a.cols());
    _matrix result(a.rows(), a.cols());
    for (unsigned i = 0; i < a.rows(); ++i)
        for (unsigned j = 0; j < a.cols(); ++j) result(i, j) = a(i, j) - b(i, j);
    return result;
}

_matrix operator*(const _matrix& a, const _matrix& b) {
    ZEL_ASSERT(b.rows() >= a.cols());
    _matrix result(a.rows(), b.cols());
    for (unsigned i = 0; i < a.rows(); ++i)
        for (unsigned k = 0; k < b.cols(); ++k) {
            float sum = 0.0f;
            for (unsigned j = 0; j < a.cols(); ++j) sum += a(i, j) * b(j, k);
            result(i, k) = sum;
        }
    return result;
}

_matrix transpose(const _matrix& a) {
    _matrix result(a.cols(), a.rows());
    for (unsigned i = 0; i < a.rows(); ++i)
        for (unsigned j = 0; j < a.cols(); ++j) result(j, i) = a(i, j);
    return result;
}

namespace {

// Gauss-Jordan elimination with partial pivoting, in single precision. A
// singular matrix is not detected: its zero pivot gives infinite or NaN values.
_matrix square_inverse(const _matrix& a) {
    // w starts as the input and r as the identity; each row operation is applied to both, so r
    // becomes the inverse as w becomes the identity. Only a.rows() is read, so a must be square.
    const unsigned n = a.rows();
    std::vector<std::vector<float>> w(n, std::vector<float>(n));
    std::vector<std::vector<float>> r(n, std::vector<float>(n, 0.0f));
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = 0; j < n; ++j) w[i][j] = a(i, j);
        r[i][i] = 1.0f;
    }

    for (unsigned k = 0; k < n; ++k) {
        unsigned pivot = k;
        for (unsigned i = k + 1; i < n; ++i)
            if (std::fabs(w[i][k]) > std::fabs(w[pivot][k])) pivot = i;
        if (pivot != k) {
            std::swap(w[pivot], w[k]);
            std::swap(r[pivot], r[k]);
        }
        const float scale = 1.0f / w[k][k];
        for (unsigned j = 0; j < n; ++j) {
            w[k][j] *= scale;
            r[k][j] *= scale;
        }
        for (unsigned i = k + 1; i < n; ++i) {
            const float f = w[i][k];
            for (unsigned j = 0; j < n; ++j) {
                w[i][j] -= f * w[k][j];
                r[i][j] -= f * r[k][j];
            }
        }
    }

    // Back substitution: i runs from n-1 down to 1 and j from i-1 down to 0 without unsigned wrap.
    // Row i of w is already a unit row here, so subtracting it would only zero w[j][i], which is
    // never read again; hence only r is updated.
    for (unsigned i = n; i-- > 1;)
        for (unsigned j = i; j-- > 0;) {
            const float f = w[j][i];
            for (unsigned c = 0; c < n; ++c) r[j][c] -= f * r[i][c];
        }

    _matrix result(n, n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) result(i, j) = r[i][j];
    return result;
}

}  // namespace

_matrix inverse(const _matrix& a) {
    // For a 2x3 input, a * t is 2x2 and t * inverse(a * t) is 3x2, so a times it gives the 2x2
    // identity when a * t is invertible; a taller input gets the left inverse (t * a)^-1 * t
    // instead.
    if (a.rows() == a.cols()) return square_inverse(a);
    const _matrix t = transpose(a);
    if (a.rows() < a.cols()) return t * square_inverse(a * t);
    return square_inverse(t * a) * t;
}

}  // namespace zel::utils

