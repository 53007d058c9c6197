// RAW alignment by a rigid plane motion: the fit, the crop, the resampling,
// peak picking, the block distance, recovery of known motions, threads and
// cancellation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/merge_image.h>

#include "hdri/motion_support.h"

using namespace zel::hdri;

namespace {

constexpr const char* kAlignTooBig = "Camera motion compensation is too big";
constexpr const char* kAlignTooBigDetails = "Try to use a tripod or hold your camera more steadily";

_merge_image make_image(int w, int h, const std::vector<float>& rgb) {
    return _merge_image(motion_test::make_bitmap(w, h, rgb), 0.0f);
}

struct image_pair {
    _merge_image reference;
    _merge_image source;
};

// The reference frame and a frame whose content moved by `truth`.
image_pair make_images(const zel_test::scene& s, const zel_test::motion& truth, double exposure = 0.25) {
    auto p = motion_test::make_pair(s, truth, exposure);
    return {_merge_image(std::move(p.P), 0.0f), _merge_image(std::move(p.Q), 0.0f)};
}

class align_cancel_at : public zel::_task_controller {
public:
    explicit align_cancel_at(float level) : level_(level) {}
    void set_progress(float fraction) override {
        if (fraction > level_)
            zel::raise_cancelled();
        last = fraction;
    }
    float last = 0.0f;

private:
    float level_;
};

// Largest distance, over a grid of pixels, between the aligner's source
// position and the true one.
double align_worst_error(const _align_images_plane_motion& m, const zel_test::motion& truth, int w, int h) {
    double worst = 0.0;
    const double c = std::cos(double(m.angle)), s = std::sin(double(m.angle));
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) {
            const double xs = x * c + y * s + m.dx, ys = -x * s + y * c + m.dy;
            double tx, ty;
            truth.source_point(x, y, tx, ty);
            worst = std::max(worst, std::hypot(xs - tx, ys - ty));
        }
    return worst;
}

}  // namespace

// -- the fit --

TEST(RigidMotionFit, NoneOneAndRotations) {
    EXPECT_EQ(fit_rigid_motion({}).dx, 0.0f);
    EXPECT_EQ(fit_rigid_motion({}).angle, 0.0f);
    const _rigid_motion one = fit_rigid_motion({{100, 80, 3, -2}});
    EXPECT_EQ(one.dx, -3.0f);
    EXPECT_EQ(one.dy, 2.0f);
    EXPECT_EQ(one.angle, 0.0f);

    // Points on a grid, moved by a rotation (about the origin) and a shift,
    // rounded to whole displacements.
    for (const double a : {0.0004, -0.0004, 0.01, -0.01}) {
        std::vector<_correspondence> cs;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) {
                const int x = 2000 + 900 * i, y = 1500 + 700 * j;
                const double u = x * std::cos(a) + y * std::sin(a) + 4.0;
                const double v = -x * std::sin(a) + y * std::cos(a) - 2.0;
                cs.push_back({x, y, int(std::lround(x - u)), int(std::lround(y - v))});
            }
        const _rigid_motion m = fit_rigid_motion(cs);
        // The rotation, from an independent double computation of h.
        double n = cs.size(), Sx = 0, Sy = 0, Su = 0, Sv = 0, Sd = 0, Se = 0;
        for (const auto& c : cs) {
            const double u = c.x - c.ddx, v = c.y - c.ddy;
            Sx += c.x, Sy += c.y, Su += u, Sv += v, Sd += v * c.y + u * c.x, Se += c.x * v - u * c.y;
        }
        const double h = (n * Se + Sy * Su - Sx * Sv) / (n * Sd - Sx * Su - Sy * Sv);
        if (std::fabs(h) < 0.001)
            EXPECT_NEAR(m.angle, -h, 1e-6) << a;
        else
            EXPECT_NEAR(std::tan(m.angle), -h, 1e-5) << a;
        EXPECT_NEAR(m.angle, a, 2e-4) << a;
        EXPECT_NEAR(m.dx, 4.0, 1.0) << a;
        EXPECT_NEAR(m.dy, -2.0, 1.0) << a;
    }
}

TEST(RigidMotionFit, TooLargeARotationFails) {
    std::vector<_correspondence> cs;
    const double a = 0.03;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const int x = 2000 + 900 * i, y = 1500 + 700 * j;
            const double u = x * std::cos(a) + y * std::sin(a), v = -x * std::sin(a) + y * std::cos(a);
            cs.push_back({x, y, int(std::lround(x - u)), int(std::lround(y - v))});
        }
    try {
        fit_rigid_motion(cs);
        ADD_FAILURE() << "nothing raised";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), kAlignTooBig);
        EXPECT_STREQ(e.details(), kAlignTooBigDetails);
    }
}

TEST(RigidMotionFit, PointsAllAtOnePlaceGiveAShift) {
    const _rigid_motion m = fit_rigid_motion({{50, 50, 2, 1}, {50, 50, 2, 1}});
    EXPECT_EQ(m.angle, 0.0f);
    EXPECT_FLOAT_EQ(m.dx, -2.0f);
    EXPECT_FLOAT_EQ(m.dy, -1.0f);
}

// -- crop and resampling --

TEST(AlignImages, BaseAlignerChangesNothing) {
    std::vector<float> rgb(20 * 10 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float(i) * 0.01f;
    _merge_image img = make_image(20, 10, rgb);
    _align_images none;
    none.apply(img);
    EXPECT_EQ(0, std::memcmp(img.get_image().get_buffer().data(), rgb.data(), rgb.size() * 4));
    int l = 1, t = 2, r = 19, b = 9;
    none.limit_rect(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 2, 19, 9}));
    EXPECT_NE(none.clone(), nullptr);
}

TEST(AlignImages, ShiftCropAndUncoveredPixels) {
    const int W = 40, H = 30;
    _align_images_plane_motion m(2.5f, 0.0f, 0.0f, W, H);
    int l = 0, t = 0, r = W, b = H;
    m.limit_rect(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, W - 3);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(b, H);

    std::vector<float> rgb(W * H * 3);
    for (int i = 0; i < W * H * 3; ++i)
        rgb[i] = float(i % (W * 3)) * 0.01f + 0.5f;
    _merge_image img = make_image(W, H, rgb);
    m.apply(img);
    const float* p = img.get_image().get_buffer().data();
    for (int y = 0; y < H; ++y) {
        // Source x + 2.5: x = W - 3 maps to W - 0.5 (neighbour W - 1 inside),
        // x = W - 2 maps to W + 0.5: nothing inside.
        EXPECT_EQ(p[(y * W + W - 1) * 3], -1.0f);
        EXPECT_EQ(p[(y * W + W - 2) * 3], -1.0f);
        EXPECT_EQ(p[(y * W + W - 3) * 3], rgb[(y * W + W - 1) * 3]);
        // The mean of the two neighbours at equal distance.
        EXPECT_NEAR(p[(y * W + 3) * 3], 0.5 * (rgb[(y * W + 5) * 3] + rgb[(y * W + 6) * 3]), 1e-6);
    }
    auto copy = m.clone();
    auto* pm = dynamic_cast<_align_images_plane_motion*>(copy.get());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->dx, 2.5f);
    EXPECT_EQ(pm->width, W);
}

TEST(AlignImages, CropForRotationsOfBothSigns) {
    // The crop must hold exactly the pixels whose source position lies inside
    // the source frame, within one pixel at each edge.
    const int W = 600, H = 400;
    for (const float a : {0.004f, -0.004f, 0.02f, -0.02f})
        for (const float dx : {5.0f, -3.5f}) {
            const float dy = -3.0f;
            _align_images_plane_motion m(dx, dy, a, W, H);
            int l = 0, t = 0, r = W, b = H;
            m.limit_rect(l, t, r, b);
            ASSERT_LT(l, r);
            ASSERT_LT(t, b);
            const double c = std::cos(double(a)), s = std::sin(double(a));
            auto inside = [&](int x, int y) {
                const double xs = x * c + y * s + dx, ys = -x * s + y * c + dy;
                return xs >= -1e-6 && xs <= W - 1 + 1e-6 && ys >= -1e-6 && ys <= H - 1 + 1e-6;
            };
            // Every pixel of the crop is covered...
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x)
                    ASSERT_TRUE(inside(x, y)) << a << " " << dx << " at " << x << "," << y;
            // ...and the rectangle grown by two pixels on any side is not.
            bool grown_l = true, grown_r = true, grown_t = true, grown_b = true;
            for (int y = t; y < b; ++y) {
                grown_l = grown_l && (l < 2 || inside(l - 2, y));
                grown_r = grown_r && (r + 1 >= W || inside(r + 1, y));
            }
            for (int x = l; x < r; ++x) {
                grown_t = grown_t && (t < 2 || inside(x, t - 2));
                grown_b = grown_b && (b + 1 >= H || inside(x, b + 1));
            }
            EXPECT_FALSE(grown_l && l >= 2) << a << " " << dx;
            EXPECT_FALSE(grown_r && r + 1 < W) << a << " " << dx;
            EXPECT_FALSE(grown_t && t >= 2) << a << " " << dx;
            EXPECT_FALSE(grown_b && b + 1 < H) << a << " " << dx;
        }
}

// -- peak picking --

TEST(PickPeak, Table) {
    // Border: 40 x 20 gives b = 2; a larger value in the border rows or the
    // left border columns is ignored, one in the right border is found.
    {
        zel::_channel<float> p(40, 20);
        p[0][10] = 9.0f;
        p[10][1] = 9.0f;
        p[10][39] = 5.0f;
        p[5][5] = 4.0f;
        const _interest_point q = pick_peak(p);
        EXPECT_EQ(q, (_interest_point{39, 10}));
        EXPECT_EQ(p[10][39], 0.0f);
        EXPECT_EQ(p[0][10], 9.0f);
    }
    // The first of equal values, and the damping pyramid.
    {
        zel::_channel<float> p(40, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                p[y][x] = 1.0f;
        p[8][12] = 3.0f;
        p[9][20] = 3.0f;
        EXPECT_EQ(pick_peak(p), (_interest_point{12, 8}));
        EXPECT_EQ(p[8][12], 0.0f);
        EXPECT_EQ(p[8][13], 0.5f);
        EXPECT_EQ(p[6][11], 1.0f);
        EXPECT_EQ(p[7][14], 1.0f);
        EXPECT_EQ(p[9][11], 0.5f);
        EXPECT_EQ(pick_peak(p), (_interest_point{20, 9}));
    }
    // No border (under 20 px each side): only the peak is zeroed.
    {
        zel::_channel<float> p(10, 8);
        p[0][0] = 2.0f;
        p[0][1] = 1.0f;
        EXPECT_EQ(pick_peak(p), (_interest_point{0, 0}));
        EXPECT_EQ(p[0][0], 0.0f);
        EXPECT_EQ(p[0][1], 1.0f);
        EXPECT_EQ(pick_peak(p), (_interest_point{1, 0}));
        EXPECT_EQ(pick_peak(p), (_interest_point{-1, -1}));
    }
    // Nothing above the smallest normal float, or no row to scan.
    {
        zel::_channel<float> p(40, 20);
        p[10][10] = 1e-39f;
        EXPECT_EQ(pick_peak(p), (_interest_point{-1, -1}));
        EXPECT_EQ(p[10][10], 1e-39f);
        zel::_channel<float> empty(0, 0);
        EXPECT_EQ(pick_peak(empty), (_interest_point{-1, -1}));
        zel::_channel<float> flat(400, 1);
        flat[0][200] = 1.0f;
        EXPECT_EQ(pick_peak(flat), (_interest_point{-1, -1}));
    }
}

TEST(BoxDownsample, MeansAndRemainders) {
    zel::_channel<float> p(9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            p[y][x] = float(x + 10 * y);
    zel::_channel<float> out(0, 0);
    zel::_task_controller_dummy quiet;
    box_downsample(p, out, 4, quiet);
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 1);
    EXPECT_FLOAT_EQ(out[0][0], 1.5f + 15.0f);
    EXPECT_FLOAT_EQ(out[0][1], 5.5f + 15.0f);
    box_downsample(p, out, 16, quiet);
    EXPECT_EQ(out.width(), 0);
    EXPECT_EQ(out.height(), 0);
}

// -- the block distance --

TEST(BlockDistance, Table) {
    const zel_test::scene s({200, 150, 3, 1.0});
    auto frames = make_images(s, zel_test::motion{}, 0.1);
    // A copy of the source halved: below the clip level nothing changes.
    std::vector<float> half(200 * 150 * 3);
    const float* src = frames.source.get_image().get_buffer().data();
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = src[i] * 0.5f;
    _merge_image halved = make_image(200, 150, half);
    for (const int d : {0, 3})
        EXPECT_NEAR(block_distance(frames.reference, frames.source, 100.0f, 100, 70, d, -d, 16),
                    block_distance(frames.reference, halved, 100.0f, 100, 70, d, -d, 16), 1e-5);
    EXPECT_EQ(block_distance(frames.reference, frames.source, 1.0f, 100, 70, 0, 0, 16), 0.0f);

    // Values are limited at 0.95 f: a block whose values differ only above
    // the clip level has distance 0.
    std::vector<float> a(50 * 50 * 3, 0.2f), b(50 * 50 * 3, 0.2f);
    for (int i = 0; i < 50 * 50 * 3; i += 7) {
        a[i] = 0.6f;
        b[i] = 0.9f + 0.001f * (i % 13);
    }
    _merge_image A = make_image(50, 50, a), B = make_image(50, 50, b);
    EXPECT_EQ(block_distance(A, B, 0.5f, 25, 25, 0, 0, 8), 0.0f);
    EXPECT_GT(block_distance(A, B, 1.0f, 25, 25, 0, 0, 8), 0.0f);

    // No pair: the partner block lies outside.
    EXPECT_EQ(block_distance(A, B, 1.0f, 2, 2, -20, 0, 8), 3.4028235e38f);

    // Ties: a flat frame matches everywhere, the first in search order wins.
    std::vector<float> flat(50 * 50 * 3, 0.3f);
    _merge_image F1 = make_image(50, 50, flat), F2 = make_image(50, 50, flat);
    EXPECT_EQ(best_point_displacement(F1, F2, 1.0f, 25, 25, 8), (_interest_point{-16, -16}));
}

// -- points and the aligner on frames of known motion --

TEST(AlignImages, IdenticalFramesGiveNoMotionAndAnExactResample) {
    const zel_test::scene s({640, 480, 4, 1.0});
    auto frames = make_images(s, zel_test::motion{});
    zel::_task_controller_dummy quiet;
    std::vector<_interest_point> points;
    EXPECT_EQ(find_interest_points(frames.source, points, quiet), 16);
    EXPECT_GE(points.size(), 2u);
    const auto m = make_plane_motion_aligner(frames.reference, frames.source, 1.0f, quiet);
    EXPECT_EQ(m->dx, 0.0f);
    EXPECT_EQ(m->dy, 0.0f);
    EXPECT_EQ(m->angle, 0.0f);
    const std::vector<float> before(frames.source.get_image().get_buffer().data(),
                                    frames.source.get_image().get_buffer().data() + 640 * 480 * 3);
    m->apply(frames.source);
    EXPECT_EQ(0, std::memcmp(before.data(), frames.source.get_image().get_buffer().data(), before.size() * 4));
}

TEST(AlignImages, SmallAndFlatFramesGiveNoPointsAndNoMotion) {
    zel::_task_controller_dummy quiet;
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {17, 9}, {70, 40}, {400, 300}}) {
        _merge_image flat = make_image(w, h, std::vector<float>(std::size_t(w) * h * 3, 0.25f));
        std::vector<_interest_point> points;
        find_interest_points(flat, points, quiet);
        EXPECT_TRUE(points.empty()) << w << "x" << h;
        const auto m = make_plane_motion_aligner(flat, flat, 1.0f, quiet);
        EXPECT_EQ(m->dx, 0.0f);
        EXPECT_EQ(m->angle, 0.0f);
    }
}

TEST(AlignImages, ClippedPointsAreDropped) {
    // A frame scaled by f = 0.5 whose every value lies in (0.95 f, f]: the
    // detail is there, but all of it lies in the clipped range. At the level
    // 0.95 f every point goes; at the unscaled level 0.95 they would stay.
    const zel_test::scene s({640, 480, 4, 1.0});
    auto frames = make_images(s, zel_test::motion{}, 0.25);
    std::vector<float> squeezed(640 * 480 * 3);
    const float* p = frames.source.get_image().get_buffer().data();
    for (std::size_t i = 0; i < squeezed.size(); ++i)
        squeezed[i] = 0.4751f + 0.0249f * std::min(p[i], 1.0f);
    _merge_image img = make_image(640, 480, squeezed);
    zel::_task_controller_dummy quiet;
    std::vector<_interest_point> at_f, at_one;
    find_interest_points(img, at_f, quiet, 0.5f);
    find_interest_points(img, at_one, quiet, 1.0f);
    EXPECT_TRUE(at_f.empty());
    EXPECT_GE(at_one.size(), 2u);
}

struct align_recovery_case {
    int width, height;
    double shift_x, shift_y, angle;
};

class AlignRecovery : public ::testing::TestWithParam<align_recovery_case> {};

TEST_P(AlignRecovery, MappedPositionsLieWithinHalfAPixel) {
    const align_recovery_case c = GetParam();
    const zel_test::scene s({c.width, c.height, 5, 1.0});
    const auto truth = zel_test::motion::about(c.width / 2.0, c.height / 2.0, c.angle, c.shift_x, c.shift_y);
    auto frames = make_images(s, truth);
    zel::_task_controller_dummy quiet;
    const auto m = make_plane_motion_aligner(frames.reference, frames.source, 1.0f, quiet);
    EXPECT_LT(align_worst_error(*m, truth, c.width, c.height), 0.5)
        << "dx " << m->dx << " dy " << m->dy << " angle " << m->angle;
}

INSTANTIATE_TEST_SUITE_P(KnownMotion, AlignRecovery,
                         ::testing::Values(align_recovery_case{800, 640, 5, -3, 0.004},
                                           align_recovery_case{800, 640, -4, 2, -0.004},
                                           align_recovery_case{1200, 900, 5, -3, 0.004}));

TEST(AlignImages, ThreadCountDoesNotChangeTheMotion) {
    const zel_test::scene s({900, 700, 13, 1.0});
    auto frames = make_images(s, zel_test::motion::about(450, 350, 0.003, -2.5, 1.5));
    zel::_task_controller_dummy quiet;
    auto estimate = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const auto m = make_plane_motion_aligner(frames.reference, frames.source, 1.0f, quiet);
        return std::vector<float>{m->dx, m->dy, m->angle};
    };
    EXPECT_EQ(estimate(1), estimate(8));
}

TEST(AlignImages, CancellingDuringMatching) {
    const zel_test::scene s({640, 480, 21, 1.0});
    auto frames = make_images(s, zel_test::motion::about(320, 240, 0.002, 1, 1));
    align_cancel_at cancel(0.6f);
    EXPECT_THROW(make_plane_motion_aligner(frames.reference, frames.source, 1.0f, cancel),
                 zel::_nvserror_cancelled);
    EXPECT_GT(cancel.last, 0.5f);
}
