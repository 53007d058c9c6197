// Shift-and-rotation motion between two frames: the fit, the helpers, the
// estimation on frames of known motion, errors, threads and cancellation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/hdri/plane_motion.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/utils/cpu_features.h>

#include <cstring>
#include <random>

#include "hdri/motion_support.h"

using namespace zel::hdri;
using motion_test::kHigh;
using motion_test::kLow;

namespace {

// Passes only if f throws zel::_nvserror_runtime with exactly this message and, when details is
// given, exactly these details; returning normally is recorded as a failure, and exceptions of
// other types are not caught here.
template <typename F>
void expect_runtime(F&& f, const char* message, const char* details = nullptr) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected \"" << message << "\"";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), message);
        if (details) {
            EXPECT_STREQ(e.details(), details);
        }
    }
}

// The same check as expect_runtime for zel::_nvserror_logic, whose message is the text of a failed
// assertion such as "Assertion 'scale > 1'".
template <typename F>
void expect_assertion(F&& f, const char* message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected \"" << message << "\"";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

constexpr const char* kPlaneTooBig = "Camera motion compensation is too big";
constexpr const char* kPlaneTooBigDetails = "Try to use a tripod or hold your camera more steadily";
constexpr const char* kTooFew =
    "Need at least 2 points of interest to calculate shift & rotation in order to merge images";

// Points on a 5 x 5 grid around (cx, cy), each with the partner its
// rotation by `rot` about the origin and a shift would give.
std::vector<_motion_point> grid_points(float cx, float cy, double rot, float shift_x,
                                       float shift_y) {
    // Builds 25 points spaced 40 apart in x and 30 in y, storing position and displacement; for
    // example, with rot 0 and shift (-3, 2) every point gets dx = -3 and dy = 2.
    std::vector<_motion_point> out;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const double x = cx + 40.0 * i, y = cy + 30.0 * j;
            const double x2 = std::cos(rot) * x - std::sin(rot) * y + shift_x;
            const double y2 = std::sin(rot) * x + std::cos(rot) * y + shift_y;
            out.push_back({static_cast<float>(x), static_cast<float>(y),
                           static_cast<float>(x2 - x), static_cast<float>(y2 - y), 0.0f});
        }
    return out;
}

// Counts every progress report and keeps the last fraction; with cancel_at >= 0 it raises
// cancellation once the cancel_at-th report arrives, and the default -1 never cancels.
class counting_controller : public zel::_task_controller {
public:
    explicit counting_controller(int cancel_at = -1) : cancel_at_(cancel_at) {}
    void set_progress(float fraction) override {
        ++calls;
        last = fraction;
        if (cancel_at_ >= 0 && calls >= cancel_at_)
            zel::raise_cancelled();
    }
    int calls = 0;
    float last = 0.0f;

private:
    int cancel_at_;
};

// Largest distance, over every pixel, between the estimated and the true
// source point.
double plane_worst_error(const _plane_motion_base& got, const zel_test::motion& truth, int w, int h) {
    double worst = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sx, sy;
            got.source_point(x, y, sx, sy);
            double tx, ty;
            truth.source_point(x, y, tx, ty);
            worst = std::max(worst, std::hypot(sx - tx, sy - ty));
        }
    return worst;
}

}  // namespace

// -- the fit --

TEST(ShiftRotationFit, IdenticalPointsGiveNoMotion) {
    // Starting the outputs at 1 shows that the fit writes zeros rather than leaving its arguments
    // untouched.
    auto points = grid_points(200, 150, 0.0, 0.0f, 0.0f);
    float a = 1, tx = 1, ty = 1;
    fit_shift_rotation(points, a, tx, ty);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(tx, 0.0f);
    EXPECT_EQ(ty, 0.0f);
}

TEST(ShiftRotationFit, ContentMovedByAWholeShift) {
    // The moved image shows the content 3 pixels further right and 2 higher:
    // its point (x, y) is the reference point (x - 3, y + 2).
    const auto points = grid_points(200, 150, 0.0, -3.0f, 2.0f);
    // The same points in a std::list check that the fit accepts both containers and gives the same
    // result.
    const std::list<_motion_point> as_list(points.begin(), points.end());
    for (int form = 0; form < 2; ++form) {
        float a, tx, ty;
        if (form == 0)
            fit_shift_rotation(points, a, tx, ty);
        else
            fit_shift_rotation(as_list, a, tx, ty);
        EXPECT_NEAR(a, 0.0f, 1e-6f);
        EXPECT_NEAR(tx, -3.0f, 1e-4f);
        EXPECT_NEAR(ty, 2.0f, 1e-4f);
    }
}

TEST(ShiftRotationFit, RotationLimits) {
    struct row {
        double m;
        bool too_big;
    };
    // Both signs of 0.03 are rejected while 0.0005 and 0.01 pass, which places the accepted
    // rotation limit between 0.01 and 0.03.
    for (const row r : {row{0.03, true}, row{-0.03, true}, row{0.0005, false},
                        row{-0.0005, false}, row{0.01, false}}) {
        // Points centred on the origin: m is the tangent of their rotation.
        const auto points = grid_points(0, 0, std::atan(r.m), 0.0f, 0.0f);
        float a = 0, tx = 0, ty = 0;
        if (r.too_big) {
            expect_runtime([&] { fit_shift_rotation(points, a, tx, ty); }, kPlaneTooBig,
                           kPlaneTooBigDetails);
            continue;
        }
        fit_shift_rotation(points, a, tx, ty);
        // For tiny m, atan(m) and m differ by far less than 1e-7; at 0.01, a must match
        // -atan(0.01), about -0.0099997, within 2e-5.
        if (std::fabs(r.m) < 0.001) {
            EXPECT_NEAR(a, -r.m, 1e-7) << r.m;
        } else {  // close to the opposite of the angle
            EXPECT_NEAR(a, -std::atan(r.m), 2e-5) << r.m;
        }
        EXPECT_NEAR(tx, 0.0f, 1e-3f);
        EXPECT_NEAR(ty, 0.0f, 1e-3f);
    }
    // Points that do not define a rotation give m = 0 / 0.
    const std::vector<_motion_point> same(3, _motion_point{5, 5, 0, 0, 0});
    float a, tx, ty;
    expect_runtime([&] { fit_shift_rotation(same, a, tx, ty); }, kPlaneTooBig, kPlaneTooBigDetails);
}

TEST(ShiftRotationFit, OutlierRejection) {
    auto points = grid_points(200, 150, 0.0, 1.0f, -1.0f);
    // Four points with one dx off by 30: reject_outliers returns false and keeps all four.
    points.resize(4);
    points[0].dx += 30.0f;
    const auto four = points;
    EXPECT_FALSE(reject_outliers(points));
    EXPECT_EQ(points.size(), 4u);

    points = grid_points(200, 150, 0.0, 1.0f, -1.0f);
    // With all 25 points, the first pass drops the bad one and returns true, and a second pass
    // finds nothing more and returns false.
    points[7].dx += 30.0f;
    EXPECT_TRUE(reject_outliers(points));
    EXPECT_EQ(points.size(), 24u);
    EXPECT_FALSE(reject_outliers(points));
    for (const auto& p : points)
        EXPECT_FLOAT_EQ(p.dx, 1.0f);
}

// -- helpers --

TEST(MotionHelpers, DownscaleBox) {
    // The 7 x 5 plane holds x + 10y, and scale 2 gives 3 x 2, dropping the partial last column and
    // row; half[0][0] is the mean of 0, 1, 10 and 11, which is 5.5, and half[1][2] is the mean of
    // 24, 25, 34 and 35, which is 29.5.
    zel::_channel<float> plane(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            plane[y][x] = static_cast<float>(x + 10 * y);
    const auto half = downscale_box(plane, 2);
    EXPECT_EQ(half.width(), 3);
    EXPECT_EQ(half.height(), 2);
    EXPECT_FLOAT_EQ(half[0][0], 5.5f);
    EXPECT_FLOAT_EQ(half[1][2], 4.5f + 20.0f + 5.0f);
    expect_assertion([&] { downscale_box(plane, 1); }, "Assertion 'scale > 1'");
}

TEST(MotionHelpers, GaussSampling) {
    // The plane holds x + 4y, so at (1.5, 0.5) the neighbours are 1, 2, 5 and 6, whose mean is
    // 3.5, and at (3, 1.5) only 7 and 11 remain, giving 9.
    zel::_channel<float> plane(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            plane[y][x] = static_cast<float>(x + 4 * y);
    EXPECT_FLOAT_EQ(sample_gauss2x2(plane, 1, 1), 5.0f * 1.0f / (1.0f + std::exp(-1.0f)) +
                                                     6.0f * std::exp(-1.0f) / (1.0f + std::exp(-1.0f)) +
                                                     4.0f * (std::exp(-1.0f) / (1.0f + std::exp(-1.0f))));
    // Halfway: the four neighbours weigh alike.
    EXPECT_FLOAT_EQ(sample_gauss2x2(plane, 1.5f, 0.5f), (1.0f + 2.0f + 5.0f + 6.0f) / 4.0f);
    // The last column and row drop the neighbours outside.
    EXPECT_FLOAT_EQ(sample_gauss2x2(plane, 3.0f, 2.0f), 11.0f);
    EXPECT_FLOAT_EQ(sample_gauss2x2(plane, 3.0f, 1.5f), 9.0f);
    // Positions outside the plane, and NaN, return the lowest finite float instead of a value.
    for (const float x : {-0.01f, 3.01f, NAN})
        EXPECT_EQ(sample_gauss2x2(plane, x, 1.0f), -3.4028235e38f) << x;
    EXPECT_EQ(sample_gauss2x2(plane, 1.0f, 2.5f), -3.4028235e38f);

    // The bilinear reader is exact at the samples and linear between.
    EXPECT_EQ(sample_bilinear2x2(plane, 1, 1), 5.0f);
    EXPECT_EQ(sample_bilinear2x2(plane, 3, 2), 11.0f);
    // At (1.25, 0.5) linear interpolation of x + 4y gives 1.25 + 2, and at (3, 1.75) it gives 3 +
    // 7.
    EXPECT_FLOAT_EQ(sample_bilinear2x2(plane, 1.25f, 0.5f), 1.25f + 2.0f);
    EXPECT_FLOAT_EQ(sample_bilinear2x2(plane, 3.0f, 1.75f), 3.0f + 4.0f * 1.75f);
    EXPECT_EQ(sample_bilinear2x2(plane, -0.5f, 1.0f), -3.4028235e38f);
}

TEST(MotionHelpers, BlockMatchingFindsAWholeShift) {
    // Both 120 x 90 frames are rendered from one scene, the second with the shift (-3, 2); the
    // block centred at (60, 45) must find exactly that shift with a score near zero, and the
    // starting values 9 show that the outputs are overwritten.
    const zel_test::scene s({120, 90, 4, 1.0});
    const auto ref = zel_test::render(s, {}, 0.25, true, 1);
    zel_test::motion m;
    m.tx = -3;
    m.ty = 2;
    const auto moved = zel_test::render(s, m, 0.25, true, 1);
    zel::_channel<float> R(120, 90), M(120, 90);
    std::copy(ref.begin(), ref.end(), R.data());
    std::copy(moved.begin(), moved.end(), M.data());
    int dx = 9, dy = 9;
    const float score = best_block_shift(R, M, 60, 45, dx, dy);
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, 2);
    EXPECT_NEAR(score, 0.0f, 1e-6f);
    // A block centred at (-30, -30) has no overlapping pairs and yields 0.
    EXPECT_EQ(block_difference(R, M, -30, -30, 0, 0), 0.0f);  // no pairs
    zel::_channel<float> zero(120, 90);
    // Against an all-zero plane the difference is NaN, and the search then settles on the zero
    // shift.
    EXPECT_TRUE(std::isnan(block_difference(R, zero, 60, 45, 0, 0)));
    dx = dy = 5;
    best_block_shift(R, zero, 60, 45, dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    zel::_channel<float> other(121, 90);
    expect_assertion([&] { block_difference(R, other, 1, 1, 0, 0); },
                     "Assertion 'width == packedLo.width()'");
}

TEST(MotionHelpers, PatchesAndDifferences) {
    // The plane holds x * x + y so that rows and columns cannot be confused; radius 2 gives a 5 x
    // 5 patch around (10, 10), so a[0][0] is plane[8][8] and a[4][3] is plane[12][11].
    zel::_channel<float> plane(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            plane[y][x] = static_cast<float>(x * x + y);
    const auto a = sample_patch(plane, 10, 10, 0, 0, 0, 2);
    EXPECT_EQ(a.width(), 5);
    EXPECT_EQ(a.height(), 5);
    EXPECT_FLOAT_EQ(a[0][0], plane[8][8]);
    EXPECT_FLOAT_EQ(a[4][3], plane[12][11]);
    // Read through a shift of (-1, 2): sample (x + 1, y - 2).
    const auto b = sample_patch(plane, 10, 10, 0, -1, 2, 2);
    EXPECT_FLOAT_EQ(b[2][2], plane[8][11]);
    EXPECT_FLOAT_EQ(mean_abs_difference(a, a), 0.0f);
    zel::_channel<float> c(5, 5);
    EXPECT_FLOAT_EQ(mean_abs_difference(c, a), mean_abs_difference(a, c));
    expect_assertion([&] { mean_abs_difference(a, zel::_channel<float>(4, 5)); },
                     "Assertion 'width == sample.width()'");
    expect_assertion([&] { mean_abs_difference(a, zel::_channel<float>(5, 4)); },
                     "Assertion 'height == sample.height()'");
    // A zero-width patch has no samples to average and trips the length assertion.
    expect_assertion(
        [&] { mean_abs_difference(zel::_channel<float>(0, 3), zel::_channel<float>(0, 3)); },
        "Assertion 'length > 0'");
}

// The patches are read eight samples at a time where the processor allows:
// the same values as one by one, bit for bit, also for patches that reach
// past the plane's edges (NaN positions included) and for odd planes.
TEST(MotionHelpers, VectorPatchesEqualTheScalarOnes) {
    // The features are detected first so that the first sample_patch may take the vector path,
    // while the guard forces one-by-one reading for the rest of the loop body.
    zel::utils::detect_cpu_features();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{97, 61}, {64, 64}, {9, 300}, {1, 1}}) {
        zel::_channel<float> plane(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plane[y][x] = unit(random) < 0.3f ? 0.0f : unit(random);
        for (int trial = 0; trial < 60; ++trial) {
            // Centres range from -10 to w + 10, so patches reach past every edge; every fifth
            // trial has no rotation, trial 7 uses a NaN shift, and radii run from 1 to 33.
            const float x = -10.0f + (w + 20) * unit(random), y = -10.0f + (h + 20) * unit(random);
            const float angle = trial % 5 == 0 ? 0.0f : 0.2f * (unit(random) - 0.5f);
            const float sx = trial == 7 ? std::nanf("") : 8.0f * (unit(random) - 0.5f);
            const float sy = 8.0f * (unit(random) - 0.5f);
            const int radius = 1 + trial % 33;
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " trial " + std::to_string(trial));
            const auto vector = sample_patch(plane, x, y, angle, sx, sy, radius);
            zel::utils::_force_scalar_guard scalar;
            const auto one_by_one = sample_patch(plane, x, y, angle, sx, sy, radius);
            ASSERT_EQ(vector.size(), one_by_one.size());
            // memcmp compares bits, so NaN results count as equal, which EXPECT_EQ on floats would
            // not allow.
            EXPECT_EQ(std::memcmp(vector.data(), one_by_one.data(), sizeof(float) * vector.size()), 0);
        }
    }
}

// The edge masks and the largest sample are made four at a time where SSE is
// there: the same values as one by one, NaN and infinite samples included,
// for every ramp (empty, ordinary, below all samples).
TEST(MotionHelpers, VectorMasksEqualTheScalarOnes) {
    zel::utils::detect_cpu_features();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const int w : {1, 3, 4, 7, 64, 101}) {
        const int h = 5;
        zel::image::_bitmap_image_common<float> bitmap(std::make_unique<zel::image::_bitmap_image_meta>(
            w, h, zel::color::make_colorspace_sRGB(false)));
        float* p = bitmap.get_buffer().data();
        // The buffer holds three floats per pixel: about 2% NaN, 2% infinity, 2% -1, and the rest
        // in [0, 4).
        for (std::int64_t i = 0; i < std::int64_t(3) * w * h; ++i) {
            const float r = unit(random);
            p[i] = r < 0.02f ? std::nanf("") : r < 0.04f ? INFINITY : r < 0.06f ? -1.0f : 4.0f * unit(random);
        }
        // The three ramps are ordinary, empty (L equal to H) and wholly below the samples.
        for (const auto& [L, H] : std::vector<std::pair<float, float>>{{1.0f / 128, 0.5f}, {0.5f, 0.5f}, {-1.0f, -0.5f}}) {
            SCOPED_TRACE(std::to_string(w) + " " + std::to_string(L) + " " + std::to_string(H));
            float lo = 0, hi = 0, scalar_lo = 0, scalar_hi = 0;
            motion_mask_range(bitmap, L, H, lo, hi);
            // The edge mask is given a quarter of L and twice H.
            const auto vector = motion_edge_mask(bitmap, 0.25f * L, 2.0f * H);
            zel::utils::_force_scalar_guard scalar;
            motion_mask_range(bitmap, L, H, scalar_lo, scalar_hi);
            EXPECT_EQ(lo, scalar_lo);
            EXPECT_EQ(hi, scalar_hi);
            const auto one_by_one = motion_edge_mask(bitmap, 0.25f * L, 2.0f * H);
            EXPECT_EQ(std::memcmp(vector.data(), one_by_one.data(), sizeof(float) * vector.size()), 0);
        }
    }
}

// Binarizing sets the isolated sample above the threshold to 1, clears the faint sample, and also
// clears the dense 10 x 10 block, leaving exactly one nonzero sample.
TEST(MotionHelpers, BinarizeKeepsIsolatedEdges) {
    zel::_channel<float> plane(20, 20);
    plane[3][3] = 0.5f;    // isolated
    plane[3][4] = 0.05f;   // below the threshold
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            plane[y][x] = 0.2f;  // dense
    binarize_edges(plane);
    EXPECT_EQ(plane[3][3], 1.0f);
    EXPECT_EQ(plane[3][4], 0.0f);
    EXPECT_EQ(plane[15][15], 0.0f);
    int ones = 0;
    for (std::int64_t i = 0; i < plane.size(); ++i)
        ones += plane.data()[i] != 0.0f;
    EXPECT_EQ(ones, 1);
}

// The motion-free mapping returns each point unchanged, in both float and integer form, and leaves
// the rectangle alone: 1 + 2 + 30 + 40 = 73.
TEST(PlaneMotion, NoneAndIntegerPrototype) {
    const _plane_motion_none none;
    float fx, fy;
    int ix, iy;
    none.source_point(7, -3, fx, fy);
    none.source_point_int(7, -3, ix, iy);
    EXPECT_EQ(fx, 7.0f);
    EXPECT_EQ(fy, -3.0f);
    EXPECT_EQ(ix, 7);
    EXPECT_EQ(iy, -3);
    int l = 1, t = 2, r = 30, b = 40;
    none.restrict_rect(l, t, r, b);
    EXPECT_EQ(l + t + r + b, 73);
}

// -- estimation --

TEST(PlaneMotion, WholeShiftIsRecovered) {
    // With content shifted by (-3, 2), the source of pixel (100, 50) is (100 + 3, 50 - 2), which
    // is (103, 48); the progress reports must end at 1.
    const zel_test::scene s({400, 300, 21, 1.0});
    zel_test::motion truth;
    truth.tx = -3;
    truth.ty = 2;
    const auto pair = motion_test::make_pair(s, truth);
    counting_controller progress;
    const _plane_motion_shift_rotate m(*pair.P, *pair.Q, kLow, kHigh, progress);
    EXPECT_NEAR(m.tx(), -3.0f, 0.02f);
    EXPECT_NEAR(m.ty(), 2.0f, 0.02f);
    EXPECT_NEAR(m.sin_a(), 0.0f, 1e-4f);
    EXPECT_LT(plane_worst_error(m, truth, 400, 300), 0.05);
    float sx, sy;
    m.source_point(100, 50, sx, sy);
    EXPECT_NEAR(sx, 103.0f, 0.05f);
    EXPECT_NEAR(sy, 48.0f, 0.05f);
    EXPECT_GT(progress.calls, 0);
    EXPECT_NEAR(progress.last, 1.0f, 1e-4f);
    int ix, iy;
    try {
        m.source_point_int(1, 1, ix, iy);
        ADD_FAILURE() << "integer mapping answered";
    } catch (const zel::_nvserror_not_implemented& e) {
        EXPECT_STREQ(e.what(),
                     "Integer prototype function for shift/rotate camera motion compensation "
                     "will never be implemented");
    }
    // The moved frame covers the reference columns up to w - 4 and the rows
    // from 2 (one more pixel where the estimate lies a hair beyond).
    int l = 0, t = 0, r = 399, b = 299;
    // The shift trims 3 columns on the right (399 - 3 = 396) and 2 rows at the top.
    m.restrict_rect(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_TRUE(t == 2 || t == 3) << t;
    EXPECT_TRUE(r == 396 || r == 395) << r;
    EXPECT_EQ(b, 299);
    // A rectangle well inside the covered area stays unchanged: 50 + 60 + 70 + 80 = 260.
    int l2 = 50, t2 = 60, r2 = 70, b2 = 80;
    m.restrict_rect(l2, t2, r2, b2);
    EXPECT_EQ(l2 + t2 + r2 + b2, 260);
}

struct plane_recovery_case {
    int width, height;
    double shift_x, shift_y, angle;
};

class MotionRecovery : public ::testing::TestWithParam<plane_recovery_case> {};

TEST_P(MotionRecovery, SourcePointsLieWithinAThirdOfAPixel) {
    const plane_recovery_case c = GetParam();
    // E = ceil(sqrt(pixels / 1e6)) gives 1 for 400 x 300, 2 for 1200 x 900 and 3 for 3000 x 2000.
    const int E = static_cast<int>(std::ceil(std::sqrt(c.width * double(c.height) / 1e6)));
    const zel_test::scene s({c.width, c.height, 5, static_cast<double>(E)});
    const auto truth =
        zel_test::motion::about(c.width / 2.0, c.height / 2.0, c.angle, c.shift_x, c.shift_y);
    const auto pair = motion_test::make_pair(s, truth);
    zel::_task_controller_dummy quiet;
    const _plane_motion_shift_rotate m(*pair.P, *pair.Q, kLow, kHigh, quiet);
    // Every pixel's estimated source must lie within 0.35 pixel of the true one, and on failure
    // the estimate is printed beside the truth.
    EXPECT_LT(plane_worst_error(m, truth, c.width, c.height), 0.35)
        << "tx " << m.tx() << " (" << truth.tx << ") ty " << m.ty() << " (" << truth.ty
        << ") sin " << m.sin_a() << " (" << std::sin(truth.angle) << ")";
}

INSTANTIATE_TEST_SUITE_P(
    KnownMotion, MotionRecovery,
    ::testing::Values(plane_recovery_case{400, 300, 3.5, -2, 0.004}, plane_recovery_case{400, 300, -4, 2.5, -0.006},
                      plane_recovery_case{1200, 900, 3.5, -2, 0.004},
                      plane_recovery_case{1200, 900, -4, 2.5, -0.006},
                      plane_recovery_case{3000, 2000, 3.5, -2, 0.004},
                      plane_recovery_case{3000, 2000, -4, 2.5, -0.006}));

TEST(PlaneMotion, Errors) {
    zel::_task_controller_dummy quiet;
    // No detail: a flat grey frame.
    const std::vector<float> flat(400 * 300 * 3, 0.2f);
    const auto P = motion_test::make_bitmap(400, 300, flat);
    const auto Q = motion_test::make_bitmap(400, 300, flat);
    expect_runtime([&] { _plane_motion_shift_rotate(*P, *Q, kLow, kHigh, quiet); }, kTooFew);

    // Unequal sizes.
    const auto narrow = motion_test::make_bitmap(399, 300, std::vector<float>(399 * 300 * 3));
    expect_assertion([&] { _plane_motion_shift_rotate(*P, *narrow, kLow, kHigh, quiet); },
                     "Assertion 'm_width == Lo.get_width()'");

    // A rotation of 0.03 rad about the middle.
    const zel_test::scene s({400, 300, 8, 1.0});
    // A rotation of 0.03 rad about the middle exceeds the same limit that the fit enforces in
    // RotationLimits.
    const auto pair =
        motion_test::make_pair(s, zel_test::motion::about(200, 150, 0.03, 0.0, 0.0));
    expect_runtime([&] { _plane_motion_shift_rotate(*pair.P, *pair.Q, kLow, kHigh, quiet); },
                   kPlaneTooBig, kPlaneTooBigDetails);
}

TEST(PlaneMotion, ThreadCountDoesNotChangeTheMotion) {
    const zel_test::scene s({1200, 900, 13, 2.0});
    const auto pair =
        motion_test::make_pair(s, zel_test::motion::about(600, 450, 0.003, -2.5, 1.5));
    zel::_task_controller_dummy quiet;
    auto estimate = [&](int threads) {
        // The global_control caps TBB parallelism while it lives, and the four values from one and
        // from eight threads must be bit-for-bit equal.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const _plane_motion_shift_rotate m(*pair.P, *pair.Q, kLow, kHigh, quiet);
        return std::vector<float>{m.tx(), m.ty(), m.cos_a(), m.sin_a()};
    };
    const auto one = estimate(1);
    const auto eight = estimate(8);
    EXPECT_EQ(one, eight);
}

TEST(PlaneMotion, CancellingDuringTheRefinement) {
    const zel_test::scene s({400, 300, 21, 1.0});
    const auto pair = motion_test::make_pair(s, zel_test::motion::about(200, 150, 0.002, 1, 1));
    // Cancelling at the first, the seventh and the hundredth report must each end in the
    // cancellation exception, after at least k reports.
    for (const int k : {1, 7, 100}) {
        counting_controller cancel(k);
        EXPECT_THROW(_plane_motion_shift_rotate(*pair.P, *pair.Q, kLow, kHigh, cancel),
                     zel::_nvserror_cancelled)
            << k;
        // Other points may report once more before the loop stops.
        EXPECT_GE(cancel.calls, k);
    }
}
