// test-link: lcms2
// White balance by the locus rotation and by the Bradford adaptation: the
// picked colour lands on the chosen white for pairs on every side of the
// white point, the Bradford matrix agrees with Little CMS, and the result
// lies inside the human gamut.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <string>

#include "transform/color/white_balance.h"
#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using zel::_config_params;
using zel::transformation::_converter_bradford;
using zel::transformation::_converter_locus;

// Each test re-runs the library set-up; its once-flag makes the catalogue registration happen only
// on the first call in the test program.
class WhiteBalance : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// The first two fields are the chromaticity to pick and the last two are the white it should land
// on; they are passed under the keys srce, srcf, dste and dstf.
struct pair_case {
    float se, sf, de, df;
};

// Sources on all sides of white, to white and to a slightly tinted white.
const pair_case PAIRS[] = {
    {0.10f, 0.00f, 0.0f, 0.0f},     {-0.10f, 0.05f, 0.0f, 0.0f},  {0.00f, -0.12f, 0.0f, 0.0f},
    {0.05f, 0.08f, 0.0f, 0.0f},     {-0.06f, -0.07f, 0.0f, 0.0f}, {0.08f, -0.04f, 0.02f, -0.01f},
    {-0.03f, 0.09f, -0.02f, 0.03f}, {0.0f, 0.0f, 0.04f, 0.02f},
};

// Keys carry the transformation's name as prefix, so the pair {0.1, 0, 0, 0} for "wb-locus" sets
// "wb-locus.srce" to 0.1 and the other three keys to 0.
_config_params pair_wb_params(const char* name, const pair_case& p) {
    _config_params params;
    const std::string prefix = std::string(name) + ".";
    params.set_float(prefix + "srce", p.se);
    params.set_float(prefix + "srcf", p.sf);
    params.set_float(prefix + "dste", p.de);
    params.set_float(prefix + "dstf", p.df);
    return params;
}

// Runs both transformations over all eight pairs, so each pair is checked by the locus rotation
// and by the Bradford adaptation.
TEST_F(WhiteBalance, PickedColourLandsOnTheWhite) {
    for (const char* name : {"wb-locus", "wb-bradford"})
        for (const pair_case& p : PAIRS) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(p.se) + "," +
                         std::to_string(p.sf) + " -> " + std::to_string(p.de) + "," +
                         std::to_string(p.df));
            auto image = transform_test::make_image(3, 1, 0.5f);
            // Pixels 0 and 2 hold exactly the picked chromaticity and pixel 1 sits halfway to
            // white, so only columns 0 and 2 have a known expected result.
            transform_test::set_Qor(*image, 0, 0, 0.4, p.se, p.sf);
            transform_test::set_Qor(*image, 1, 0, 0.4, p.se * 0.5, p.sf * 0.5);
            transform_test::set_Qor(*image, 2, 0, 2.0, p.se, p.sf);
            recording_controller controller;
            transform_test::run(name, *image, pair_wb_params(name, p), controller);
            for (int col : {0, 2}) {
                EXPECT_NEAR(image->get_channel_e()[0][col], p.de, 2e-3) << col;
                EXPECT_NEAR(image->get_channel_f()[0][col], p.df, 2e-3) << col;
            }
            // The last progress report must be 1.0, which shows the run went to completion.
            EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
            // Two pixels of one chromaticity keep their brightness ratio.
            const double ratio =
                transform_test::get_Qor(*image, 2, 0).B / transform_test::get_Qor(*image, 0, 0).B;
            // With B0 0.5, a linear brightness of 0.4 is stored as 0.8 on the linear segment and
            // 2.0 as 1 + ln 4 ≈ 2.386 on the log segment, so a ratio of 2.0 / 0.4 = 5 checks a
            // uniform scale across both segments.
            EXPECT_NEAR(ratio, 5.0, 5e-4);
        }
}

TEST_F(WhiteBalance, SameSourceAndDestinationLeaveTheImage) {
    for (const char* name : {"wb-locus", "wb-bradford"}) {
        auto image = transform_test::make_image(4, 2, 0.5f);
        // Only row 1 is set, to brightnesses 0.1 to 1.0 at e = 0.9; row 0 keeps the values
        // make_image gave it.
        for (int x = 0; x < 4; ++x) transform_test::set_Qor(*image, x, 1, 0.3 * x + 0.1, 0.9, 0.0);
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        // The destination sits a hair away from the source, and the image must still come back
        // bitwise equal.
        transform_test::run(name, *image, pair_wb_params(name, {0.1f, 0.2f, 0.1f + 1e-8f, 0.2f}),
                            controller);
        EXPECT_TRUE(transform_test::same_image(*image, *before)) << name;
        // With no progress report at all, the pixels were never visited.
        EXPECT_TRUE(controller.reports.empty());
    }
}

TEST_F(WhiteBalance, LocusConverterRotatesTheSphere) {
    struct row {
        float se, sf, de, df;
    } rows[] = {
        {0.0f, 0.0f, 0.3f, -0.2f},   // white itself moves to the destination
        {0.9f, 0.0f, -0.9f, 0.0f},   // more than 90 degrees apart
        {0.6f, 0.7f, -0.5f, -0.8f},  // almost opposite
        {0.2f, 0.1f, 0.1f, 0.2f},
    };
    for (const row& r : rows) {
        // The constructor takes the destination first and the source second.
        const _converter_locus converter({r.de, r.df}, {r.se, r.sf});
        const auto p = converter.convert({r.se, r.sf});
        EXPECT_NEAR(p.e, r.de, 1e-5) << r.se << "," << r.sf;
        EXPECT_NEAR(p.f, r.df, 1e-5) << r.se << "," << r.sf;
        // Outside the unit disc nothing moves.
        const auto far = converter.convert({0.9f, 0.8f});
        EXPECT_EQ(far.e, 0.9f);
        EXPECT_EQ(far.f, 0.8f);
        // Inside, the lifted vector keeps unit length: e^2 + f^2 <= 1.
        const auto q = converter.convert({0.1f, -0.3f});
        // The small slack only covers float rounding.
        EXPECT_LE(q.e * q.e + q.f * q.f, 1.0f + 1e-6f);
    }
    // Either colour outside the disc: the identity.
    const _converter_locus identity({0.1f, 0.1f}, {1.2f, 0.0f});
    const auto p = identity.convert({0.3f, 0.2f});
    EXPECT_EQ(p.e, 0.3f);
    EXPECT_EQ(p.f, 0.2f);
}

TEST_F(WhiteBalance, BradfordMatrixAgreesWithLittleCms) {
    for (const pair_case& p : PAIRS) {
        // Column j of a linear map is the image of the j-th unit vector, so each column of the
        // converter's matrix is compared with Little CMS adapting that unit XYZ from the source
        // white to the destination white.
        const _converter_bradford converter({p.de, p.df}, {p.se, p.sf});
        auto xyz = [](float e, float f) {
            const zel::color::_color c = zel::color::_color::init_XYZ(
                zel::color::_color(zel::color::CCS_Qor, 1.0f, e, f), -1.0f);
            return cmsCIEXYZ{c.components[0], c.components[1], c.components[2]};
        };
        const cmsCIEXYZ source = xyz(p.se, p.sf);
        const cmsCIEXYZ destination = xyz(p.de, p.df);
        for (int column = 0; column < 3; ++column) {
            const cmsCIEXYZ unit{column == 0 ? 1.0 : 0.0, column == 1 ? 1.0 : 0.0,
                                 column == 2 ? 1.0 : 0.0};
            cmsCIEXYZ adapted;
            // ASSERT stops this test if Little CMS reports failure, because adapted would then be
            // unset.
            ASSERT_TRUE(cmsAdaptToIlluminant(&adapted, &source, &destination, &unit));
            EXPECT_NEAR(converter.a[0][column], adapted.X, 2e-5);
            EXPECT_NEAR(converter.a[1][column], adapted.Y, 2e-5);
            EXPECT_NEAR(converter.a[2][column], adapted.Z, 2e-5);
        }
    }
}

TEST_F(WhiteBalance, BradfordRefusesAColourWithoutConeResponse) {
    const float nan = std::nanf("");
    // A NaN in either the source or the destination must throw, while an ordinary pair in the same
    // argument order must not.
    EXPECT_THROW(_converter_bradford({0.0f, 0.0f}, {nan, 0.0f}), zel::_nvserror_bad_argument);
    EXPECT_THROW(_converter_bradford({nan, 0.0f}, {0.1f, 0.0f}), zel::_nvserror_bad_argument);
    EXPECT_NO_THROW(_converter_bradford({0.0f, 0.0f}, {0.1f, 0.0f}));
}

TEST_F(WhiteBalance, ResultStaysInsideTheHumanGamut) {
    const auto& table = zel::utils::locus::get_hue_table();
    for (const char* name : {"wb-locus", "wb-bradford"}) {
        auto image = zel::utils::locus::make_color_wheel(64, 1.0f, 0.18f, 0.018f);
        recording_controller controller;
        transform_test::run(name, *image, pair_wb_params(name, {0.15f, -0.1f, 0.0f, 0.0f}), controller);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float e = image->get_channel_e()[y][x], f = image->get_channel_f()[y][x];
                const float r = std::hypot(e, f);
                // Each pixel's radius in the e, f plane must stay within the hue table's largest
                // chroma at that pixel's hue angle, plus 1e-3; ASSERT ends the test at the first
                // pixel outside.
                ASSERT_LE(r, table.max_chroma(std::atan2(f, e)) + 1e-3)
                    << name << " " << x << "," << y;
            }
    }
}

TEST_F(WhiteBalance, MaskWeighsTheMove) {
    auto image = transform_test::make_image(2, 1, 0.5f);
    transform_test::set_Qor(*image, 0, 0, 0.4, 0.1, 0.0);
    transform_test::set_Qor(*image, 1, 0, 0.4, 0.1, 0.0);
    // The mask weight is 0 at pixel 0 and 0.5 at pixel 1.
    const auto mask = transform_test::make_mask(2, 1, [](int x, int) { return x ? 0.5f : 0.0f; });
    _config_params params = pair_wb_params("wb-locus", {0.1f, 0.0f, 0.0f, 0.0f});
    // Only a pointer is stored under this key, so mask must outlive the run.
    params.set_pointer("wb-locus.mask", &mask);
    recording_controller controller;
    transform_test::run("wb-locus", *image, params, controller);
    EXPECT_NEAR(image->get_channel_e()[0][0], 0.1, 1e-3);
    // The half-weighted pixel moves halfway from e = 0.1 toward 0, while the zero-weighted one
    // stays at 0.1.
    EXPECT_NEAR(image->get_channel_e()[0][1], 0.05, 2e-3);
}

}  // namespace
