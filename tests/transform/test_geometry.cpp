// Crop, resize, quarter turns and free rotation: exact moves where values
// are moved unchanged, an independent area-average reference for shrinking,
// and results independent of the thread count.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/transformation/geometry.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "transform/geometry/resize_accessors.h"
#include "transform/transform_support.h"

namespace {

using transform_test::copy_image;
using transform_test::image_ptr;
using transform_test::recording_controller;
using transform_test::same_image;
using zel::_config_params;

// Fixture that only runs the shared library set-up before each test, so every test below can build
// images and run transforms through transform_test.
class Geometry : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// A w x h image whose every pixel differs: brightness across both parts of
// the lin-log form, chromaticities within the unit disc.
image_ptr pattern(int w, int h, float B0 = 0.5f) {
    // B is 0.05 + 0.9·|sin(...)|·(1 + x % 3), so it ranges over [0.05, 2.75]; e stays within ±0.3
    // and f within ±0.2, so the chromaticity radius never exceeds about 0.36. At (0, 0) this gives
    // B = 0.05, e = 0, f = 0.2.
    auto image = transform_test::make_image(w, h, B0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            transform_test::set_Qor(
                *image, x, y, 0.05 + 0.9 * std::fabs(std::sin(0.37 * x + 1.3 * y)) * (1 + x % 3),
                0.3 * std::sin(0.11 * x + 0.05 * y), 0.2 * std::cos(0.07 * x - 0.13 * y));
    return image;
}

// A gently varying image: no neighbour differences large enough for the
// enlargement's parabola to overshoot below zero light.
image_ptr smooth(int w, int h) {
    // B stays in [0.7, 1.3], e within ±0.2 and f within ±0.1, and neighbours differ by at most a
    // few hundredths.
    auto image = transform_test::make_image(w, h, 0.5f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            transform_test::set_Qor(*image, x, y, 1.0 + 0.3 * std::sin(0.4 * x + 0.25 * y),
                                    0.2 * std::sin(0.3 * x), 0.1 * std::cos(0.2 * y));
    return image;
}

// Every pixel gets the same (B, e, f), while B0 is fixed at 0.5 whatever B is.
image_ptr constant(int w, int h, double B, double e, double f) {
    auto image = transform_test::make_image(w, h, 0.5f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) transform_test::set_Qor(*image, x, y, B, e, f);
    return image;
}

// Each key is prefixed with the transform name and a dot, so {"width", L"30"} for "resize" becomes
// "resize.width". The controller is local, so progress reports from this helper are never checked.
void run(const char* name, zel::image::_internal_image& image,
         std::vector<std::pair<std::string, std::wstring>> params = {}) {
    _config_params p;
    for (const auto& [k, v] : params) p.set(std::string(name) + "." + k, v);
    recording_controller controller;
    transform_test::run(name, image, p, controller);
}

// Planes are indexed row first, so this helper swaps the (x, y) order into plane[y][x].
float px(const zel::_channel<float>& plane, int x, int y) { return plane[y][x]; }

// ---- crop ----

TEST_F(Geometry, CropKeepsTheExactRectangle) {
    // Right and bottom are exclusive: left 10 to right 50 gives width 40, and top 20 to bottom 60
    // gives height 40, so output (x, y) must equal source (x + 10, y + 20).
    auto image = pattern(100, 80);
    const auto before = copy_image(*image);
    recording_controller controller;
    _config_params p;
    p.set_int("crop.left", 10);
    p.set_int("crop.top", 20);
    p.set_int("crop.right", 50);
    p.set_int("crop.bottom", 60);
    transform_test::run("crop", *image, p, controller);
    ASSERT_EQ(image->get_width(), 40);
    ASSERT_EQ(image->get_height(), 40);
    EXPECT_EQ(image->get_B0(), before->get_B0());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(px(image->get_channel_B(), x, y),
                      px(before->get_channel_B(), x + 10, y + 20));
            ASSERT_EQ(px(image->get_channel_e(), x, y),
                      px(before->get_channel_e(), x + 10, y + 20));
            ASSERT_EQ(px(image->get_channel_f(), x, y),
                      px(before->get_channel_f(), x + 10, y + 20));
        }
    // One progress report per output row, 40 in all, with the last one 1.0.
    EXPECT_EQ(controller.reports.size(), 40u);
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
}

TEST_F(Geometry, CropBoundsAreCheckedAndDefaulted) {
    // On a 30 x 20 image the table shows the rules: missing bounds take the full image, a negative
    // left or top counts as 0, a negative bottom counts as the full height, and an empty area
    // (left equal to right, top equal to height) or one past the image or reversed is refused.
    struct row {
        std::vector<std::pair<std::string, std::wstring>> params;
        bool valid;
        int width, height;  // expected size when valid
    } rows[] = {
        {{}, true, 30, 20},
        {{{"left", L"-3"}, {"top", L"-5"}, {"right", L"7"}}, true, 7, 20},
        {{{"bottom", L"-1"}, {"top", L"19"}}, true, 30, 1},
        {{{"left", L"10"}, {"right", L"10"}}, false, 0, 0},
        {{{"right", L"31"}}, false, 0, 0},
        {{{"bottom", L"21"}}, false, 0, 0},
        {{{"top", L"20"}}, false, 0, 0},
        {{{"left", L"12"}, {"right", L"5"}}, false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.params.size()) + " params");
        auto image = pattern(30, 20);
        const auto before = copy_image(*image);
        // A refused area must throw before anything is changed, so the image is compared with its
        // copy afterwards.
        if (!r.valid) {
            try {
                run("crop", *image, r.params);
                ADD_FAILURE() << "accepted";
            } catch (const zel::_nvserror_bad_argument& e) {
                EXPECT_STREQ(e.what(), "Invalid crop area");
            }
            EXPECT_TRUE(same_image(*image, *before));
            continue;
        }
        run("crop", *image, r.params);
        EXPECT_EQ(image->get_width(), r.width);
        EXPECT_EQ(image->get_height(), r.height);
    }
}

// ---- quarter turns ----

TEST_F(Geometry, QuarterTurnsMovePixels) {
    // A 3 x 2 image turned clockwise becomes 2 x 3, each pixel moving from (x, y) to (h - 1 - y,
    // x), here (1 - y, x).
    auto image = pattern(3, 2);
    const auto before = copy_image(*image);
    run("rotcw", *image);
    ASSERT_EQ(image->get_width(), 2);
    ASSERT_EQ(image->get_height(), 3);
    // The top-right pixel is the old top-left one; (x, y) -> (h - 1 - y, x).
    EXPECT_EQ(px(image->get_channel_B(), 1, 0), px(before->get_channel_B(), 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(px(image->get_channel_B(), 1 - y, x), px(before->get_channel_B(), x, y));
            EXPECT_EQ(px(image->get_channel_f(), 1 - y, x), px(before->get_channel_f(), x, y));
        }
    // Counter-clockwise moves (x, y) to (y, w - 1 - x), here (y, 2 - x).
    auto ccw = copy_image(*before);
    run("rotccw", *ccw);
    ASSERT_EQ(ccw->get_width(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px(ccw->get_channel_e(), y, 2 - x), px(before->get_channel_e(), x, y));
}

TEST_F(Geometry, QuarterTurnsComposeToTheIdentity) {
    // Sizes of one pixel, one column, odd and non-square dimensions; four turns each way and every
    // mixed round trip must give back the original image.
    for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {131, 67}, {200, 300}}) {
        SCOPED_TRACE(w);
        const auto before = pattern(w, h);
        auto image = copy_image(*before);
        for (int i = 0; i < 4; ++i) run("rotcw", *image);
        EXPECT_TRUE(same_image(*image, *before));
        for (int i = 0; i < 4; ++i) run("rotccw", *image);
        EXPECT_TRUE(same_image(*image, *before));
        run("rotcw", *image);
        run("rotccw", *image);
        EXPECT_TRUE(same_image(*image, *before));
        run("rotccw", *image);
        run("rotccw", *image);
        run("rotcw", *image);
        run("rotcw", *image);
        EXPECT_TRUE(same_image(*image, *before));
    }
}

TEST_F(Geometry, QuarterTurnProgressAndCancel) {
    auto image = pattern(5, 4);
    recording_controller controller;
    transform_test::run("rotcw", *image, _config_params(), controller);
    // The values fit each of the three planes covering 0.33 of the progress in four row steps:
    // after the fourth row of the first plane 0.33, after the last row of the third 0.99, then a
    // final 1.0.
    ASSERT_EQ(controller.reports.size(), 13u);  // 3 planes x 4 rows, then 1
    EXPECT_NEAR(controller.reports[3], 0.33f, 1e-6);
    EXPECT_NEAR(controller.reports[11], 0.99f, 1e-6);
    EXPECT_EQ(controller.reports.back(), 1.0f);
    // A cancelled turn leaves the image as it was.
    const auto before = copy_image(*image);
    // A controller constructed with 6 makes the run throw _nvserror_cancelled, and the image must
    // still equal its copy.
    recording_controller cancel(6);
    EXPECT_THROW(transform_test::run("rotccw", *image, _config_params(), cancel),
                 zel::_nvserror_cancelled);
    EXPECT_TRUE(same_image(*image, *before));
}

// ---- free rotation ----

TEST_F(Geometry, RotationAngleReducesModulo360) {
    using zel::transformation::reduce_rotation_degrees;
    // Results lie in [-180, 180): 180 and -180 both give -180, 190 gives -170, 725 gives 5 and
    // -725 gives -5; the 1e9 row computes its expectation the same way from fmod.
    struct row {
        float in, out;
    } rows[] = {{0, 0},
                {190, -170},
                {-190, 170},
                {360, 0},
                {-360, 0},
                {180, -180},
                {-180, -180},
                {540, -180},
                {725, 5},
                {-725, -5},
                {1e9f, std::fmod(1e9f, 360.0f) >= 180 ? std::fmod(1e9f, 360.0f) - 360
                                                      : std::fmod(1e9f, 360.0f)},
                {179.5f, 179.5f}};
    for (const row& r : rows) EXPECT_EQ(reduce_rotation_degrees(r.in), r.out) << r.in;
    // A NaN or infinite angle reduces to 0, which makes the rotation do nothing.
    EXPECT_EQ(reduce_rotation_degrees(std::nanf("")), 0.0f);
    EXPECT_EQ(reduce_rotation_degrees(INFINITY), 0.0f);
}

TEST_F(Geometry, RotationsThatDoNothing) {
    // Multiples of 360, NaN, and angles as small as 0.005 and -0.009 degrees leave the image
    // unchanged and produce no progress reports at all.
    for (const wchar_t* angle : {L"0", L"0.005", L"-0.009", L"360", L"-360", L"720", L"nan"}) {
        auto image = pattern(20, 10);
        const auto before = copy_image(*image);
        recording_controller controller;
        _config_params p;
        p.set("rotate.angle", angle);
        transform_test::run("rotate", *image, p, controller);
        EXPECT_TRUE(same_image(*image, *before)) << angle;
        EXPECT_TRUE(controller.reports.empty());
    }
}

// Each pair reduces to the same angle, so both runs must give identical images, including 180
// against -180.
TEST_F(Geometry, RotationByEquivalentAnglesIsIdentical) {
    const auto source = pattern(41, 29);
    for (auto [a, b] :
         {std::pair{L"190", L"-170"}, {L"-190", L"170"}, {L"370", L"10"}, {L"180", L"-180"}}) {
        auto x = copy_image(*source);
        auto y = copy_image(*source);
        run("rotate", *x, {{"angle", a}});
        run("rotate", *y, {{"angle", b}});
        EXPECT_TRUE(same_image(*x, *y)) << a;
    }
}

// For a 3 x 1 image at 30 degrees the new width is ceil(3·cos 30 + 1·sin 30) = ceil(3.098) = 4 and
// the height ceil(3·sin 30 + 1·cos 30) = ceil(2.366) = 3; quarter and half turns keep or swap the
// sides exactly.
TEST_F(Geometry, RotationCanvasSizes) {
    struct row {
        int w, h;
        const wchar_t* angle;
        int new_w, new_h;
    } rows[] = {
        {100, 100, L"90", 100, 100},
        {100, 100, L"45", static_cast<int>(std::ceil(100 * std::sqrt(2.0) * 0.99999988)),
         static_cast<int>(std::ceil(100 * std::sqrt(2.0) * 0.99999988))},
        {40, 10, L"-90", 10, 40},
        {40, 10, L"180", 40, 10},
        {3, 1, L"30", 4, 3},
    };
    for (const row& r : rows) {
        auto image = pattern(r.w, r.h);
        run("rotate", *image, {{"angle", r.angle}});
        EXPECT_EQ(image->get_width(), r.new_w) << r.angle;
        EXPECT_EQ(image->get_height(), r.new_h) << r.angle;
    }
}

// Pixel (x, y) must match source (22 - x, 16 - y); both D and E are checked to a tolerance
// relative to D.
TEST_F(Geometry, HalfTurnTurnsThePictureUpsideDown) {
    const auto source = pattern(23, 17);
    auto image = copy_image(*source);
    run("rotate", *image, {{"angle", L"180"}});
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const auto got = transform_test::get_DEF(*image, x, y);
            const auto want = transform_test::get_DEF(*source, 22 - x, 16 - y);
            ASSERT_NEAR(got.D, want.D, 1e-3 * want.D + 1e-6) << x << " " << y;
            ASSERT_NEAR(got.E, want.E, 1e-3 * want.D + 1e-6);
        }
}

// At 30 degrees the four corners of the enlarged canvas lie outside the source and must be exactly
// black.
TEST_F(Geometry, RotatedConstantImageHasBlackCornersOnly) {
    auto image = constant(60, 40, 0.8, 0.1, -0.05);
    run("rotate", *image, {{"angle", L"30"}});
    const int w = image->get_width(), h = image->get_height();
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(px(image->get_channel_B(), x, y), 0.0f);
    // Every pixel whose four neighbours lie inside keeps the colour; border
    // pixels use the inside neighbours renormalised, so also keep it.
    int covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto q = transform_test::get_Qor(*image, x, y);
            if (q.B == 0) continue;
            ++covered;
            ASSERT_NEAR(q.B, 0.8, 1e-5) << x << " " << y;
            ASSERT_NEAR(q.e, 0.1, 1e-5);
            ASSERT_NEAR(q.f, -0.05, 1e-5);
        }
    // Rotation keeps area, so the covered pixel count must stay within 5% of the source's 2400.
    EXPECT_NEAR(covered, 60 * 40, 60 * 40 * 0.05);
}

// Comparing with rotccw shows that a positive angle turns the picture counter-clockwise.
TEST_F(Geometry, RotationHitsSourceCentresExactly) {
    // A quarter turn through the free rotation: every destination centre
    // maps onto a source centre (up to float rounding of the position).
    const auto source = pattern(9, 9);
    auto image = copy_image(*source);
    run("rotate", *image, {{"angle", L"90"}});
    ASSERT_EQ(image->get_width(), 9);
    auto turned = copy_image(*source);
    run("rotccw", *turned);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_NEAR(transform_test::get_DEF(*image, x, y).D,
                        transform_test::get_DEF(*turned, x, y).D, 1e-4);
}

// ---- resize ----

TEST_F(Geometry, ResizeThatDoesNothing) {
    // No parameters, a width equal to the current one, a zero width with a negative height, and a
    // non-numeric height all leave the image as it is.
    for (auto params : std::vector<std::vector<std::pair<std::string, std::wstring>>>{
             {}, {{"width", L"30"}}, {{"width", L"0"}, {"height", L"-4"}}, {{"height", L"x"}}}) {
        auto image = pattern(30, 20);
        const auto before = copy_image(*image);
        run("resize", *image, params);
        EXPECT_TRUE(same_image(*image, *before));
    }
    auto image = pattern(30, 20);
    // A zero width keeps the current width while the height changes, giving 30 x 7.
    run("resize", *image, {{"width", L"0"}, {"height", L"7"}});
    EXPECT_EQ(image->get_width(), 30);
    EXPECT_EQ(image->get_height(), 7);
}

// Targets shrink and enlarge each axis separately (2 x 50, 100 x 7) as well as together; a
// constant image must stay constant, B within 6e-5.
TEST_F(Geometry, ResizeKeepsAConstantImageConstant) {
    const std::pair<int, int> sizes[] = {{1, 1},   {3, 3},   {2, 50},   {17, 5}, {100, 7},
                                         {7, 100}, {45, 31}, {250, 20}, {8, 9}};
    for (auto [a, b] : sizes) {
        auto image = constant(17, 11, 3.0, -0.2, 0.15);
        run("resize", *image, {{"width", std::to_wstring(a)}, {"height", std::to_wstring(b)}});
        ASSERT_EQ(image->get_width(), a);
        ASSERT_EQ(image->get_height(), b);
        for (int y = 0; y < b; ++y)
            for (int x = 0; x < a; ++x) {
                const auto q = transform_test::get_Qor(*image, x, y);
                ASSERT_NEAR(q.B, 3.0, 6e-5) << a << "x" << b << " at " << x << "," << y;
                ASSERT_NEAR(q.e, -0.2, 1e-5);
                ASSERT_NEAR(q.f, 0.15, 1e-5);
            }
    }
}

// Enlarging one pixel to 3 x 3 must copy it exactly into all nine.
TEST_F(Geometry, EnlargingOnePixelOrOneRow) {
    auto image = constant(1, 1, 0.7, 0.05, 0.02);
    run("resize", *image, {{"width", L"3"}, {"height", L"3"}});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px(image->get_channel_B(), x, y), px(image->get_channel_B(), 0, 0));
    // One row: its rows are copies of the enlarged row.
    auto row = pattern(5, 1);
    run("resize", *row, {{"width", L"5"}, {"height", L"3"}});
    for (int x = 0; x < 5; ++x) {
        EXPECT_NEAR(px(row->get_channel_B(), x, 0), px(row->get_channel_B(), x, 2), 1e-6);
        EXPECT_NEAR(px(row->get_channel_B(), x, 1), px(row->get_channel_B(), x, 2), 1e-6);
    }
}

// 13 x 8 to 39 x 24 is exactly three times on each axis, so each source pixel corresponds to nine
// destination pixels and the destination sum divided by 9 must equal the source sum in linear D,
// E, F.
TEST_F(Geometry, TripleEnlargementPreservesTheLinearMean) {
    const auto source = smooth(13, 8);
    auto image = copy_image(*source);
    run("resize", *image, {{"width", L"39"}, {"height", L"24"}});
    double before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 13; ++x) {
            const auto d = transform_test::get_DEF(*source, x, y);
            before[0] += d.D, before[1] += d.E, before[2] += d.F;
        }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 39; ++x) {
            const auto d = transform_test::get_DEF(*image, x, y);
            after[0] += d.D / 9, after[1] += d.E / 9, after[2] += d.F / 9;
        }
    // All three channels use a tolerance relative to the D sum.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[c], 1e-4 * std::fabs(before[0]));
}

// Reads count raw 4-byte floats in the machine's byte order from the resize test data directory; a
// short file is flagged through gcount, and the floats not read stay zero.
std::vector<float> read_f32(const std::string& name, size_t count) {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/resize/" + name, std::ios::binary);
    std::vector<float> data(count);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(count * 4));
    EXPECT_EQ(static_cast<size_t>(in.gcount()), count * 4) << name;
    return data;
}

// Each line of cases.txt holds a name, the source size w h, the target size a b, and two files;
// each file stores the D plane, then E, then F.
TEST_F(Geometry, ShrinkingMatchesTheAreaAverageReference) {
    std::ifstream cases(std::string(ZEL_TEST_DATA_DIR) + "/resize/cases.txt");
    ASSERT_TRUE(cases.good());
    std::string line;
    int count = 0;
    while (std::getline(cases, line)) {
        std::istringstream fields(line);
        std::string name, source_file, expected_file;
        int w, h, a, b;
        fields >> name >> w >> h >> a >> b >> source_file >> expected_file;
        SCOPED_TRACE(name);
        const std::vector<float> src = read_f32(source_file, 3 * w * h);
        const std::vector<float> want = read_f32(expected_file, 3 * a * b);
        auto image = transform_test::make_image(w, h, 1.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                transform_test::set_DEF(*image, x, y, {src[i], src[w * h + i], src[2 * w * h + i]});
            }
        run("resize", *image, {{"width", std::to_wstring(a)}, {"height", std::to_wstring(b)}});
        ASSERT_EQ(image->get_width(), a);
        ASSERT_EQ(image->get_height(), b);
        for (int y = 0; y < b; ++y)
            for (int x = 0; x < a; ++x) {
                const int i = y * a + x;
                const auto got = transform_test::get_DEF(*image, x, y);
                const double tol = 2e-5 * want[i] + 1e-6;
                ASSERT_NEAR(got.D, want[i], tol) << x << "," << y;
                ASSERT_NEAR(got.E, want[a * b + i], tol) << x << "," << y;
                ASSERT_NEAR(got.F, want[2 * a * b + i], tol) << x << "," << y;
            }
        ++count;
    }
    // Exactly seven cases must have been read, so a file that stops early or cannot be parsed
    // fails here.
    EXPECT_EQ(count, 7);
}

// The same result with one thread and with many.
TEST_F(Geometry, ResultsDoNotDependOnTheThreadCount) {
    // Shrinking (97 x 61), enlarging (701 x 433), shrinking one axis while enlarging the other
    // (150 x 641), free rotation and a quarter turn, all from a 300 x 200 source.
    struct row {
        const char* name;
        std::vector<std::pair<std::string, std::wstring>> params;
    } rows[] = {
        {"resize", {{"width", L"97"}, {"height", L"61"}}},
        {"resize", {{"width", L"701"}, {"height", L"433"}}},
        {"resize", {{"width", L"150"}, {"height", L"641"}}},
        {"rotate", {{"angle", L"5"}}},
        {"rotcw", {}},
    };
    const auto source = pattern(300, 200);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto one = copy_image(*source);
        {
            // The global_control limit applies only inside this block; its destructor lifts it
            // before the next run.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            run(r.name, *one, r.params);
        }
        auto many = copy_image(*source);
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            run(r.name, *many, r.params);
        }
        EXPECT_TRUE(same_image(*one, *many));
    }
}

// Rows asked for in any order give the rows asked for in sequence.
TEST_F(Geometry, ShrinkAccessorServesRowsInAnyOrder) {
    // A 40 x 97 source shrunk to 33 x 29; the reference rows are read from one chain strictly in
    // order.
    const auto source = pattern(40, 97);
    const float B0 = source->get_B0();
    auto sequential = zel::transformation::resize::build_chain(
        source->get_channel_B(), source->get_channel_e(), source->get_channel_f(), B0, 33, 29);
    std::vector<std::vector<float>> rows(29);
    zel::transformation::resize::_row row(33);
    for (int y = 0; y < 29; ++y) {
        sequential->get_row(y, row);
        rows[y] = row.D;
    }
    std::vector<int> order(29);
    for (int i = 0; i < 29; ++i) order[i] = i;
    // A fixed seed keeps the five shuffled orders the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        // Each round builds a new chain, so rows read in earlier rounds cannot affect it.
        auto chain = zel::transformation::resize::build_chain(
            source->get_channel_B(), source->get_channel_e(), source->get_channel_f(), B0, 33, 29);
        for (int y : order) {
            chain->get_row(y, row);
            ASSERT_EQ(row.D, rows[y]) << y;
            // Asking for y + 1 straight after y tests that continuing from a randomly chosen row
            // still matches the sequential result.
            if (y + 1 < 29) {  // and a continuing row right after
                chain->get_row(y + 1, row);
                ASSERT_EQ(row.D, rows[y + 1]) << y + 1;
            }
        }
    }
}

// A cancelled resize or rotation leaves the image as it was.
TEST_F(Geometry, CancelledResamplingLeavesTheImage) {
    // Cancelling during a shrink, during an enlargement, and early or late in a rotation; each
    // case must leave the image equal to its copy.
    struct row {
        const char* name;
        std::vector<std::pair<std::string, std::wstring>> params;
        int cancel_at;
    } rows[] = {
        {"resize", {{"width", L"10"}, {"height", L"10"}}, 3},
        {"resize", {{"width", L"60"}, {"height", L"50"}}, 3},
        {"rotate", {{"angle", L"20"}}, 5},
        {"rotate", {{"angle", L"20"}}, 30},
    };
    for (const row& r : rows) {
        auto image = pattern(30, 20);
        const auto before = copy_image(*image);
        recording_controller cancel(r.cancel_at);
        _config_params p;
        for (const auto& [k, v] : r.params) p.set(std::string(r.name) + "." + k, v);
        EXPECT_THROW(transform_test::run(r.name, *image, p, cancel), zel::_nvserror_cancelled);
        EXPECT_TRUE(same_image(*image, *before)) << r.name << " " << r.cancel_at;
    }
}

// 2,000,000,000 x 2,000,000,000 is 4e18 pixels, more than an int can hold; the resize must throw
// an _nvserror and leave the 4 x 4 image unchanged.
TEST_F(Geometry, OversizedTargetsAreRefused) {
    auto image = pattern(4, 4);
    const auto before = copy_image(*image);
    EXPECT_THROW(run("resize", *image, {{"width", L"2000000000"}, {"height", L"2000000000"}}),
                 zel::_nvserror);
    EXPECT_TRUE(same_image(*image, *before));
}

}  // namespace
