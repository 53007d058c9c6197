/*
 * Tests the float matrix and vector utilities: inversion and pseudo-inversion against precomputed
 * values read from a data file, exact behaviour on identity, permutation and singular input,
 * constructors, arithmetic, resizing and bounds checks. load_cases parses each case as a matrix
 * followed by its expected inverse, and the first test checks both the values and that the product
 * with the original gives an identity. The vector tests pin the capacity rules of resize:
 * shrinking keeps the storage and old values, growing copies from a strided source, and resizing
 * to zero frees everything.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/utils/matrix.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using zel::utils::_matrix;
using zel::utils::_vector;

namespace {

// One fixture case: a label, the input matrix and the expected inverse or pseudo-inverse.
struct inverse_case {
    std::string name;
    _matrix matrix;
    _matrix expected;
};

// Reads rows times cols numbers in row-major order as doubles and stores them narrowed to float.
_matrix read_matrix(std::istream& in, unsigned rows, unsigned cols) {
    _matrix m(rows, cols);
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < cols; ++j) {
            double v = 0;
            in >> v;
            m(i, j) = static_cast<float>(v);
        }
    return m;
}

// Cases written by tests/data/matrix/make_inverse_fixtures.py (numpy).
std::vector<inverse_case> load_cases() {
    // Each case is a header word, a name and the size, then the values, followed by another word,
    // the result size and its values; the loop ends at the first header that fails to read.
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/matrix/inverse_cases.txt");
    std::vector<inverse_case> cases;
    std::string word, name;
    unsigned rows = 0, cols = 0;
    while (in >> word >> name >> rows >> cols) {
        inverse_case c{name, read_matrix(in, rows, cols), _matrix()};
        unsigned rrows = 0, rcols = 0;
        in >> word >> rrows >> rcols;
        c.expected = read_matrix(in, rrows, rcols);
        cases.push_back(c);
    }
    return cases;
}

// Largest absolute element, used to scale the tolerance to the magnitude of the expected values.
float max_abs(const _matrix& m) {
    float v = 0;
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j) v = std::max(v, std::fabs(m(i, j)));
    return v;
}

void expect_near(const _matrix& actual, const _matrix& expected, float tolerance, const std::string& what) {
    ASSERT_EQ(actual.rows(), expected.rows()) << what;
    ASSERT_EQ(actual.cols(), expected.cols()) << what;
    for (unsigned i = 0; i < expected.rows(); ++i)
        for (unsigned j = 0; j < expected.cols(); ++j)
            EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << what << " (" << i << ", " << j << ")";
}

}  // namespace

TEST(Matrix, InverseAndPseudoInverseAgreeWithNumpy) {
    const std::vector<inverse_case> cases = load_cases();
    // A fixed count makes a missing or truncated data file fail instead of passing with no cases.
    ASSERT_EQ(cases.size(), 8u);
    for (const inverse_case& c : cases) {
        const _matrix inv = zel::utils::inverse(c.matrix);
        // The tolerance is relative above 1: for expected values up to 50 it is 2e-5 times 50, or
        // 1e-3, and 2e-5 for values up to 1.
        expect_near(inv, c.expected, 2e-5f * std::max(1.0f, max_abs(c.expected)), c.name);
        // The (pseudo-)inverse undoes the matrix on its shorter side.
        const unsigned n = std::min(c.matrix.rows(), c.matrix.cols());
        // A wide matrix times its pseudo-inverse gives a rows-by-rows identity, while a tall one
        // needs the pseudo-inverse first to give cols-by-cols; n is the size of that identity
        // either way.
        const _matrix id = c.matrix.rows() <= c.matrix.cols() ? c.matrix * inv : inv * c.matrix;
        expect_near(id, zel::utils::diagonal_matrix(n, 1.0f), 1e-4f, c.name + " identity");
    }
}

TEST(Matrix, ZeroFirstPivotIsSwappedAndIdentityIsKept) {
    // The identity has zeros off the diagonal, so any pivot search must leave it exact.
    const _matrix identity = zel::utils::diagonal_matrix(3, 1.0f);
    const _matrix inv_identity = zel::utils::inverse(identity);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(inv_identity(i, j), i == j ? 1.0f : 0.0f);

    // A pure permutation inverts exactly.
    const _matrix perm(0, 1, 0, 0, 0, 1, 1, 0, 0);
    const _matrix inv = zel::utils::inverse(perm);
    const _matrix expected = zel::utils::transpose(perm);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(inv(i, j), expected(i, j));
}

TEST(Matrix, SingularMatrixGivesNonFiniteValuesNotAnError) {
    // The second row is twice the first and the third is zero.
    const _matrix singular(1, 2, 3, 2, 4, 6, 0, 0, 0);
    // Inverting it does not throw; the result must contain at least one non-finite value.
    const _matrix inv = zel::utils::inverse(singular);
    bool non_finite = false;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) non_finite = non_finite || !std::isfinite(inv(i, j));
    EXPECT_TRUE(non_finite);
}

TEST(Matrix, ConstructorsAndElementwiseOperations) {
    // The default matrix is 3 by 3 and all zeros.
    const _matrix zeros;
    EXPECT_EQ(zeros.rows(), 3u);
    EXPECT_EQ(zeros.cols(), 3u);
    EXPECT_EQ(zeros(2, 2), 0.0f);

    // Three numbers give a diagonal matrix.
    const _matrix diag(2, 3, 4);
    EXPECT_EQ(diag(1, 1), 3.0f);
    EXPECT_EQ(diag(0, 1), 0.0f);

    // Nine numbers fill the matrix row by row.
    const _matrix a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_EQ(a(1, 2), 6.0f);
    const _vector r = a.row(2);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2], 10.0f);

    // Element by element: 1 minus the diagonal 2 gives -1, and off the diagonal a keeps its value.
    const _matrix d = a - diag;
    EXPECT_EQ(d(0, 0), -1.0f);
    EXPECT_EQ(d(0, 1), 2.0f);

    const _matrix p = a * diag;  // scales the columns
    // Row 2 of a is 7, 8, 10; scaled by 2 and 4 the outer columns give 14 and 40.
    EXPECT_EQ(p(2, 0), 14.0f);
    EXPECT_EQ(p(2, 2), 40.0f);

    _matrix wide(2, 3);
    wide(0, 2) = 5;
    wide(1, 0) = 7;
    const _matrix t = zel::utils::transpose(wide);
    EXPECT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.cols(), 2u);
    EXPECT_EQ(t(2, 0), 5.0f);
    EXPECT_EQ(t(0, 1), 7.0f);
    const _matrix prod = wide * t;  // (2 x 3) x (3 x 2)
    EXPECT_EQ(prod.rows(), 2u);
    // Row 0 holds only 5 and row 1 only 7, so the diagonal is 25 and 49.
    EXPECT_EQ(prod(0, 0), 25.0f);
    EXPECT_EQ(prod(1, 1), 49.0f);

    _vector in(3), out(3);
    in[0] = 1;
    in[1] = -1;
    in[2] = 2;
    // Row by row: 1 - 2 + 6 = 5, 4 - 5 + 12 = 11, 7 - 8 + 20 = 19.
    a.multiply(in, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 11.0f);
    EXPECT_EQ(out[2], 19.0f);

    _matrix copy = a;
    copy(0, 0) = 100;
    // The copy has its own storage.
    EXPECT_EQ(a(0, 0), 1.0f);
    copy.resize(2, 4);
    EXPECT_EQ(copy.rows(), 2u);
    EXPECT_EQ(copy.cols(), 4u);
    EXPECT_EQ(copy(1, 3), 0.0f);
    // Resizing a matrix clears every element, including the ones that were in range before.
    EXPECT_EQ(copy(0, 0), 0.0f);

    // Any row or column index at or beyond the size throws a logic error.
    EXPECT_THROW(a(3, 0), zel::_nvserror_logic);
    EXPECT_THROW(a(0, 3), zel::_nvserror_logic);
}

TEST(Vector, NormDifferenceScaling) {
    const float values[] = {3, 4};
    _vector v;
    v.resize(2, values);
    EXPECT_EQ(v.norm(), 5.0f);
    EXPECT_EQ(zel::utils::norm(v), 5.0f);

    _vector w(2);
    w[0] = 1;
    w[1] = 1;
    const _vector diff = v - w;
    EXPECT_EQ(diff[0], 2.0f);
    EXPECT_EQ(diff[1], 3.0f);
    const _vector scaled = v * 0.5f;
    EXPECT_EQ(scaled[1], 2.0f);
    // An empty vector has norm zero.
    EXPECT_EQ(_vector().norm(), 0.0f);
}

TEST(Vector, ResizeKeepsCapacityAndValues) {
    const float table[] = {1, 10, 2, 20, 3, 30, 4, 40};
    _vector v;
    v.resize(4, table, 2);  // every second value: a column of an interleaved table
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3], 4.0f);

    // Shrinking keeps the storage and the first values.
    v.resize(2);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(v[1], 2.0f);
    v.resize(4);  // within the capacity: old values come back unchanged
    EXPECT_EQ(v[3], 4.0f);

    v.resize(6, table + 1, 2);  // grows: keeps four, fills two from the source
    EXPECT_EQ(v.capacity(), 6u);
    // The four kept values are unchanged, and the two new ones start at table + 1 with stride 2,
    // giving 10 and 20.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[4], 10.0f);
    EXPECT_EQ(v[5], 20.0f);

    _vector grown(2);
    grown.resize(3);
    // Growth beyond the capacity without a source fills with zero.
    EXPECT_EQ(grown[2], 0.0f);

    // Resizing to zero frees the storage entirely.
    v.resize(0);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.data(), nullptr);

    _vector preset;
    // Reserved capacity survives a later resize that fits.
    preset.reserve(8);
    preset.resize(3);
    EXPECT_EQ(preset.size(), 3u);
    EXPECT_EQ(preset.capacity(), 8u);
    EXPECT_NE(preset.data(), nullptr);

    _vector a(3), b(5);
    b[4] = 9;
    // Assignment takes the source's size and copies its values, as the following check shows by
    // changing a and reading b.
    a = b;
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a[4], 9.0f);
    a[4] = 1;
    EXPECT_EQ(b[4], 9.0f);
    // Reading one past the size throws.
    EXPECT_THROW(a[5], zel::_nvserror_logic);
}
