// Pipettes: the exposure change of the white and grey pipettes for a table of
// picked brightness, monitor white and scale; their assertions; the black
// pipette's white removal and its stop at the boundary of human vision.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/transformation/pipette.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "transform/transform_support.h"

namespace {

using transform_test::DEF;
using transform_test::recording_controller;
using transform_test::same_image;
using zel::_config_params;

// The scene is 4 columns by 2 rows, so every table below covers 8 pixels.
constexpr int PIPETTE_W = 4;
constexpr int PIPETTE_H = 2;

// Neutral and coloured pixels, dark to bright (Qor: B, e, f).
transform_test::image_ptr pipette_scene(float B0 = 0.5f) {
    // The B0 argument is the image's base brightness: the exposure tests read it back after the
    // run, and they start from the default 0.5.
    auto image = transform_test::make_image(PIPETTE_W, PIPETTE_H, B0);
    // The table is indexed as pixels[row][col] and holds B, e and f, so the neutral pixels are the
    // ones with e = f = 0.
    const double pixels[PIPETTE_H][PIPETTE_W][3] = {
        {{2.0, 0, 0}, {0.5, 0, 0}, {0.1, 0, 0}, {3.0, 0.3, -0.2}},
        {{1.2, -0.1, 0.15}, {0.3, 0.6, 0.1}, {8.0, 0.05, 0.05}, {0.9, 0, 0.5}},
    };
    // Each entry goes through set_Qor, so the channels hold the library's encoding of these values
    // and not the literal numbers.
    for (int row = 0; row < PIPETTE_H; ++row)
        for (int col = 0; col < PIPETTE_W; ++col)
            transform_test::set_Qor(*image, col, row, pixels[row][col][0], pixels[row][col][1],
                                    pixels[row][col][2]);
    return image;
}

// Returns the smallest D the black pipette may leave at this pixel's hue. It is the D at which the
// chroma ratio r / sqrt(D² + r²) equals the hue table's max_chroma m. For example, r = 0.3 and m =
// 0.6 give 0.3 · 0.8 / 0.6 = 0.4, and 0.3 / sqrt(0.16 + 0.09) = 0.6.
double pipette_locus_floor(const DEF& d) {
    const double r = std::hypot(d.E, d.F);
    // A neutral pixel has no hue, so its floor is 0 and it can lose all of its D.
    if (r == 0) return 0;
    const double m =
        zel::utils::locus::get_hue_table().max_chroma(static_cast<float>(std::atan2(d.F, d.E)));
    return r * std::sqrt(1 - m * m) / m;
}

// SetUp runs before every test, so each case starts from an initialised library.
class Pipettes : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// Without a mask the pipettes only rescale B0, by k = scale * Bmon / B.
TEST_F(Pipettes, ExposureChangeFollowsThePickedBrightness) {
    // k is the factor expected on B0. The white rows fit k = Bmon / B, with Bmon taken as 1.416372
    // when unset (0.708186 gives 2). The grey rows fit scale · Bmon / B (0.25 with Bmon 2 and
    // scale 0.5 gives 4).
    struct row {
        const char* name;
        float B, Bmon, scale;  // scale < 0: not set (default, or white pipette)
        double k;
    } rows[] = {
        {"white-pipette", 0.708186f, -1, -1, 2.0},  // B = Bmon / 2: one stop up
        {"white-pipette", 2.832744f, -1, -1, 0.5},
        {"white-pipette", 0.1f, 1.0f, -1, 10.0},
        {"white-pipette", 4.0f, 1.0f, -1, 0.25},
        {"gray-pipette", -1, -1, -1, 0.18 * 1.416372},  // the defaults: k = 0.254947
        {"gray-pipette", 0.5f, 1.0f, 0.18f, 0.36},
        {"gray-pipette", 0.25f, 2.0f, 0.5f, 4.0},
        {"gray-pipette", 1e-3f, 1.416372f, 0.18f, 254.947},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.name << " B " << r.B << " Bmon " << r.Bmon << " scale " << r.scale);
        auto image = pipette_scene();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        const std::string n = r.name;
        // Only positive fields are set, so a -1 in the table leaves that parameter at the
        // pipette's own default.
        if (r.B > 0) params.set_float(n + ".B", r.B);
        if (r.Bmon > 0) params.set_float(n + ".Bmon", r.Bmon);
        if (r.scale > 0) params.set_float(n + ".scale", r.scale);
        params.set_float(n + ".e", 0.3f);  // read but not used
        recording_controller controller;
        transform_test::run(n, *image, params, controller);
        // B0 starts at 0.5, so the expected B0 is 0.5 · k, checked with a relative tolerance of
        // 2e-5.
        EXPECT_NEAR(image->get_B0(), 0.5 * r.k, 2e-5 * 0.5 * r.k);
        // The B channel is compared byte for byte: without a mask the change goes only into B0.
        EXPECT_EQ(0, std::memcmp(image->get_channel_B().data(), before->get_channel_B().data(),
                                 sizeof(float) * PIPETTE_W * PIPETTE_H));
        // Even the largest factor (254.947) must finish with a final progress report of exactly 1.
        EXPECT_EQ(controller.reports.back(), 1.0f);
    }
}

// B = 1.416372 with scale 1 and the default Bmon gives k = 1. That case must leave the image as it
// was and report no progress at all.
TEST_F(Pipettes, PickedPixelAtTheTargetChangesNothing) {
    for (const char* name : {"white-pipette", "gray-pipette"}) {
        SCOPED_TRACE(name);
        auto image = pipette_scene();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        params.set_float(std::string(name) + ".B", 1.416372f);
        params.set_float(std::string(name) + ".scale", 1.0f);
        recording_controller controller;
        transform_test::run(name, *image, params, controller);
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

// With a mask each pixel's linear brightness moves by its weighted factor.
TEST_F(Pipettes, MaskWeighsTheExposureChange) {
    auto image = pipette_scene();
    const auto before = transform_test::copy_image(*image);
    // The mask weight grows with the column: 0, 0.25, 0.5 and 0.75.
    const zel::_channel<float> mask =
        transform_test::make_mask(PIPETTE_W, PIPETTE_H, [](int col, int) { return col * 0.25f; });
    _config_params params;
    // 1.416372 / 0.354093 = 4.
    params.set_float("white-pipette.B", 0.354093f);  // k = 4
    params.set_pointer("white-pipette.mask", &mask);
    recording_controller controller;
    transform_test::run("white-pipette", *image, params, controller);
    // With a mask, B0 stays at 0.5 and the factor is applied to each pixel instead.
    EXPECT_EQ(image->get_B0(), 0.5f);
    for (int row = 0; row < PIPETTE_H; ++row)
        for (int col = 0; col < PIPETTE_W; ++col) {
            // The factor blends 1 and k = 4 by the weight, 1 + 3w. Column 2 (w = 0.5) is scaled by
            // 2.5, and column 0 keeps its B.
            const double expected =
                transform_test::get_Qor(*before, col, row).B * (3.0 * mask[row][col] + 1.0);
            EXPECT_NEAR(transform_test::get_Qor(*image, col, row).B, expected, 1e-5 * expected);
        }
}

TEST_F(Pipettes, AssertionsKeepTheirTexts) {
    using kv = std::vector<std::pair<std::string, float>>;
    // Each row gives a member name, parameter overrides without the member prefix, and the exact
    // text the thrown error must carry.
    struct row {
        const char* name;
        kv params;
        const char* message;
    } rows[] = {
        {"white-pipette", {{"B", 0}}, "Assertion 'B > 0.0f'"},
        {"white-pipette", {{"B", -1}, {"Bmon", 0}}, "Assertion 'B > 0.0f'"},
        {"white-pipette", {{"Bmon", 0}}, "Assertion 'Bmon > 0.0f'"},
        {"gray-pipette", {{"B", 0}, {"scale", 0}}, "Assertion 'B > 0.0f'"},
        {"gray-pipette", {{"Bmon", -2}, {"scale", 0}}, "Assertion 'Bmon > 0.0f'"},
        {"gray-pipette", {{"scale", 0}}, "Assertion 'scale > 0.0f'"},
        {"black-pipette", {}, "Assertion 'B > 0.0f'"},  // the defaults always fail
        {"black-pipette", {{"B", -0.5f}, {"e", 0.2f}}, "Assertion 'B > 0.0f'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        auto image = pipette_scene();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        // Each key gets the member name as a prefix, for example "gray-pipette.scale".
        for (const auto& [k, v] : r.params) params.set_float(std::string(r.name) + "." + k, v);
        recording_controller controller;
        try {
            transform_test::run(r.name, *image, params, controller);
            // Reaching this line means no exception was thrown, which counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        // A failed assertion must leave every pixel as it was.
        EXPECT_TRUE(same_image(*image, *before));
    }
}

// A picked neutral colour of D = 1 removes 0.7 from every pixel's D, down to
// the boundary of human vision at the pixel's hue (0 for neutral pixels).
TEST_F(Pipettes, BlackPipetteRemovesWhiteDownToTheGamutFloor) {
    // The x values fit D = B · sqrt(1 − e² − f²) of the picked colour, scaled by 0.7. For example,
    // B 2 with e 0.6 gives 0.7 · 2 · 0.8 = 1.12.
    struct pick {
        float B, e, f;
        double x;  // 0.7 D of the picked colour
    } picks[] = {
        {1.0f, 0, 0, 0.7},
        {2.0f, 0.6f, 0.0f, 0.7 * 2.0 * 0.8},
        {0.5f, 0.3f, 0.4f, 0.7 * 0.5 * std::sqrt(0.75)},
    };
    for (const pick& p : picks) {
        SCOPED_TRACE(testing::Message() << "pick " << p.B << " " << p.e << " " << p.f);
        auto image = pipette_scene();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        params.set_float("black-pipette.B", p.B);
        params.set_float("black-pipette.e", p.e);
        params.set_float("black-pipette.f", p.f);
        recording_controller controller;
        transform_test::run("black-pipette", *image, params, controller);
        for (int row = 0; row < PIPETTE_H; ++row)
            for (int col = 0; col < PIPETTE_W; ++col) {
                // The expected values come from the copy taken before the run, so the image's own
                // result never feeds its expectation.
                const DEF d = transform_test::get_DEF(*before, col, row);
                const DEF got = transform_test::get_DEF(*image, col, row);
                // Each pixel loses x from D but never goes below its hue's floor. Neutral pixels
                // are stopped only at 0.
                const double expected = std::max(d.D - p.x, pipette_locus_floor(d));
                // The tolerance is relative for large D and absolute (2e-5) for D below 1.
                EXPECT_NEAR(got.D, expected, 2e-5 * std::max(1.0, d.D)) << col << "," << row;
                // Only D may move: E and F keep their values.
                EXPECT_NEAR(got.E, d.E, 2e-5 * std::max(1.0, std::fabs(d.E)));
                EXPECT_NEAR(got.F, d.F, 2e-5 * std::max(1.0, std::fabs(d.F)));
            }
        // The black pipette reports progress on every pick.
        EXPECT_FALSE(controller.reports.empty());
    }
}

// x = 0 (a picked colour on the boundary, D = 0) still runs over every row
// and changes nothing.
TEST_F(Pipettes, BlackPipetteWithoutWhiteStillRuns) {
    auto image = pipette_scene();
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;
    // The kernel is called directly with x = 0 and a null last argument, so none of the parameter
    // checks run.
    zel::transformation::black_pipette_kernel(image.get(), &controller, 0.0f, nullptr);
    // One progress report per row: 2 in total.
    EXPECT_EQ(controller.reports.size(), static_cast<std::size_t>(PIPETTE_H));
    for (int row = 0; row < PIPETTE_H; ++row)
        for (int col = 0; col < PIPETTE_W; ++col)
            EXPECT_NEAR(transform_test::get_Qor(*image, col, row).B,
                        transform_test::get_Qor(*before, col, row).B,
                        1e-5 * transform_test::get_Qor(*before, col, row).B);
}

}  // namespace
