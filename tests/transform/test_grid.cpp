// The chromaticity grid: sampling count, bilinear lookup (exact for affine
// maps inside the grid, saturating outside it), and the mask rules of the
// two image mappings.
#include <gtest/gtest.h>
#include <zel/transformation/grid.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "transform/transform_support.h"

namespace {

using zel::transformation::grid::_converter_itf;
using zel::transformation::grid::_grid;
using zel::transformation::grid::_point_2d;
using zel::transformation::grid::_point_3d;
using zel::transformation::grid::apply_grid_2d;
using zel::transformation::grid::apply_grid_3d;

// (e, f) -> (a e + b f + c, d e + g f + h), counting its calls.
class affine : public _converter_itf<_point_2d> {
public:
    // The coefficients 0.5, 0.25, 0.125, 0.75 and 0.0625 are exact binary fractions, so this float
    // version stays within rounding of the double reference in exact. The counter is mutable so
    // that a const convert can bump it. It is atomic so that concurrent calls, if any, are all
    // counted.
    _point_2d convert(const _point_2d& p) const override {
        calls.fetch_add(1, std::memory_order_relaxed);
        return {0.5f * p.e - 0.25f * p.f + 0.125f, 0.75f * p.e + 0.5f * p.f - 0.0625f};
    }
    // Reference value, computed in double and rounded to float once. For example, exact(-1, -1) =
    // (-0.5 + 0.25 + 0.125, -0.75 - 0.5 - 0.0625) = (-0.125, -1.3125).
    static _point_2d exact(double e, double f) {
        return {static_cast<float>(0.5 * e - 0.25 * f + 0.125),
                static_cast<float>(0.75 * e + 0.5 * f - 0.0625)};
    }
    // Read only after the grid is built, so relaxed increments are enough to get the total.
    mutable std::atomic<long> calls{0};
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// The side is 2N + 3: 5, 17 and 203 for these N. Column i then lies at -1 + (i - 1)/N, from -1 -
// 1/N up to 1 + 1/N.
TEST_F(Grid, EvaluatesTheConverterOncePerSample) {
    for (int N : {1, 7, 100}) {
        const affine converter;
        // Building the grid samples the converter at once, so the count can be checked straight
        // after construction.
        const _grid<_point_2d> grid(N, converter);
        EXPECT_EQ(grid.side(), 2 * N + 3);
        // The converter runs exactly side² times (25, 289 and 41209), with no repeats and no lazy
        // calls during lookups.
        EXPECT_EQ(converter.calls.load(), static_cast<long>(grid.side()) * grid.side()) << N;
        // Column 1 and row 1 lie exactly on -1; the outer ring one step outside.
        const _point_2d corner = grid.sample(1, 1);
        EXPECT_FLOAT_EQ(corner.e, affine::exact(-1, -1).e);
        const _point_2d outer = grid.sample(0, 0);
        // For N = 1 the outer sample sits at (-2, -2), whose f is -1.5 - 1 - 0.0625 = -2.5625.
        EXPECT_FLOAT_EQ(outer.f, affine::exact(-1 - 1.0 / N, -1 - 1.0 / N).f);
    }
}

// The steps 0.0137 and 0.0173 do not line up with the 0.1 spacing, so most points fall between
// samples. Bilinear interpolation of an affine map is exact, which leaves only float rounding
// inside the 2e-6 tolerance.
TEST_F(Grid, LookupReproducesAnAffineMapInsideTheGrid) {
    const int N = 10;
    const affine converter;
    const _grid<_point_2d> grid(N, converter);
    // From the extrapolated strip below -1 up to just below 1 + 1/N.
    for (double e = -1.09; e < 1.099; e += 0.0137)
        for (double f = -1.09; f < 1.099; f += 0.0173) {
            // Both the lookup and the reference take the same float-rounded point, so any
            // difference comes from interpolation alone.
            const _point_2d got = grid.lookup({static_cast<float>(e), static_cast<float>(f)});
            const _point_2d want = affine::exact(static_cast<float>(e), static_cast<float>(f));
            ASSERT_NEAR(got.e, want.e, 2e-6) << e << " " << f;
            ASSERT_NEAR(got.f, want.f, 2e-6) << e << " " << f;
        }
}

// Outside the span of -1.1 to 1.1, a coordinate answers as if it were clamped to ±1, and NaN
// answers as -1. Each coordinate is handled on its own, so the other one is still interpolated.
TEST_F(Grid, LookupSaturatesOutsideTheGrid) {
    const int N = 10;
    const affine converter;
    const _grid<_point_2d> grid(N, converter);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        float e, f;
        double want_e, want_f;  // the sample the lookup must give
    } rows[] = {
        {1.1f + 1e-6f, 0.0f, 1, 0},  {5.0f, 0.5f, 1, 0.5},  {inf, -inf, 1, -1},
        {-1.1f, 0.0f, -1, 0},        {-7.0f, 0.0f, -1, 0},  {0.3f, 1e30f, 0.3, 1},
        {nan, 0.2f, -1, 0.2},        {nan, nan, -1, -1},
    };
    // For example, (5, 0.5) must give exact(1, 0.5) = (0.5, 0.9375), and (inf, -inf) must give
    // exact(1, -1).
    for (const row& r : rows) {
        const _point_2d got = grid.lookup({r.e, r.f});
        const _point_2d want = affine::exact(r.want_e, r.want_f);
        EXPECT_NEAR(got.e, want.e, 2e-6) << r.e << " " << r.f;
        EXPECT_NEAR(got.f, want.f, 2e-6) << r.e << " " << r.f;
    }
}

// Moves every chromaticity to a fixed point (0.1, -0.2).
class to_point : public _converter_itf<_point_2d> {
public:
    // The target ignores its input, so the expected result depends only on the mask weight and the
    // pixel's own chromaticity.
    _point_2d convert(const _point_2d&) const override { return {0.1f, -0.2f}; }
};

// Each pixel starts at (e, f) = (0.3, 0.2) and moves by w times the step to (0.1, -0.2), with no
// upper cap on w. For w = 0.5 this gives (0.2, 0.0). For w = 2 it gives (0.3 - 0.4, 0.2 - 0.8) =
// (-0.1, -0.6).
TEST_F(Grid, MaskWeighsTheEffect) {
    auto image = transform_test::make_image(6, 2, 0.5f);
    const float weights[6] = {0.0f, -1.0f, 1.0f, 0.5f, 2.0f, std::nanf("")};
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 2; ++row) transform_test::set_Qor(*image, col, row, 0.3, 0.3, 0.2);
    const auto before = transform_test::copy_image(*image);
    const auto mask = transform_test::make_mask(6, 2, [&](int col, int) { return weights[col]; });
    transform_test::recording_controller controller;
    // A grid of N = 10.
    apply_grid_2d(image.get(), &controller, to_point(), 10, &mask);
    struct expect {
        double e, f;
    } want[6] = {{0.3, 0.2}, {0.3, 0.2}, {0.1, -0.2}, {0.2, 0.0}, {-0.1, -0.6}, {0.3, 0.2}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 6; ++col) {
            SCOPED_TRACE(col);
            EXPECT_NEAR(image->get_channel_e()[row][col], want[col].e, 1e-6);
            EXPECT_NEAR(image->get_channel_f()[row][col], want[col].f, 1e-6);
        }
    // Weight 0, negative and NaN keep the pixel bit for bit; B never moves.
    EXPECT_EQ(image->get_channel_e()[0][0], before->get_channel_e()[0][0]);
    // Column 1 carries weight -1, and column 0 carries weight 0.
    EXPECT_EQ(image->get_channel_e()[1][1], before->get_channel_e()[1][1]);
    // 12 floats cover the whole 6×2 brightness plane.
    EXPECT_EQ(0, std::memcmp(image->get_channel_B().data(), before->get_channel_B().data(),
                             sizeof(float) * 12));
    // Exactly two progress reports, the last being 1.
    EXPECT_EQ(controller.reports.size(), 2u);
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
}

TEST_F(Grid, MaskOfAnotherSizeIsRefused) {
    auto image = transform_test::make_image(4, 3, 0.5f);
    // This mask is 3 wide and 4 tall against a 4×3 image. Its 12 pixels match the image, so the
    // refusal shows that the shapes are compared, not just the counts.
    const zel::_channel<float> mask(3, 4);
    EXPECT_THROW(apply_grid_2d(image.get(), nullptr, to_point(), 4, &mask), zel::_nvserror_logic);
}

// (k, e, f) = (k, e, f) of the input scaled.
class scale_3d : public _converter_itf<_point_3d> {
public:
    explicit scale_3d(float k) : k_(k) {}
    // The first component is the brightness factor k, and the chromaticity passes through
    // unchanged.
    _point_3d convert(const _point_2d& p) const override { return {k_, p.e, p.f}; }

private:
    float k_;
};

// Brightness spans 0.1 to 30, so the scaling is checked well above and below 1.
TEST_F(Grid, ThreeDimensionalGridScalesLinearBrightness) {
    const double B0 = 0.4;
    auto image = transform_test::make_image(4, 1, static_cast<float>(B0));
    const double B[4] = {0.1, 0.4, 2.0, 30.0};
    for (int col = 0; col < 4; ++col)
        transform_test::set_Qor(*image, col, 0, B[col], 0.05 * col, -0.03 * col);
    const auto mask = transform_test::make_mask(4, 1, [](int col, int) {
        return col == 3 ? 0.5f : 1.0f;
    });
    apply_grid_3d(image.get(), nullptr, scale_3d(2.0f), 10, &mask);
    for (int col = 0; col < 4; ++col) {
        const transform_test::Qor q = transform_test::get_Qor(*image, col, 0);
        // Weight 0.5 blends the factor: 1 + 0.5·(2 - 1) = 1.5, so 30 becomes 45.
        const double factor = col == 3 ? 1.5 : 2.0;
        EXPECT_NEAR(q.B, B[col] * factor, 1e-5 * B[col] * factor) << col;
        EXPECT_NEAR(q.e, 0.05 * col, 1e-6);
        EXPECT_NEAR(q.f, -0.03 * col, 1e-6);
    }
    // k = 1 and the identity chromaticity: unchanged up to rounding.
    const auto before = transform_test::copy_image(*image);
    // A null mask is accepted and acts as full weight everywhere.
    apply_grid_3d(image.get(), nullptr, scale_3d(1.0f), 10, nullptr);
    for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(image->get_channel_B()[0][col], before->get_channel_B()[0][col], 1e-6);
}

}  // namespace
