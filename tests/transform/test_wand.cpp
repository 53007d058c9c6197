// Dynamic range mapping (the seven wand members): checks and messages, the
// averaging radius and the global gamma, the reference brightness each family
// leaves behind, bounds on a scene spanning 1e-3 .. 1e3, uniform and flat
// images, the independence of the image size, threads, progress and
// cancellation.
//
// The last stage of the contrast and shadow/highlight families runs the
// catalogue's "chroma" transformation by name. Where the library does not
// have it yet, that stage raises not-implemented after every brightness stage
// has run: the checks on B and B0 still hold then, and the checks that need
// the finished colour planes are skipped with a message.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "transform/tone/wand_shl_curve.h"
#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using transform_test::same_image;
using zel::_channel;
using zel::_config_params;

const char* const WAND_MEMBERS[] = {"wand-contrast",   "2wand-contrast", "3wand-contrast",
                               "wand-highlights", "wand-shl",       "2wand-shl",
                               "3wand-shl"};

bool is_shl(const std::string& name) { return name.find("wand-shl") != std::string::npos; }

// The application's four modes.
const char* const MODES[] = {"wand-contrast", "3wand-contrast", "3wand-shl", "wand-highlights"};

// A smooth scene whose linear brightness spans 1e-3 .. 1e3 (B0 0.18), with
// mild colours, defined on [0, 1]^2 so that any size shows the same scene.
transform_test::image_ptr wand_scene(int width, int height) {
    auto image = transform_test::make_image(width, height, 0.18f);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const double u = (col + 0.5) / width, v = (row + 0.5) / height;
            const double s = std::sin(5.0 * u + 1.0) * std::cos(3.0 * v - 0.5);
            transform_test::set_Qor(*image, col, row, std::pow(10.0, 3.0 * s),
                                    0.15 * std::sin(4.0 * v), 0.1 * std::cos(6.0 * u));
        }
    return image;
}

// Runs a member; false when it stopped at the chroma stage because the
// library has no "chroma" yet.
bool run_wand(const std::string& name, zel::image::_internal_image& image,
              const _config_params& params, zel::_task_controller& controller) {
    try {
        transform_test::run(name, image, params, controller);
        return true;
    } catch (const zel::_nvserror_not_implemented& e) {
        if (std::string(e.what()).find("chroma") == std::string::npos) throw;
        return false;
    }
}

// Whether the library has "chroma".
bool chroma_available() {
    auto image = transform_test::make_image(2, 2, 0.5f);
    _config_params params;
    params.set_float("chroma.gain", 1.1f);
    recording_controller controller;
    try {
        transform_test::run("chroma", *image, params, controller);
        return true;
    } catch (const zel::_nvserror_not_implemented&) {
        return false;
    }
}

#define SKIP_WITHOUT_CHROMA()                                                                \
    if (!chroma_available())                                                                 \
    GTEST_SKIP() << "the library has no \"chroma\" transformation yet; the colour stage of " \
                    "the dynamic range mappings cannot be checked"

class Wand : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// ---- checks ----

TEST_F(Wand, ChecksRunInOrderWithTheirMessages) {
    using kv = std::vector<std::pair<std::string, float>>;
    struct row {
        const char* name;
        kv params;
        const char* message;  // null: accepted
    } rows[] = {
        {"wand-contrast", {{"contrast", 174.9f}}, "wand-contrast contrast should be >= 175"},
        {"2wand-contrast",
         {{"contrast", 0}, {"Bmax", 0}},
         "wand-contrast contrast should be >= 175"},
        {"3wand-contrast", {{"Bmax", 0}}, "wand-contrast Bmax should be positive"},
        {"3wand-contrast",
         {{"contrast", 100}, {"maskthreshold", -1}},
         "wand-contrast contrast should be >= 175"},
        {"3wand-contrast",
         {{"Bmax", -1}, {"gridradius", 0}},
         "wand-contrast Bmax should be positive"},
        {"3wand-contrast",
         {{"maskthreshold", -0.5f}, {"gridradius", 0}},
         "maskthreshold should be non-negative"},
        {"3wand-contrast", {{"gridradius", 0}}, "gridradius should be positive"},
        {"wand-contrast", {{"contrast", 175}, {"Bmax", 1e-30f}}, nullptr},
        {"wand-shl", {{"contrast", 174.9f}}, "wand-shl contrast should be >= 175"},
        {"2wand-shl", {{"Bmax", 0}}, "wand-shl Bmax should be positive"},
        {"3wand-shl",
         {{"contrast", 1}, {"Bmax", 0}, {"gridradius", 0}},
         "wand-shl contrast should be >= 175"},
        {"3wand-shl", {{"maskthreshold", -1}}, "maskthreshold should be non-negative"},
        {"3wand-shl", {{"gridradius", -3}}, "gridradius should be positive"},
        {"3wand-shl", {{"contrast", 175}, {"maskthreshold", 0}}, nullptr},
        {"wand-highlights", {{"Bavg", -5}}, nullptr},  // no check: the mean is used
    };
    for (const row& r : rows) {
        std::string trace = r.name;
        for (const auto& [k, v] : r.params) trace += " " + k + "=" + std::to_string(v);
        SCOPED_TRACE(trace);
        auto image = wand_scene(40, 30);
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        for (const auto& [k, v] : r.params) params.set_float(std::string(r.name) + "." + k, v);
        recording_controller controller;
        if (!r.message) {
            EXPECT_NO_THROW(run_wand(r.name, *image, params, controller));
            continue;
        }
        try {
            transform_test::run(r.name, *image, params, controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

// ---- radius and gamma ----

TEST_F(Wand, MaskRadiusIsOnePercentOfTheShortSideWithin20And100) {
    struct row {
        int width, height;
        float R;
    } rows[] = {{10, 10, 20}, {3000, 2000, 20}, {2000, 2600, 20}, {2400, 2600, 24}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        auto image = transform_test::make_image(r.width, r.height, 0.5f);
        EXPECT_EQ(zel::transformation::wand_mask_radius(*image), r.R);
    }
    // The upper bound (100 from a short side of 10000 on) would need a
    // 100 Mpx image; 1 % of the short side is held there by the same clamp.
}

TEST_F(Wand, GammaBringsTheBrightestPixelToLnContrastOver16) {
    struct row {
        float bmax, contrast, gamma;
    } rows[] = {
        {1.0005f, 1000, 1},
        {1.0009f, 1000, 1},
        {0.5f, 1000, 1},
        {5.0f, 1000, static_cast<float>((std::log(62.5) - 1) / 4)},
        {11.0f, 175, static_cast<float>((std::log(175.0 / 16) - 1) / 10)},
        {3.0f, 3000, static_cast<float>((std::log(187.5) - 1) / 2)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "bmax " << r.bmax << " contrast " << r.contrast);
        auto image = transform_test::make_image(5, 4, 0.5f);
        std::fill_n(image->get_channel_B().data(), 20, 0.3f);
        image->get_channel_B()[2][3] = r.bmax;
        EXPECT_NEAR(zel::transformation::wand_contrast_gamma(*image, r.contrast), r.gamma,
                    1e-6f * std::fabs(r.gamma));
    }
}

// ---- invariants ----

// After the shadow/highlight family the reference brightness is
// 32 Bmax / contrast: the brightest average lands at Bmax / 2.
TEST_F(Wand, ShlFamilyLeavesB0At32BmaxOverContrast) {
    for (const char* name : {"wand-shl", "2wand-shl", "3wand-shl"})
        for (float contrast : {175.0f, 1000.0f})
            for (float Bmax : {1.416372f, 0.5f}) {
                SCOPED_TRACE(testing::Message()
                             << name << " contrast " << contrast << " Bmax " << Bmax);
                auto image = wand_scene(60, 40);
                _config_params params;
                params.set_float(std::string(name) + ".contrast", contrast);
                params.set_float(std::string(name) + ".Bmax", Bmax);
                recording_controller controller;
                run_wand(name, *image, params, controller);
                EXPECT_NEAR(image->get_B0(), 32.0 * Bmax / contrast, 2e-5 * 32 * Bmax / contrast);
            }
}

// "wand-highlights" scales B0 so that the mean brightness becomes 0.25494695.
TEST_F(Wand, HighlightsMapTheMeanToMidGrey) {
    for (float Bavg : {0.0f, -1.0f, 0.1f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "Bavg " << Bavg);
        auto image = wand_scene(60, 40);
        const double mean = zel::image::mean_brightness(*image);
        const double used = Bavg > 0 ? Bavg : mean;
        const double expected = 0.18 * 0.25494695 / used;
        _config_params params;
        params.set_float("wand-highlights.Bavg", Bavg);
        recording_controller controller;
        transform_test::run("wand-highlights", *image, params, controller);
        EXPECT_NEAR(image->get_B0(), expected, 2e-5 * expected);
        EXPECT_EQ(controller.reports.back(), 1.0f);
    }
}

TEST_F(Wand, OutputsStayWithinTheLinLogRange) {
    for (const char* name : WAND_MEMBERS) {
        SCOPED_TRACE(name);
        auto image = wand_scene(90, 60);
        recording_controller controller;
        const bool complete = run_wand(name, *image, _config_params(), controller);
        const float B0 = image->get_B0();
        const float top = static_cast<float>(1 + std::log(FLT_MAX / static_cast<double>(B0)));
        ASSERT_TRUE(std::isfinite(B0) && B0 > 0);
        for (int i = 0; i < 90 * 60; ++i) {
            const float b = image->get_channel_B().data()[i];
            ASSERT_TRUE(b >= 0.0f && b <= top) << i << ": " << b;
        }
        if (complete) EXPECT_TRUE(image->is_valid());
    }
}

// A uniform image comes out uniform from every member, never with an error.
// The last case leaves the shl family an average whose mean lies just above
// 1, within the width at which the shadow segment counts as collapsed.
TEST_F(Wand, UniformImageStaysUniform) {
    const struct {
        int width, height;
        float B0, b;
    } cases[] = {{50, 40, 0.18f, 0.2f},
                 {50, 40, 0.18f, 1.0f},
                 {50, 40, 0.18f, 4.0f},
                 {32, 24, 0.3f, 1.0100503f}};
    for (const char* name : WAND_MEMBERS)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " b " << c.b);
            const int n = c.width * c.height;
            auto image = transform_test::make_image(c.width, c.height, c.B0);
            std::fill_n(image->get_channel_B().data(), n, c.b);
            std::fill_n(image->get_channel_e().data(), n, 0.1f);
            std::fill_n(image->get_channel_f().data(), n, -0.05f);
            recording_controller controller;
            run_wand(name, *image, _config_params(), controller);
            const float* B = image->get_channel_B().data();
            const float* e = image->get_channel_e().data();
            for (int i = 1; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(B[i]));
                ASSERT_NEAR(B[i], B[0], 1e-5f * std::max(1.0f, std::fabs(B[0]))) << i;
                ASSERT_NEAR(e[i], e[0], 1e-6f) << i;
            }
        }
}

// The shl tone curve of the average (a pixel equal to its average) is
// continuous and rising for means and largest averages near 1, where either
// segment may collapse: no step between neighbouring averages exceeds what
// the steeper slope allows, and the curve never falls. It starts at 1 and
// ends at most at Lmax (or M when both segments collapsed).
TEST_F(Wand, ShlToneCurveIsContinuousAndRisingNearOne) {
    const float contrast = 1000.0f;
    const float Lmax = 1.0f + std::log(contrast / 64.0f);
    std::vector<float> levels = {1.0f};
    for (float d : {1e-6f, 1e-5f, 1e-4f, 5e-4f, 1e-3f, 1.1e-3f, 1e-2f}) {
        levels.push_back(1.0f - d);
        levels.push_back(1.0f + d);
    }
    levels.push_back(1.5f);
    levels.push_back(4.0f);
    for (float m : levels)
        for (float M : levels) {
            if (m < 1.0f || M < m) continue;  // below a mean of 1 the curve is not applied
            SCOPED_TRACE(testing::Message() << "m " << m << " M " << M);
            const auto curve = zel::transformation::wand::_shl_curve::make(m, M, contrast);
            const float slope = std::max({curve.gs, curve.gh, 1.0f});
            // A grid over [0.9, M + 0.02] that holds m, M and their neighbours.
            std::vector<float> grid;
            for (int i = 0; i <= 4000; ++i)
                grid.push_back(0.9f + (M + 0.02f - 0.9f) * static_cast<float>(i) / 4000.0f);
            for (float x : {m, M})
                for (float y : {std::nextafter(x, 0.0f), x, std::nextafter(x, 2 * x)})
                    grid.push_back(y);
            grid.push_back(1.0f);
            std::sort(grid.begin(), grid.end());
            // One float step of a moves the result by up to the slope times
            // that step; the values themselves round at about 4e-7.
            const float rounding = 2.4e-7f * slope * (M + 0.02f) + 4e-6f;
            EXPECT_FLOAT_EQ(curve(1.0f, 1.0f), 1.0f);
            EXPECT_LE(curve(M, M), std::max(Lmax, M) + rounding);
            for (std::size_t i = 1; i < grid.size(); ++i) {
                const float a0 = grid[i - 1], a1 = grid[i];
                const float t0 = curve(a0, a0), t1 = curve(a1, a1);
                ASSERT_GE(t1, t0 - rounding) << "falls between " << a0 << " and " << a1;
                ASSERT_LE(t1 - t0, 2.0f * slope * (a1 - a0) + rounding)
                    << "steps between " << a0 << " and " << a1;
            }
        }
}

// A neutral image (b 1.5) with an average ramp from 0.9995 to 1.0015 over
// the columns (mean 1.0005, largest 1.0015: the shadow segment collapses).
// The curve used to jump by Lmid - m (0.87) at the mean, and the finished
// row by 1.6 between two columns; now the highlight segment starts where the
// shadow one ends. The curve over the row rises without a step larger than
// its slope allows; after the finishing passes (two local-contrast passes,
// gamma 1.2 and 2.5) no step between neighbouring columns exceeds twice that.
TEST_F(Wand, ShlToneCurveHasNoStepAtTheMean) {
    const int w = 40, h = 40;
    auto image = transform_test::make_image(w, h, 0.3f);
    std::fill_n(image->get_channel_B().data(), w * h, 1.5f);
    _channel<float> average(w, h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            average[row][col] = 0.9995f + 0.002f * static_cast<float>(col) / (w - 1);
    double sum = 0;
    for (int i = 0; i < w * h; ++i) sum += average.data()[i];
    const float m = static_cast<float>(sum / (w * h)), M = average[0][w - 1];
    const auto curve = zel::transformation::wand::_shl_curve::make(m, M, 1000.0f);
    const float* a = average[20];
    const float largest_step = std::max(curve.gs, curve.gh) * (a[1] - a[0]);
    for (int col = 1; col < w; ++col) {
        const float step = curve(1.5f, a[col]) - curve(1.5f, a[col - 1]);
        EXPECT_GE(step, -1e-5f) << col;
        EXPECT_LE(step, largest_step * 1.01f) << col;
    }

    recording_controller controller;
    try {
        zel::transformation::wand_shl_tone_kernel(image.get(), &controller, average, 1000.0f,
                                                  1.416372f);
    } catch (const zel::_nvserror_not_implemented&) {
        // the chroma stage; everything before it has run
    }
    const float* b = image->get_channel_B()[20];
    for (int col = 1; col < w; ++col)
        EXPECT_LE(std::fabs(b[col] - b[col - 1]), 2.0f * largest_step) << col;
    EXPECT_GT(b[w - 1], b[0] + 2.0f);
}

// Where the tone curve is undefined (a mean average of exactly 1, a flat
// average) the kernel runs without an error and leaves that segment alone.
TEST_F(Wand, ShlToneCurveAcceptsAnAverageOfOneAndAFlatAverage) {
    for (float level : {1.0f, 3.0f}) {
        SCOPED_TRACE(testing::Message() << "average " << level);
        auto image = wand_scene(40, 30);
        const auto before = transform_test::copy_image(*image);
        _channel<float> average(40, 30);
        std::fill_n(average.data(), 1200, level);
        recording_controller controller;
        try {
            zel::transformation::wand_shl_tone_kernel(image.get(), &controller, average, 1000.0f,
                                                      1.416372f);
        } catch (const zel::_nvserror_not_implemented&) {
            // the chroma stage; everything before it has run
        }
        EXPECT_NEAR(image->get_B0(), 32 * 1.416372 / 1000, 1e-7);
        if (level == 1.0f) {
            // Every average is at 1: the shadow segment is kept, so before the
            // finishing passes every pixel kept its value. The passes keep the
            // image within range.
            for (int i = 0; i < 1200; ++i) ASSERT_GE(image->get_channel_B().data()[i], 0.0f);
        }
    }
}

// When the mean of the average is below 1 the family changes only what the
// black point changed, and ends at progress 1.
TEST_F(Wand, DarkImageGetsOnlyTheBlackPoint) {
    for (const char* name : {"wand-shl", "2wand-shl", "3wand-shl"}) {
        SCOPED_TRACE(name);
        auto image = transform_test::make_image(50, 40, 0.18f);
        for (int i = 0; i < 2000; ++i) image->get_channel_B().data()[i] = 0.2f + 0.001f * (i % 97);
        auto reference = transform_test::copy_image(*image);
        zel::_task_controller_dummy dummy;
        zel::transformation::wand_black_point(reference.get(), &dummy, 20.0f);
        recording_controller controller;
        EXPECT_TRUE(run_wand(name, *image, _config_params(), controller));
        EXPECT_TRUE(same_image(*image, *reference));
        EXPECT_EQ(controller.reports.back(), 1.0f);
    }
}

// ---- size independence ----

// The application's four modes give the same picture at 1 Mpx and 16 Mpx:
// the 16 Mpx result, averaged in log units over the 2 x 2 pixels at each
// 1 Mpx pixel centre, differs from the 1 Mpx result by more than 0.25 in the
// log of the linear brightness (about a third of a stop) at under 1 % of the
// pixels, and by 0.03 on average. The averaging radius is held at 20 pixels
// for the small image, so the neighbourhoods are not exactly proportional.
// "wand-highlights" averages over a fixed 50 pixels whatever the size, so its
// detail pass sees a neighbourhood four times smaller on the large image; its
// bound is 5 % of the pixels and 0.1 on average.
TEST_F(Wand, ResultDoesNotDependOnTheImageSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a numerical comparison of 17 Mpx of images, several minutes under the "
                    "sanitizers: it runs in the normal build";
#endif
    constexpr int SW = 1224, SH = 816, F = 4;
    for (const char* name : MODES) {
        SCOPED_TRACE(name);
        auto small = wand_scene(SW, SH);
        auto large = wand_scene(SW * F, SH * F);
        recording_controller controller;
        run_wand(name, *small, _config_params(), controller);
        run_wand(name, *large, _config_params(), controller);
        const double B0s = small->get_B0(), B0l = large->get_B0();
        auto log_linear = [](double b, double B0) {
            return std::log(std::max(transform_test::linear(b, B0), 1e-30));
        };
        int far = 0;
        double total = 0;
        for (int row = 0; row < SH; ++row)
            for (int col = 0; col < SW; ++col) {
                // The large image's pixels around the small pixel's centre.
                double acc = 0;
                for (int dy = F / 2 - 1; dy <= F / 2; ++dy)
                    for (int dx = F / 2 - 1; dx <= F / 2; ++dx)
                        acc += log_linear(large->get_channel_B()[row * F + dy][col * F + dx], B0l);
                const double diff =
                    std::fabs(acc / 4 - log_linear(small->get_channel_B()[row][col], B0s));
                total += diff;
                far += diff > 0.25;
            }
        const bool fixed_radius = std::string(name) == "wand-highlights";
        EXPECT_LT(far, SW * SH / (fixed_radius ? 20 : 100));
        EXPECT_LT(total / (SW * SH), fixed_radius ? 0.1 : 0.03);
    }
}

// ---- threads, progress, cancellation ----

TEST_F(Wand, OutputDoesNotDependOnTheThreadCount) {
    for (const char* name : WAND_MEMBERS) {
        SCOPED_TRACE(name);
        auto one = wand_scene(80, 50);
        auto many = wand_scene(80, 50);
        recording_controller controller;
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            run_wand(name, *one, _config_params(), controller);
        }
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            run_wand(name, *many, _config_params(), controller);
        }
        EXPECT_TRUE(same_image(*one, *many));
    }
}

TEST_F(Wand, ProgressRisesToOne) {
    SKIP_WITHOUT_CHROMA();
    for (const char* name : WAND_MEMBERS) {
        SCOPED_TRACE(name);
        auto image = wand_scene(60, 40);
        recording_controller controller;
        transform_test::run(name, *image, _config_params(), controller);
        ASSERT_FALSE(controller.reports.empty());
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            ASSERT_LE(controller.reports[i - 1], controller.reports[i] + 1e-6f);
        EXPECT_NEAR(controller.reports.back(), 1.0f, 1e-6f);
    }
}

TEST_F(Wand, ProgressRisesThroughTheBrightnessStages) {
    for (const char* name : WAND_MEMBERS) {
        SCOPED_TRACE(name);
        auto image = wand_scene(60, 40);
        recording_controller controller;
        run_wand(name, *image, _config_params(), controller);
        ASSERT_FALSE(controller.reports.empty());
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            ASSERT_LE(controller.reports[i - 1], controller.reports[i] + 1e-6f);
        // The chroma stage starts at 0.8 (2 and 3 contrast members) or 0.75.
        EXPECT_GE(controller.reports.back(), 0.75f - 1e-6f);
    }
}

TEST_F(Wand, CancellationEndsTheCall) {
    for (const char* name : WAND_MEMBERS)
        for (int at : {1, 30}) {
            SCOPED_TRACE(testing::Message() << name << " cancel at " << at);
            auto image = wand_scene(60, 40);
            recording_controller controller(at);
            EXPECT_THROW(transform_test::run(name, *image, _config_params(), controller),
                         zel::_nvserror_cancelled);
        }
}

}  // namespace

#undef SKIP_WITHOUT_CHROMA
