// Resampling planes through a plane motion and blending two exposures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/hdri/img2img_curve.h>
#include <zel/hdri/merge.h>

#include "hdri/cancel_at.h"
#include "hdri/nonraw/combine_curved.h"
#include "hdri/nonraw/motion_sampler.h"

namespace {

using namespace zel::hdri;
using merge_test::cancel_at;
using bitmap = zel::image::_bitmap_image_common<float>;

// A test motion that rotates by angle about the origin and then shifts by (dx, dy). source_point
// gives the point read from the source for destination (x, y). source_point_int ignores the angle
// and truncates the shift toward zero, so 1.5 becomes 1 and -1.7 becomes -1. restrict_rect leaves
// the rectangle unchanged.
class shift_motion : public _plane_motion_base {
public:
    shift_motion(float dx, float dy, float angle = 0.0f) : dx_(dx), dy_(dy), a_(angle) {}
    // Example: with angle 0 and dx = 1.5, destination (3, 2) reads source (4.5, 2).
    void source_point(int x, int y, float& sx, float& sy) const override {
        const float c = std::cos(a_), s = std::sin(a_);
        sx = c * x - s * y + dx_;
        sy = s * x + c * y + dy_;
    }
    void source_point_int(int x, int y, int& sx, int& sy) const override {
        sx = x + static_cast<int>(dx_);
        sy = y + static_cast<int>(dy_);
    }
    void restrict_rect(int&, int&, int&, int&) const override {}

private:
    float dx_, dy_, a_;
};

// Every value is at least 1, so a 0 after a motion can only come from an uncovered pixel. For
// example, (2, 3) holds 1 + 2 + 300 + 0.006 = 303.006.
zel::_channel<float> ramp(int w, int h) {
    zel::_channel<float> plane(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[y][x] = 1.0f + x + 100.0f * y + 0.001f * x * y;
    return plane;
}

// Copies the interleaved samples into the float buffer of a w×h sRGB bitmap. Callers pass w·h·3
// values, three per pixel.
std::unique_ptr<bitmap> make_combine_bitmap(int w, int h, const std::vector<float>& rgb) {
    auto image = std::make_unique<bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
        w, h, zel::color::make_colorspace_sRGB(false)));
    std::memcpy(image->get_buffer().data(), rgb.data(), rgb.size() * sizeof(float));
    return image;
}

// A shared controller for calls whose cancellation is not under test.
zel::_task_controller_dummy quiet;

TEST(ApplyPlaneMotion, NoMotionLeavesThePlaneBitIdentical) {
    zel::_channel<float> plane = ramp(37, 23);
    const zel::_channel<float> before(plane);
    // With no motion every pixel reads itself, and the plane must come back bit for bit.
    apply_plane_motion(plane, quiet, _plane_motion_none());
    EXPECT_EQ(std::memcmp(plane.data(), before.data(), 37 * 23 * sizeof(float)), 0);
}

// A shift of +1 makes destination x read source x+1, so each row moves one column left. Column 19
// would read column 20, which is outside the plane, so it becomes 0 and counts as uncovered.
// Column 18 reads column 19 and is covered.
TEST(ApplyPlaneMotion, WholePixelShiftCopiesAndUncovers) {
    const zel::_channel<float> before = ramp(20, 10);
    zel::_channel<float> plane(before);
    const shift_motion motion(1.0f, 0.0f);
    apply_plane_motion(plane, quiet, motion);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 19; ++x)
            EXPECT_EQ(plane[y][x], before[y][x + 1]);
        EXPECT_EQ(plane[y][19], 0.0f);
        EXPECT_FALSE(motion_covers(motion, 19, y, 20, 10));
        EXPECT_TRUE(motion_covers(motion, 18, y, 20, 10));
    }
    // The other way the uncovered column is interpolated from its
    // neighbours but still not covered.
    EXPECT_FALSE(motion_covers(shift_motion(-1.0f, 0.0f), 0, 3, 20, 10));
    // Row 9 with dy = 0.5 reads row 9.5, beyond the last row, so it is not covered.
    EXPECT_FALSE(motion_covers(shift_motion(0.0f, 0.5f), 4, 9, 20, 10));
}

TEST(ApplyPlaneMotion, HalfPixelWeights) {
    // Samples a, b on row 0 and c, d on row 1; the point halfway between a
    // and b takes them with weight 4 each and c, d with 0.8 each.
    zel::_channel<float> plane(2, 2);
    plane[0][0] = 1.0f;
    plane[0][1] = 3.0f;
    plane[1][0] = 10.0f;
    plane[1][1] = 30.0f;
    apply_plane_motion(plane, quiet, shift_motion(0.5f, 0.0f));
    // The weights are the inverse squared distances. a and b are 0.5 away, giving weight 4 each. c
    // and d are √1.25 away, giving weight 0.8 each. The sum is (4 + 12 + 24 + 8)/9.6 = 48/9.6 = 5.
    const float expected = (4 * 1.0f + 4 * 3.0f + 0.8f * 30.0f + 0.8f * 10.0f) / 9.6f;
    EXPECT_NEAR(plane[0][0], expected, 1e-5);
}

// A plane of zero size reports no progress, so cancel_at(1) never fires and the call returns
// normally.
TEST(ApplyPlaneMotion, EmptyPlaneReturnsAtOnce) {
    zel::_channel<float> plane(0, 0);
    cancel_at c(1);
    apply_plane_motion(plane, c, shift_motion(0.3f, 0.2f));
    EXPECT_EQ(c.count(), 0);
}

// A rotation plus a fractional shift must give the same bits under 1 thread and under 8. How rows
// are split among threads must not change the arithmetic. Each global_control limit lasts only for
// its own block.
TEST(ApplyPlaneMotion, OneAndEightThreadsAgree) {
    const zel::_channel<float> before = ramp(301, 203);
    const shift_motion motion(2.3f, -1.7f, 0.01f);
    zel::_channel<float> one(before), eight(before);
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        apply_plane_motion(one, quiet, motion);
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        apply_plane_motion(eight, quiet, motion);
    }
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), 301 * 203 * sizeof(float)), 0);
}

TEST(ApplyPlaneMotion, Cancels) {
    zel::_channel<float> plane = ramp(50, 40);
    cancel_at c(7);
    // The test expects a 50×40 plane to report progress often enough for c to raise the
    // cancellation, and that error must reach the caller.
    EXPECT_THROW(apply_plane_motion(plane, c, shift_motion(0.5f, 0.5f)), zel::_nvserror_cancelled);
}

// D and B of one pixel each, blended with L = 0.25 and H = 0.5.
float blend(float d, float b, float L = 0.25f, float H = 0.5f) {
    // Two one-pixel grey images are blended with no motion, writing into D. The function returns
    // D's first (red) sample.
    auto D = make_combine_bitmap(1, 1, {d, d, d});
    auto B = make_combine_bitmap(1, 1, {b, b, b});
    combine_exposures(*D, *B, _plane_motion_none(), L, H, quiet);
    return D->get_buffer()[0];
}

TEST(CombineExposures, Weights) {
    // Both values are below L = 0.25, so both weights are 1 and the result is B. When either value
    // is above H, the weight product is 0 and D is kept.
    EXPECT_EQ(blend(0.1f, 0.2f), 0.2f);          // both dark: B
    EXPECT_EQ(blend(0.7f, 0.2f), 0.7f);          // D above H: D exactly
    EXPECT_EQ(blend(0.1f, 0.9f), 0.1f);          // B above H: D
    EXPECT_EQ(blend(0.7f, 0.2f, 0.5f, 0.5f), 0.7f);
    // D at 0 and B between L and H: weight sqrt(w(B)).
    const float b = 0.35f;
    // Example: D = 0 has weight 1. For B = 0.35, w = (ln 0.5 − ln 0.35)/(ln 0.5 − ln 0.25) ≈
    // 0.3567/0.6931 ≈ 0.515. Then o = √0.515 ≈ 0.717, and the result is about 0.717·0.35 ≈ 0.251.
    const float o = std::sqrt((std::log(0.5f) - std::log(b)) / (std::log(0.5f) - std::log(0.25f)));
    EXPECT_NEAR(blend(0.0f, b), o * b, 1e-6);
}

// With L = 0.4 above H = 0.3, a value at or below L weighs 1 and any other value lies above H and
// weighs 0. So the result is b only when both values are at or below 0.4, and d otherwise.
TEST(CombineExposures, LAboveHGivesOnlyZeroOrOne) {
    for (float d : {0.0f, 0.1f, 0.3f, 0.4f, 0.6f, 0.9f})
        for (float b : {0.0f, 0.1f, 0.3f, 0.4f, 0.6f, 0.9f}) {
            const float r = blend(d, b, 0.4f, 0.3f);
            EXPECT_TRUE(r == d || r == b) << d << " " << b;
            EXPECT_EQ(r, (d <= 0.4f && b <= 0.4f) ? b : d);
        }
}

TEST(CombineExposures, UncoveredPixelsKeepTheDarkerExposure) {
    const int w = 8, h = 4;
    std::vector<float> dark(w * h * 3, 0.05f), bright(w * h * 3, 0.1f);
    auto D = make_combine_bitmap(w, h, dark);
    auto B = make_combine_bitmap(w, h, bright);
    // A shift of 1.5 makes column x read x+1.5, which is covered for x ≤ 5. There both uniform
    // values lie below L, so o = 1 and B's 0.1 is taken. Columns 6 and 7 keep D's 0.05.
    combine_exposures(*D, *B, shift_motion(1.5f, 0.0f), 0.25f, 0.5f, quiet);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(D->get_buffer()[(y * w + x) * 3], x + 1.5f <= w - 1 ? 0.1f : 0.05f) << x;
}

TEST(CombineExposures, SizesMustAgree) {
    const struct {
        int width, height;
        const char* message;
    } cases[] = {
        {3, 2, "Assertion 'LDRi.get_width() == width'"},
        {2, 1, "Assertion 'LDRi.get_height() == height'"},
    };
    // D is 2×2. A 3×2 B fails the width assertion and a 2×1 B fails the height assertion. Each
    // failure is a _nvserror_logic whose what() must match the expected text exactly.
    for (const auto& c : cases) {
        auto D = make_combine_bitmap(2, 2, std::vector<float>(12, 0.1f));
        auto B = make_combine_bitmap(c.width, c.height, std::vector<float>(c.width * c.height * 3, 0.1f));
        try {
            combine_exposures(*D, *B, _plane_motion_none(), 0.25f, 0.5f, quiet);
            ADD_FAILURE() << c.message;
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CombineExposures, MatchesPlaneResamplingAndIsThreadIndependent) {
    const int w = 120, h = 90;
    std::vector<float> dark(w * h * 3), bright(w * h * 3);
    for (int i = 0; i < w * h * 3; ++i) {
        // (i·7919) mod 1000 spreads dark over [0.002, 0.6). bright is three times dark plus a
        // small offset, capped at 1.
        dark[i] = 0.002f + 0.6f * ((i * 7919) % 1000) / 1000.0f;
        bright[i] = std::min(1.0f, dark[i] * 3.0f + 0.01f * (i % 5));
    }
    const shift_motion motion(1.25f, -0.75f, 0.004f);
    auto Bimg = make_combine_bitmap(w, h, bright);
    // The reference: planes moved first, then blended pixel by pixel.
    std::vector<float> expected = dark;
    {
        // Builds the reference. Each channel is split into its own plane, moved with
        // apply_plane_motion, interleaved again and blended without motion. Only pixels the motion
        // covers take the blended values; uncovered pixels keep dark.
        zel::_channel<float> planes[3] = {{w, h}, {w, h}, {w, h}};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < w * h; ++i)
                planes[c].data()[i] = bright[i * 3 + c];
            apply_plane_motion(planes[c], quiet, motion);
        }
        std::vector<float> moved(w * h * 3);
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c)
                moved[i * 3 + c] = planes[c].data()[i];
        auto Dref = make_combine_bitmap(w, h, dark);
        auto Mref = make_combine_bitmap(w, h, moved);
        combine_exposures(*Dref, *Mref, _plane_motion_none(), 0.05f, 0.4f, quiet);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (motion_covers(motion, x, y, w, h))
                    for (int c = 0; c < 3; ++c)
                        expected[(y * w + x) * 3 + c] = Dref->get_buffer()[(y * w + x) * 3 + c];
    }
    for (int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        auto D = make_combine_bitmap(w, h, dark);
        // Blending while sampling through the motion must match the reference bit for bit, under
        // both 1 and 8 threads.
        combine_exposures(*D, *Bimg, motion, 0.05f, 0.4f, quiet);
        EXPECT_EQ(std::memcmp(D->get_buffer().data(), expected.data(), expected.size() * 4), 0)
            << threads;
    }
}


// The blend written plainly: both weights from the logarithm of every
// pixel's largest sample, for every pixel the motion covers.
void plain_combine(std::vector<float>& d, const std::vector<float>& b, int w, int h,
                   const _plane_motion_base& M, float L, float H) {
    // An H above the float range is the largest float, an L that is not a
    // positive number is 0.
    const float lnL = L > 0.0f ? std::log(L) : -std::numeric_limits<float>::infinity();
    // Capping lnH at log(FLT_MAX) keeps the span finite when H is infinite.
    const float lnH = std::min(std::log(H), std::log(FLT_MAX)), span = lnH - lnL;
    auto weight = [&](float r, float g, float bl) {
        float m = std::log(std::max(r, std::max(g, bl)));
        // The comparison fails both for −inf (the logarithm of 0) and for NaN, so both become the
        // lowest finite float.
        m = m > -3.4028235e38f ? m : -3.4028235e38f;
        // The weight is 1 at or below L, falls linearly in the logarithm to 0 at H, and is 0 above
        // H. With L = 0.25 and H = 0.5, a largest sample of 0.35 weighs about 0.515.
        if (m <= lnL)
            return 1.0f;
        if (m <= lnH)
            return (lnH - m) / span;
        return 0.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sx, sy;
            M.source_point(x, y, sx, sy);
            // Points outside [0, w−1]×[0, h−1] keep the dark pixel. The negated form also skips
            // NaN coordinates.
            if (!(sx >= 0.0f && sy >= 0.0f && sx <= w - 1.0f && sy <= h - 1.0f))
                continue;
            float s[3];
            // Reads the interleaved bright frame with a row stride of w·3 and a pixel stride of 3.
            zel::hdri::detail::sample_inverse_distance(b.data(), w, h, std::int64_t(w) * 3, 3, sx, sy, s);
            float* p = &d[(std::size_t(y) * w + x) * 3];
            const float o = std::sqrt(weight(p[0], p[1], p[2]) * weight(s[0], s[1], s[2]));
            // Skipping o = 0 keeps p exactly. Without the skip, 0·s would be NaN for an infinite
            // or NaN s and would spoil the pixel.
            if (o == 0.0f)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = (1.0f - o) * p[c] + o * s[c];
        }
}

// Pixel values that probe the short cuts: 8-bit values, a spread over 20
// stops, values a few steps of float around L, H and their 2^-10 margins,
// and the special values.
std::vector<float> probing_frame(int w, int h, float L, float H, unsigned seed) {
    // For L and H, each at margins of 1 and 1 ± 2⁻¹⁰, collects 16 consecutive floats from 8 steps
    // below the edge to 7 above it. Edges that are not finite and positive, such as NaN or 0, are
    // skipped.
    std::vector<float> near;
    for (float edge : {L, H})
        for (double margin : {1.0, 1.0 - 1.0 / 1024.0, 1.0 + 1.0 / 1024.0}) {
            float x = static_cast<float>(double(edge) * margin);
            if (!std::isfinite(x) || x <= 0.0f)
                continue;
            for (int k = 0; k < 8; ++k)
                x = std::nextafter(x, 0.0f);
            for (int k = 0; k < 16; ++k, x = std::nextafter(x, FLT_MAX))
                near.push_back(x);
        }
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> special = {0.0f, -0.0f, -0.5f, 1e-40f, FLT_MAX, inf, -inf,
                                        std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(0, 99), code(0, 255);
    std::uniform_real_distribution<float> level(-18.0f, 2.0f);
    std::vector<float> v(std::size_t(w) * h * 3);
    // About 40% gamma-2.2 8-bit codes, 35% powers 2^[−18, 2), 22% values near the edges and 3%
    // special values. Samples go to the special values instead when no near values exist. A fixed
    // seed makes the frames reproducible.
    for (float& x : v) {
        const int k = kind(random);
        if (k < 40)
            x = std::pow(code(random) / 255.0f, 2.2f);
        else if (k < 75)
            x = std::exp2(level(random));
        else if (k < 97 && !near.empty())
            x = near[std::size_t(code(random)) % near.size()];
        else
            x = special[std::size_t(code(random)) % special.size()];
    }
    return v;
}

// Bit for bit, naming the first sample that differs.
::testing::AssertionResult same_bits(const std::vector<float>& got, const std::vector<float>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // memcmp compares bits, so a NaN matches only the same NaN bits, and −0 differs from 0.
        if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure()
                   << "sample " << i << " (pixel " << i / 3 << "): " << got[i] << " instead of " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

// The row loop (weights of 0 and 1 without the logarithm, a darker pixel of
// weight 0 kept without sampling, remembered logarithms) gives the plain
// blend bit for bit, for ordered, reversed, equal, degenerate and infinite
// bounds.
TEST(CombineExposures, RowLoopGivesThePlainBlendBitForBit) {
    const int w = 61, h = 37;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bounds are ordered, L exactly 2⁻⁷, reversed, equal, zero L, infinite H, extreme, zero
    // with infinite, NaN L and NaN H.
    const float bounds[][2] = {{0.05f, 0.4f}, {0.0078125f, 0.5f}, {0.4f, 0.3f}, {0.25f, 0.25f},
                               {0.0f, 0.5f},  {0.05f, inf},      {1e-30f, 1e30f}, {0.0f, inf},
                               {nan, 0.5f},   {0.05f, nan}};
    const shift_motion shifted(0.5f, -1.25f, 0.003f);
    const _plane_motion_none still;
    for (const auto& lh : bounds)
        for (const _plane_motion_base* motion : {static_cast<const _plane_motion_base*>(&still),
                                                 static_cast<const _plane_motion_base*>(&shifted)}) {
            const float L = lh[0], H = lh[1];
            const std::vector<float> dark = probing_frame(w, h, L, H, 1);
            const std::vector<float> bright = probing_frame(w, h, L, H, 2);
            std::vector<float> expected = dark;
            // The plain blend is computed once per pair of bounds and motion. Then both thread
            // counts must reproduce it.
            plain_combine(expected, bright, w, h, *motion, L, H);
            for (int threads : {1, 8}) {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                auto D = make_combine_bitmap(w, h, dark);
                auto B = make_combine_bitmap(w, h, bright);
                combine_exposures(*D, *B, *motion, L, H, quiet);
                const std::vector<float> got(D->get_buffer().data(), D->get_buffer().data() + expected.size());
                EXPECT_TRUE(same_bits(got, expected))
                    << "L " << L << " H " << H << " moved " << (motion == &shifted) << " threads " << threads;
            }
        }
}

// Exposures of a real bracket (finite samples, none negative) never blend
// into NaN or infinity, whatever the bounds: infinite, zero, NaN, negative,
// reversed.
TEST(CombineExposures, RealBracketNeverBlendsIntoNaNWhateverTheBounds) {
    const int w = 40, h = 30;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bounds include infinite, zero, NaN, negative, equal-zero and reversed values, as well as
    // an ordered pair.
    const float bounds[][2] = {{0.05f, inf}, {0.0f, inf},   {inf, inf},  {nan, 0.5f}, {-1.0f, 0.5f},
                               {0.05f, nan}, {nan, nan},    {0.0f, 0.0f}, {0.5f, 0.05f}, {0.05f, 0.4f}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> code(0, 255);
    std::vector<float> dark(w * h * 3), bright(w * h * 3);
    for (std::size_t i = 0; i < dark.size(); ++i) {
        // Dark samples are a quarter of a gamma-2.2 code and bright samples a full code, so every
        // sample is finite and none is negative.
        dark[i] = std::pow(code(random) / 255.0f, 2.2f) * 0.25f;
        bright[i] = std::pow(code(random) / 255.0f, 2.2f);
    }
    const shift_motion shifted(0.5f, -1.25f, 0.003f);
    const _plane_motion_none still;
    for (const auto& lh : bounds)
        for (const _plane_motion_base* motion : {static_cast<const _plane_motion_base*>(&still),
                                                 static_cast<const _plane_motion_base*>(&shifted)}) {
            auto D = make_combine_bitmap(w, h, dark);
            auto B = make_combine_bitmap(w, h, bright);
            combine_exposures(*D, *B, *motion, lh[0], lh[1], quiet);
            const float* d = D->get_buffer().data();
            for (std::size_t i = 0; i < dark.size(); ++i)
                ASSERT_TRUE(std::isfinite(d[i]))
                    << "L " << lh[0] << " H " << lh[1] << " moved " << (motion == &shifted) << " sample " << i;
        }
}

// The blend that curves the brighter exposure as it reads it gives what
// curving it in place and blending gives, bit for bit, and leaves it as it
// was.
TEST(CombineExposures, CurvingWhileBlendingEqualsCurvingFirst) {
    const int w = 53, h = 29;
    const std::vector<_img2img_curve_impl> curves = {
        {-3.0f, -1.0f, 0.5f, 0.25f, -1.0f, 1.0f, 0.0f},
        {-9.5f, -0.7f, 0.31f, 0.74f, -1.3f, 0.8f, -0.02f},
        {0.0f, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f},
    };
    const float bounds[][2] = {{0.05f, 0.4f}, {0.4f, 0.3f}, {0.0f, 0.5f}};
    for (const auto& impl : curves)
        for (const auto& lh : bounds) {
            const _img2img_curve curve(std::make_unique<_img2img_curve_impl>(impl));
            const std::vector<float> dark = probing_frame(w, h, lh[0], lh[1], 3);
            // The bright frame probes around 4L and 4H.
            const std::vector<float> bright = probing_frame(w, h, lh[0] * 4, lh[1] * 4, 4);
            auto Dref = make_combine_bitmap(w, h, dark);
            auto Bref = make_combine_bitmap(w, h, bright);
            // The reference curves the bright copy in place and then blends without motion.
            curve.apply(*Bref);
            combine_exposures(*Dref, *Bref, _plane_motion_none(), lh[0], lh[1], quiet);
            for (int threads : {1, 8}) {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                auto D = make_combine_bitmap(w, h, dark);
                auto B = make_combine_bitmap(w, h, bright);
                zel::hdri::detail::combine_exposures_curved(*D, *B, curve, lh[0], lh[1], quiet);
                EXPECT_EQ(std::memcmp(D->get_buffer().data(), Dref->get_buffer().data(), dark.size() * 4), 0)
                    << "L " << lh[0] << " H " << lh[1] << " threads " << threads;
                // The curved blend must leave the bright exposure's samples exactly as they were
                // given.
                EXPECT_EQ(std::memcmp(B->get_buffer().data(), bright.data(), bright.size() * 4), 0);
            }
        }
}

}  // namespace
