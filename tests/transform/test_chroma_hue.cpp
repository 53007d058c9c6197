// Chroma, hue and the colour equalizer: neutral values, checks, and their
// effect on chroma and hue in the polar form, read back through the
// library's coordinate conversions.
#include <gtest/gtest.h>
#include <zel/color/color.h>
#include <zel/config_params.h>

#include <cmath>
#include <string>

#include "transform/color/locus_chroma_hue.h"
#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using zel::_config_params;
using zel::color::_color;

// Pi from acos(-1); hues are in radians, so one full turn is 2 * HUE_PI and each of the six
// equalizer sectors spans HUE_PI / 3.
const double HUE_PI = std::acos(-1.0);

// Slope of the chroma curve's first segment for a gain g: the curve is
// linear from (0, 0) to its point at t = 1/6.
double first_slope(double g) {
    // k is 0 for g = 1 and rises towards 1 as g grows; for g = 3 it is 0.5, the same value the
    // test below expects of chroma_bend(3).
    const double k = (g - 1) / (g + 1);
    const double bulge = k * std::sin(HUE_PI / 6) / HUE_PI;
    // Worked for g = 3: bulge = 0.5 * 0.5 / pi ≈ 0.0796, so the slope is (0.1667 + 0.0796) /
    // (0.1667 - 0.0796) ≈ 2.83. For g = 0.25 it is ≈ 0.27, and for g = 1 it is exactly 1.
    return (1.0 / 6 + bulge) / (1.0 / 6 - bulge);
}

class ChromaHue : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// (e, f) of normalised chroma c at hue h.
_color ef_of(double c, double h) {
    // Converts a brightness-chroma-hue colour at brightness 1 to the e, f form; callers read e and
    // f from components[1] and components[2].
    return _color::init_qor(
        _color(zel::color::CCS_bch, 1.0f, static_cast<float>(c), static_cast<float>(h)), -1.0f);
}
// (c, h) of a chromaticity.
_color ch_of(float e, float f) {
    // The inverse of ef_of: components[1] of the result is the chroma and components[2] is the
    // hue.
    return _color::init_bch(_color(zel::color::CCS_qor, 1.0f, e, f), -1.0f);
}

// One row of pixels at the given (c, h) pairs, brightness 0.5.
transform_test::image_ptr polar_image(const std::vector<std::pair<double, double>>& ch) {
    auto image = transform_test::make_image(static_cast<int>(ch.size()), 1, 1.0f);
    for (size_t i = 0; i < ch.size(); ++i) {
        const _color ef = ef_of(ch[i].first, ch[i].second);
        // Pixel i of row 0 gets brightness 0.5 and the e, f of the requested chroma and hue.
        transform_test::set_Qor(*image, static_cast<int>(i), 0, 0.5, ef.components[1],
                                ef.components[2]);
    }
    return image;
}

_color pixel_ch(const zel::image::_internal_image& image, int col) {
    // Reads row 0 only, matching the single-row images built by polar_image.
    return ch_of(image.get_channel_e()[0][col], image.get_channel_f()[0][col]);
}

transform_test::image_ptr mixed_image() {
    // Covers white (c = 0), a near-white chroma, mid and boundary chromas, and hues spread round
    // the circle up to 5.9, just short of 2 * pi.
    return polar_image({{0.0, 0.0}, {0.02, 0.3}, {0.3, 1.0}, {0.7, 2.5}, {1.0, 4.0}, {0.5, 5.9}});
}

// The hue angles 360 and -720 are whole turns. The gain 1.00000001 rounds to 1.0f, so it is also
// neutral.
TEST_F(ChromaHue, NeutralValuesLeaveTheImageBitForBit) {
    struct row {
        const char* name;
        std::vector<std::pair<std::string, std::wstring>> params;
    } rows[] = {
        {"chroma", {}},
        {"chroma", {{"chroma.gain", L"1"}}},
        {"hue", {}},
        {"hue", {{"hue.angle", L"360"}}},
        {"hue", {{"hue.angle", L"-720"}}},
        {"color-equalizer", {}},
        {"color-equalizer", {{"color-equalizer.gain3", L"1.00000001"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto image = mixed_image();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        for (const auto& [k, v] : r.params) params.set(k, v);
        recording_controller controller;
        transform_test::run(r.name, *image, params, controller);
        EXPECT_TRUE(transform_test::same_image(*image, *before));
        // An empty report list shows that the apply returned before starting any row work.
        EXPECT_TRUE(controller.reports.empty());
    }
}

// Zero and negative gains must throw bad_argument with the exact message, and the image must still
// match its copy.
TEST_F(ChromaHue, NonPositiveGainsAreRefused) {
    struct row {
        const char* name;
        const char* key;
        const wchar_t* value;
        const char* message;
    } rows[] = {
        {"chroma", "chroma.gain", L"0", "chroma gain must be positive"},
        {"chroma", "chroma.gain", L"-1", "chroma gain must be positive"},
        {"color-equalizer", "color-equalizer.gain0", L"0", "gain values must be positive"},
        {"color-equalizer", "color-equalizer.gain5", L"-0.5", "gain values must be positive"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        auto image = mixed_image();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        params.set(r.key, r.value);
        recording_controller controller;
        try {
            transform_test::run(r.name, *image, params, controller);
            // Reached only if run returned normally, which means the bad value was accepted.
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(transform_test::same_image(*image, *before));
    }
}

TEST_F(ChromaHue, ChromaGainScalesLowChromaAndKeepsTheBoundary) {
    // Gains on both sides of 1, so both flattening and boosting are checked.
    for (double gain : {0.25, 0.5, 2.0, 4.0}) {
        SCOPED_TRACE(gain);
        // Column 0 is white, columns 1 and 2 have low chroma at two different hues, and columns 3
        // and 4 lie on the boundary, c = 1.
        auto image = polar_image({{0.0, 0.0}, {0.03, 0.5}, {0.03, 3.5}, {1.0, 0.7}, {1.0, 4.4}});
        _config_params params;
        params.set("chroma.gain", std::to_wstring(gain));
        recording_controller controller;
        transform_test::run("chroma", *image, params, controller);
        // White stays white.
        EXPECT_NEAR(image->get_channel_e()[0][0], 0.0, 1e-6);
        EXPECT_NEAR(image->get_channel_f()[0][0], 0.0, 1e-6);
        // Small chroma is scaled by the slope of the curve's first segment
        // (within 15% of the gain itself); the grid interpolation costs a few
        // per cent near the white point and on the boundary.
        EXPECT_NEAR(first_slope(gain), gain, 0.15 * gain);
        for (int col : {1, 2}) {
            const _color ch = pixel_ch(*image, col);
            // Output chroma divided by the input chroma of 0.03 is the effective slope near white,
            // which should match first_slope(gain).
            EXPECT_NEAR(ch.components[1] / 0.03, first_slope(gain), 0.04 * gain) << col;
        }
        // The curve keeps chroma 1 fixed, so boundary pixels keep their chroma whatever the gain.
        for (int col : {3, 4}) EXPECT_NEAR(pixel_ch(*image, col).components[1], 1.0, 0.015);
        // Hue unchanged.
        EXPECT_NEAR(pixel_ch(*image, 1).components[2], 0.5, 1e-3);
        // A run that does work leaves exactly one progress report here.
        EXPECT_EQ(controller.reports.size(), 1u);
    }
}

// The angle is given in degrees as text, and the turn is the expected rotation in radians. The
// value -90 wraps to 1.5 * pi and 450 to pi / 2.
TEST_F(ChromaHue, HueTurnsKeepingChroma) {
    struct row {
        const wchar_t* angle;
        double turn;  // radians
    } rows[] = {{L"120", 2 * HUE_PI / 3}, {L"-90", 1.5 * HUE_PI}, {L"450", HUE_PI / 2}, {L"1", HUE_PI / 180}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.turn);
        auto image = polar_image({{0.4, 0.0}, {0.8, 2.0}, {0.0, 0.0}});
        _config_params params;
        params.set("hue.angle", r.angle);
        recording_controller controller;
        transform_test::run("hue", *image, params, controller);
        const double h0[2] = {0.0, 2.0}, c0[2] = {0.4, 0.8};
        for (int col = 0; col < 2; ++col) {
            const _color ch = pixel_ch(*image, col);
            // The expected hue is wrapped into [0, 2 * pi); the turns are given as positive
            // values, so fmod never sees a negative sum.
            const double want = std::fmod(h0[col] + r.turn, 2 * HUE_PI);
            double diff = std::fabs(ch.components[2] - want);
            // Circular distance, so a hue of 6.28 against an expected 0.0 counts as a difference
            // of about 0.003.
            diff = std::min(diff, 2 * HUE_PI - diff);
            EXPECT_LT(diff, 2e-3) << col;
            EXPECT_NEAR(ch.components[1], c0[col], 2e-3) << col;
        }
        // White has no hue to turn, so its e must stay 0.
        EXPECT_NEAR(image->get_channel_e()[0][2], 0.0, 1e-6);
    }
}

// The sector effect directly: centres give their own bend, midpoints the mean.
TEST_F(ChromaHue, EqualizerSectorsBlendSmoothly) {
    // Distinct values with alternating signs, so mixing up neighbouring sectors or the blend
    // direction changes the result.
    const std::vector<float> k = {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f};
    const zel::transformation::_chroma_hexapoint effect(k);
    const float sector = static_cast<float>(HUE_PI / 3);
    for (int i = 0; i < 6; ++i) {
        // At the centre of sector i, at hue i * pi / 3, the gain is that sector's own value.
        EXPECT_NEAR(effect.gain(i * sector), k[i], 1e-6) << i;
        // Halfway between two centres the gain is the mean of the neighbours. The index (i + 1) %
        // 6 makes sector 5 blend with sector 0.
        EXPECT_NEAR(effect.gain((i + 0.5f) * sector), 0.5f * (k[i] + k[(i + 1) % 6]), 1e-6) << i;
    }
    // A hue of 2 * pi wraps to sector 0, and -pi / 3 wraps to sector 5.
    EXPECT_NEAR(effect.gain(static_cast<float>(2 * HUE_PI)), k[0], 1e-5);
    EXPECT_NEAR(effect.gain(-sector), k[5], 1e-5);
    // A list of five values is refused with a logic error.
    EXPECT_THROW(zel::transformation::_chroma_hexapoint(std::vector<float>(5, 0.0f)),
                 zel::_nvserror_logic);
}

TEST_F(ChromaHue, EqualizerActsOnItsOwnHueOnly) {
    // Gain 3 for green (sector 2): a green colour gains chroma, a magenta one
    // (sector 5, three sectors away) is untouched.
    auto image = polar_image({{0.05, 2 * HUE_PI / 3}, {0.05, 5 * HUE_PI / 3}});
    _config_params params;
    params.set("color-equalizer.gain2", L"3");
    recording_controller controller;
    transform_test::run("color-equalizer", *image, params, controller);
    // first_slope(3) ≈ 2.83, so green chroma 0.05 should become about 0.14.
    EXPECT_NEAR(pixel_ch(*image, 0).components[1] / 0.05, first_slope(3.0), 0.15);
    // Magenta lies three sectors from green, so the gain it sees is neutral and its chroma stays
    // 0.05.
    EXPECT_NEAR(pixel_ch(*image, 1).components[1], 0.05, 1e-3);
}

TEST_F(ChromaHue, ChromaCurveEndsAndSlope) {
    using zel::transformation::chroma_bend;
    using zel::transformation::chroma_curve;
    // A gain of 1 gives bend 0, and a gain of 3 gives bend 0.5.
    EXPECT_FLOAT_EQ(chroma_bend(1.0f), 0.0f);
    EXPECT_NEAR(chroma_bend(3.0f), 0.5f, 1e-6);
    // For every bend, the curve fixes 0 and 1 and clamps its input: 2 maps to 1 and -1 maps to 0.
    for (float k : {-0.9f, -0.3f, 0.0f, 0.4f, 0.9f}) {
        EXPECT_NEAR(chroma_curve(k, 0.0f), 0.0f, 1e-7);
        EXPECT_NEAR(chroma_curve(k, 1.0f), 1.0f, 1e-6);
        EXPECT_NEAR(chroma_curve(k, 2.0f), 1.0f, 1e-6);
        EXPECT_NEAR(chroma_curve(k, -1.0f), 0.0f, 1e-7);
    }
    // Bend 0 is the identity curve.
    EXPECT_NEAR(chroma_curve(0.0f, 0.37f), 0.37f, 1e-6);
    // A NaN chroma must still give a finite result.
    EXPECT_TRUE(std::isfinite(chroma_curve(0.5f, std::nanf(""))));
}

TEST_F(ChromaHue, MaskLimitsTheEffect) {
    // Two identical low-chroma pixels, so any difference between them comes from the mask alone.
    auto image = polar_image({{0.02, 1.0}, {0.02, 1.0}});
    // The mask weight is 0 for column 0 and 1 for column 1.
    const auto mask = transform_test::make_mask(2, 1, [](int col, int) { return col ? 1.0f : 0.0f; });
    _config_params params;
    params.set("chroma.gain", L"2");
    params.set_pointer("chroma.mask", &mask);
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;
    transform_test::run("chroma", *image, params, controller);
    // The masked-out pixel must be bit-identical, not merely close.
    EXPECT_EQ(image->get_channel_e()[0][0], before->get_channel_e()[0][0]);
    // Gain 2 has slope ≈ 1.93, so chroma 0.02 becomes about 0.039, clearly above 0.035.
    EXPECT_GT(pixel_ch(*image, 1).components[1], 0.035);
}

}  // namespace
