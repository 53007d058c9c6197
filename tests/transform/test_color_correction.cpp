// Colour correction: each moved colour lands on its target, its surroundings
// follow with a linear fall-off, and colours far from every source (white
// above all) stay.
#include <gtest/gtest.h>
#include <zel/config_params.h>

#include <cmath>
#include <string>

#include "transform/color/color_correction_converter.h"
#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using zel::_config_params;
using zel::transformation::_cc_move;
using zel::transformation::_converter_cc;

class ColorCorrection : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

void set_move(_config_params& params, int i, float e, float f, float en, float fn) {
    const std::string n = std::to_string(i);
    params.set_float("color-correction.e" + n, e);
    params.set_float("color-correction.f" + n, f);
    params.set_float("color-correction.e" + n + "n", en);
    params.set_float("color-correction.f" + n + "n", fn);
}

// One row of pixels at the given chromaticities.
transform_test::image_ptr row_image(const std::vector<std::pair<float, float>>& ef) {
    auto image = transform_test::make_image(static_cast<int>(ef.size()), 1, 0.5f);
    for (size_t i = 0; i < ef.size(); ++i)
        transform_test::set_Qor(*image, static_cast<int>(i), 0, 0.3, ef[i].first, ef[i].second);
    return image;
}

TEST_F(ColorCorrection, OneMoveAndItsFallOff) {
    const _converter_cc converter({{0.2f, 0.0f, 0.25f, 0.0f}});
    ASSERT_EQ(converter.radii().size(), 1u);
    EXPECT_NEAR(converter.radii()[0], 0.1f, 1e-7);
    struct row {
        float e, f, want_e, want_f;
    } rows[] = {
        {0.2f, 0.0f, 0.25f, 0.0f},     // the source lands on the target
        {0.25f, 0.0f, 0.275f, 0.0f},   // half way out: half the move
        {0.2f, 0.05f, 0.225f, 0.05f},  // any direction
        {0.3f, 0.0f, 0.3f, 0.0f},      // at the radius: untouched
        {0.0f, 0.0f, 0.0f, 0.0f},      // white
        {-0.4f, 0.3f, -0.4f, 0.3f},
    };
    for (const row& r : rows) {
        const auto p = converter.convert({r.e, r.f});
        EXPECT_NEAR(p.e, r.want_e, 1e-6) << r.e << "," << r.f;
        EXPECT_NEAR(p.f, r.want_f, 1e-6) << r.e << "," << r.f;
    }
    // The same through the image (grid interpolation and the gamut clip).
    auto image =
        row_image({{0.2f, 0.0f}, {0.25f, 0.0f}, {0.3f, 0.0f}, {0.0f, 0.0f}, {-0.1f, 0.1f}});
    _config_params params;
    set_move(params, 2, 0.2f, 0.0f, 0.25f, 0.0f);
    recording_controller controller;
    transform_test::run("color-correction", *image, params, controller);
    const float want[5] = {0.25f, 0.275f, 0.3f, 0.0f, -0.1f};
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(image->get_channel_e()[0][x], want[x], 1e-3) << x;
    EXPECT_EQ(image->get_channel_e()[0][3], 0.0f);
    EXPECT_EQ(image->get_channel_f()[0][3], 0.0f);
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
}

TEST_F(ColorCorrection, RadiiAndTooLongMoves) {
    struct row {
        std::vector<_cc_move> moves;
        std::vector<float> radii;  // empty: "Point {0} movement is too big " expected
        int bad_point;
    } rows[] = {
        {{{0.2f, 0.0f, 0.25f, 0.0f}}, {0.1f}, -1},
        {{{0.2f, 0.0f, 0.35f, 0.0f}}, {}, 0},
        // Two sources 0.1 apart limit each other to 0.05.
        {{{0.2f, 0.0f, 0.22f, 0.0f}, {0.3f, 0.0f, 0.3f, 0.03f}}, {0.05f, 0.05f}, -1},
        // A move of at most 1e-5 has no influence.
        {{{0.2f, 0.0f, 0.2f, 0.000005f}, {-0.3f, 0.0f, -0.32f, 0.0f}}, {0.0f, 0.15f}, -1},
        // The second move is too long: it is point 1 among the moves.
        {{{0.1f, 0.1f, 0.11f, 0.1f}, {-0.2f, 0.0f, -0.4f, 0.0f}}, {}, 1},
        {{{std::nanf(""), 0.0f, 0.1f, 0.0f}}, {}, 0},
    };
    for (const row& r : rows) {
        if (r.radii.empty()) {
            try {
                _converter_cc converter(r.moves);
                ADD_FAILURE() << "accepted";
            } catch (const zel::_nvserror_runtime& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Point " + std::to_string(r.bad_point) + " movement is too big ");
            }
            continue;
        }
        const _converter_cc converter(r.moves);
        ASSERT_EQ(converter.radii().size(), r.radii.size());
        for (size_t i = 0; i < r.radii.size(); ++i)
            EXPECT_NEAR(converter.radii()[i], r.radii[i], 1e-6) << i;
    }
}

TEST_F(ColorCorrection, TooLongMoveNamesItsPositionAmongTheMoves) {
    auto image = row_image({{0.1f, 0.1f}});
    const auto before = transform_test::copy_image(*image);
    _config_params params;
    set_move(params, 1, 0.1f, 0.1f, 0.11f, 0.1f);
    set_move(params, 3, -0.2f, 0.0f, -0.4f, 0.0f);
    recording_controller controller;
    try {
        transform_test::run("color-correction", *image, params, controller);
        ADD_FAILURE() << "accepted";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Point 1 movement is too big ");
    }
    EXPECT_TRUE(transform_test::same_image(*image, *before));
}

TEST_F(ColorCorrection, NoMovesOnlyClipsToTheGamut) {
    auto image = row_image({{0.1f, 0.1f}, {0.0f, 0.0f}, {0.95f, 0.0f}, {-0.2f, -0.3f}});
    auto clipped = transform_test::copy_image(*image);
    _config_params params;
    for (int i = 0; i < 5; ++i) set_move(params, i, 0.1f * i, 0.05f, 0.1f * i, 0.05f);
    recording_controller controller;
    transform_test::run("color-correction", *image, params, controller);
    transform_test::run("gamut-clip", *clipped, _config_params(), controller);
    EXPECT_TRUE(transform_test::same_image(*image, *clipped));
}

}  // namespace
