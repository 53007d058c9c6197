// Brightness, contrast and toning. Expected values are the closed forms of
// each transformation in linear brightness, evaluated in double on the input
// pixels.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/transformation/tone.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "transform/transform_support.h"

namespace {

using transform_test::get_Qor;
using transform_test::linear;
using transform_test::recording_controller;
using transform_test::same_image;
using zel::_config_params;

constexpr int TONE_W = 4;
constexpr int TONE_H = 3;

// Linear brightness across both parts of the lin-log form (B0 = 0.3), with
// chromaticities.
const double BRIGHTNESS[TONE_H][TONE_W] = {
    {0.4, 0.1, 0.02, 1.0}, {3.0, 50.0, 0.3, 0.0}, {1e-3, 7.5, 0.25, 1e4}};

// Builds a 4 x 3 image with reference brightness B0 and sets each pixel's linear brightness from
// BRIGHTNESS. Each pixel also gets e = 0.05 col - 0.1 and f = 0.1 row - 0.1; pixel (3, 2), for
// example, gets brightness 1e4, e 0.05 and f 0.1.
transform_test::image_ptr tone_test_image(float B0 = 0.3f) {
    auto image = transform_test::make_image(TONE_W, TONE_H, B0);
    for (int row = 0; row < TONE_H; ++row)
        for (int col = 0; col < TONE_W; ++col)
            transform_test::set_Qor(*image, col, row, BRIGHTNESS[row][col], 0.05 * col - 0.1,
                                    0.1 * row - 0.1);
    return image;
}

// Compares bit patterns with memcmp rather than ==, so -0 and +0 count as different and a NaN
// matches only the same bits. The size is taken from the first plane, so the second must be at
// least as large.
bool tone_same_plane(const zel::_channel<float>& a, const zel::_channel<float>& b) {
    for (int row = 0; row < a.height(); ++row)
        for (int col = 0; col < a.width(); ++col)
            if (std::memcmp(&a[row][col], &b[row][col], sizeof(float)) != 0) return false;
    return true;
}

// The 1e-9 absolute part keeps the bound non-zero for an expected value of 0, such as the pixel of
// brightness 0.0; for an expected value of 50 the bound is about 1e-3.
double rel_tol(double v) { return 2e-5 * std::fabs(v) + 1e-9; }

class Tone : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// ---- brightness ----

TEST_F(Tone, BrightnessWithoutMaskOnlyRescalesB0) {
    // Without a mask the expected B0 is B0 * 2^EV held within [FLT_MIN, FLT_MAX]. For example,
    // 0.25 * 2^-3 = 0.03125, 0.25 * 2^-200 falls below the normal range, and 3e38 * 2 overflows.
    struct row {
        float B0, EV, expected_B0;
    } rows[] = {
        {0.25f, 1.0f, 0.5f},      {0.25f, 0.0f, 0.25f},
        {0.25f, -3.0f, 0.03125f}, {0.25f, -200.0f, FLT_MIN},  // held at the smallest normal float
        {0.25f, 200.0f, FLT_MAX},                             // held at the largest float
        {3e38f, 1.0f, FLT_MAX},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "B0 " << r.B0 << " EV " << r.EV);
        auto image = tone_test_image(r.B0);
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        params.set_float("brightness.EV", r.EV);
        recording_controller controller;
        transform_test::run("brightness", *image, params, controller);
        // B0 is kept as text with 6 significant digits.
        EXPECT_NEAR(image->get_B0(), r.expected_B0, 1e-5 * r.expected_B0);
        EXPECT_TRUE(std::isfinite(image->get_B0()));
        // Only B0 changes without a mask: all three planes stay bit-identical, and the controller
        // gets a single progress report of 1.
        EXPECT_TRUE(tone_same_plane(image->get_channel_B(), before->get_channel_B()));
        EXPECT_TRUE(tone_same_plane(image->get_channel_e(), before->get_channel_e()));
        EXPECT_TRUE(tone_same_plane(image->get_channel_f(), before->get_channel_f()));
        EXPECT_EQ(controller.reports, std::vector<float>{1.0f});
    }
}

// With a mask B0 stays 0.3 and each pixel's linear brightness is multiplied by (2^EV - 1) w + 1,
// which is 1 at weight 0 and 2^EV at weight 1. With EV 2 and weight 0.5 the factor is 3 * 0.5 + 1
// = 2.5.
TEST_F(Tone, BrightnessWithMaskScalesEachPixel) {
    struct row {
        std::string title;
        float EV;
        std::function<float(int, int)> weight;
    } rows[] = {
        {"weight 0 keeps every pixel", 2.0f, [](int, int) { return 0.0f; }},
        {"weight 1 is the full exposure change", -1.5f, [](int, int) { return 1.0f; }},
        {"mixed weights", 2.0f, [](int col, int row) { return 0.25f * ((col + row) % 5); }},
        {"a huge EV with weight 0 still keeps the pixel", 300.0f,
         [](int col, int) { return col % 2 ? 1.0f : 0.0f; }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        auto image = tone_test_image();
        const auto before = transform_test::copy_image(*image);
        zel::_channel<float> mask = transform_test::make_mask(TONE_W, TONE_H, r.weight);
        _config_params params;
        params.set_float("brightness.EV", r.EV);
        params.set_pointer("brightness.mask", &mask);
        recording_controller controller;
        transform_test::run("brightness", *image, params, controller);

        EXPECT_EQ(image->get_B0(), 0.3f);
        EXPECT_TRUE(tone_same_plane(image->get_channel_e(), before->get_channel_e()));
        EXPECT_TRUE(tone_same_plane(image->get_channel_f(), before->get_channel_f()));
        ASSERT_EQ(controller.reports.size(), static_cast<std::size_t>(TONE_H));
        EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
        // Computed in double, where 2^300 is still finite, so weight-0 pixels of the huge-EV row
        // get a factor of exactly 1 and weight-1 pixels an expected value held at FLT_MAX.
        const double k = std::pow(2.0, r.EV);
        for (int y = 0; y < TONE_H; ++y)
            for (int x = 0; x < TONE_W; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                const double w = r.weight(x, y);
                const double B = get_Qor(*before, x, y).B;
                const double want = std::min(B * ((k - 1) * w + 1), double(FLT_MAX));
                const float b = image->get_channel_B()[y][x];
                ASSERT_TRUE(std::isfinite(b));
                EXPECT_NEAR(get_Qor(*image, x, y).B, want, rel_tol(want));
            }
    }
}

// ---- contrast ----

// Binvariant^(1 - gamma) * B^gamma for every pixel, a pixel of brightness
// Binvariant keeping its own.
TEST_F(Tone, ContrastWithoutMask) {
    struct row {
        float gamma, Binvariant;
    } rows[] = {{0.5f, 0.4f}, {2.0f, 0.4f}, {1.3f, 0.05f}, {0.8f, 7.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "gamma " << r.gamma << " Binvariant " << r.Binvariant);
        auto image = tone_test_image();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        params.set_float("contrast.gamma", r.gamma);
        params.set_float("contrast.Binvariant", r.Binvariant);
        recording_controller controller;
        transform_test::run("contrast", *image, params, controller);

        for (int y = 0; y < TONE_H; ++y)
            for (int x = 0; x < TONE_W; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                const double B = get_Qor(*before, x, y).B;
                // For example, gamma 0.5 with Binvariant 0.4 takes brightness 1e4 to sqrt(0.4) *
                // 100, about 63.25, and keeps brightness 0 at 0. The bound, 1e-4 relative, is
                // looser than rel_tol.
                const double want = std::pow(r.Binvariant, 1.0 - r.gamma) * std::pow(B, r.gamma);
                EXPECT_NEAR(get_Qor(*image, x, y).B, want, 1e-4 * want + 1e-9);
            }
        EXPECT_TRUE(tone_same_plane(image->get_channel_e(), before->get_channel_e()));
        EXPECT_TRUE(tone_same_plane(image->get_channel_f(), before->get_channel_f()));
        ASSERT_FALSE(controller.reports.empty());
        EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
    }
    // The pixel at Binvariant: 0.4 stays 0.4 with gamma 0.5.
    auto image = tone_test_image();
    // Only gamma is set, so the check on pixel (0, 0), whose brightness is 0.4, passes only if the
    // Binvariant in effect when none is given is 0.4.
    _config_params params;
    params.set_float("contrast.gamma", 0.5f);
    recording_controller controller;
    transform_test::run("contrast", *image, params, controller);
    EXPECT_NEAR(get_Qor(*image, 0, 0).B, 0.4, 1e-6);
    // With gamma 0.5 and Binvariant 0.4, brightness 50 becomes sqrt(20), about 4.47, and 0.02
    // becomes sqrt(0.008), about 0.089.
    EXPECT_LT(get_Qor(*image, 1, 1).B, 50.0);  // brighter pixels get darker
    EXPECT_GT(get_Qor(*image, 2, 0).B, 0.02);  // darker pixels brighter
}

// Phase 1 blends the lin-log plane by w; phase 2 applies the exposure change
// weighted by w as well.
TEST_F(Tone, ContrastWithMask) {
    const float gamma = 2.0f, Binvariant = 1.0f, B0 = 0.3f;
    auto weight = [](int col, int row) { return 0.25f * ((col + 2 * row) % 5); };
    auto image = tone_test_image(B0);
    const auto before = transform_test::copy_image(*image);
    zel::_channel<float> mask = transform_test::make_mask(TONE_W, TONE_H, weight);
    _config_params params;
    params.set_float("contrast.gamma", gamma);
    params.set_float("contrast.Binvariant", Binvariant);
    params.set_pointer("contrast.mask", &mask);
    recording_controller controller;
    transform_test::run("contrast", *image, params, controller);

    EXPECT_EQ(image->get_B0(), B0);
    // With gamma 2, Binvariant 1 and B0 0.3, this gives (1 / 0.3)^(-1) = 0.3, so a pixel of weight
    // 1 ends at 0.3 times its gamma-blended linear brightness.
    const double k = std::pow(Binvariant / B0, 1.0 - gamma);
    for (int y = 0; y < TONE_H; ++y)
        for (int x = 0; x < TONE_W; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const double w = weight(x, y);
            const double b = before->get_channel_B()[y][x];
            // The gamma target of the stored lin-log value is b^gamma up to 1 and a line of slope
            // gamma above 1, and the two meet at 1. With gamma 2, b 0.5 gives 0.25 and b 3 gives
            // 5. A weight of 0 keeps b exactly.
            const double t = b <= 1 ? std::pow(b, gamma) : gamma * (b - 1) + 1;
            const double mixed = w > 0 ? b * (1 - w) + w * t : b;
            const double want = linear(mixed, B0) * ((k - 1) * w + 1);
            EXPECT_NEAR(get_Qor(*image, x, y).B, want, 1e-4 * want + 1e-9);
        }
    ASSERT_FALSE(controller.reports.empty());
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
}

// The logarithmic branch never goes above 1 + ln(FLT_MAX).
TEST_F(Tone, ContrastIsHeldAtTheLargestBrightness) {
    EXPECT_NEAR(zel::transformation::tone_bmax(), 89.72284f, 1e-4f);
    // B0 and Binvariant are both 1, so stored values can be compared directly. With gamma 2, 80
    // maps to 2 * 79 + 1 = 159, above tone_bmax, and is held at exactly tone_bmax; 45 maps to 89,
    // just below it.
    auto image = tone_test_image(1.0f);
    image->get_channel_B()[0][0] = 80.0f;
    image->get_channel_B()[0][1] = 45.0f;
    recording_controller controller;
    zel::transformation::contrast_kernel(image.get(), &controller, 2.0f, 1.0f, nullptr);
    EXPECT_EQ(image->get_channel_B()[0][0], zel::transformation::tone_bmax());
    EXPECT_FLOAT_EQ(image->get_channel_B()[0][1], 89.0f);
    EXPECT_EQ(image->get_B0(), 1.0f);  // Binvariant = B0: no exposure change
}

// A cancellation in the gamma phase leaves B0 alone.
TEST_F(Tone, ContrastCancelledInPhaseOneKeepsB0) {
    auto image = transform_test::make_image(8, 50, 0.3f);
    recording_controller controller(2);
    EXPECT_THROW(
        zel::transformation::contrast_kernel(image.get(), &controller, 0.5f, 0.4f, nullptr),
        zel::_nvserror_cancelled);
    EXPECT_EQ(image->get_B0(), 0.3f);
}

// ---- toning ----

TEST_F(Tone, Toning) {
    // The tone (0.9, 0.9) lies at hue 45 degrees with chroma about 1.27, beyond the largest chroma
    // M45 at that hue, so it is expected on the boundary at M45 split by cos and sin of pi / 4.
    const double M45 = zel::utils::locus::get_hue_table().max_chroma(static_cast<float>(M_PI / 4));
    struct row {
        std::string title;
        float e, f;
        double tone_e, tone_f;  // the tone after the chroma limit
        std::optional<std::function<float(int, int)>> weight;
    } rows[] = {
        {"(0, 0) makes every pixel neutral", 0, 0, 0, 0, std::nullopt},
        {"a tone inside the gamut is used as it is", 0.1f, -0.05f, 0.1, -0.05, std::nullopt},
        {"a tone beyond the gamut is pulled onto its boundary", 0.9f, 0.9f,
         M45 * std::cos(M_PI / 4), M45 * std::sin(M_PI / 4), std::nullopt},
        {"weight 0.5 moves half-way", 0.2f, 0.1f, 0.2, 0.1,
         std::function<float(int, int)>([](int, int) { return 0.5f; })},
        {"mixed weights", -0.3f, 0.2f, -0.3, 0.2,
         std::function<float(int, int)>(
             [](int col, int row) { return 0.25f * ((col + row) % 5); })},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        auto image = tone_test_image();
        const auto before = transform_test::copy_image(*image);
        // Declared outside the if so that it outlives run, since params holds only a pointer to
        // it; it stays a 0 x 0 plane when no mask is used.
        zel::_channel<float> mask(0, 0);
        _config_params params;
        params.set_float("toning.e", r.e);
        params.set_float("toning.f", r.f);
        if (r.weight) {
            mask = transform_test::make_mask(TONE_W, TONE_H, *r.weight);
            params.set_pointer("toning.mask", &mask);
        }
        recording_controller controller;
        transform_test::run("toning", *image, params, controller);

        EXPECT_TRUE(tone_same_plane(image->get_channel_B(), before->get_channel_B()));
        EXPECT_EQ(image->get_B0(), before->get_B0());
        EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
        for (int y = 0; y < TONE_H; ++y)
            for (int x = 0; x < TONE_W; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                const double w = r.weight ? (*r.weight)(x, y) : 1.0;
                const auto q0 = get_Qor(*before, x, y);
                const auto q = get_Qor(*image, x, y);
                // Each chromaticity moves from the original towards the limited tone by w. For
                // example, with weight 0.5 and tone e 0.2, a pixel with e -0.1 is expected at
                // 0.05.
                EXPECT_NEAR(q.e, (1 - w) * q0.e + w * r.tone_e, 1e-5);
                EXPECT_NEAR(q.f, (1 - w) * q0.f + w * r.tone_f, 1e-5);
                // A weight of 0 must leave e and f exactly equal, not just within the tolerance.
                if (w == 0) {
                    EXPECT_EQ(q.e, q0.e);
                    EXPECT_EQ(q.f, q0.f);
                }
            }
    }
}

}  // namespace
