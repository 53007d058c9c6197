/*
 * Checks the colour wheel that make_color_wheel builds: a square working image whose B channel
 * holds one level inside a unit disc and another outside it, and whose e and f channels carry
 * chroma growing with the radius and hue following the angle, up to the gamut rim. The suite
 * registers the colour converters and initialises locus once before any test runs, because both
 * the wheel and the hue table depend on them. Pixels are read through the at helper, which takes
 * column then row.
 */
#include <gtest/gtest.h>

#include <zel/color/ccs_converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/utils/locus.h>

#include <oneapi/tbb/global_control.h>

#include <cmath>
#include <vector>

namespace locus = zel::utils::locus;
using zel::color::_color;

namespace {

class ColorWheel : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the converters and the locus tables exist before any wheel
    // is built or any init_ch conversion runs.
    static void SetUpTestSuite() {
        zel::color::register_converters();
        zel::utils::locus::init();
    }
};

struct Pixel {
    float b, e, f;
};

// The channels are indexed [row][col], so this helper turns the tests' column-first arguments
// around.
Pixel at(const zel::image::_internal_image& img, int col, int row) {
    return {img.get_channel_B()[row][col], img.get_channel_e()[row][col],
            img.get_channel_f()[row][col]};
}

}  // namespace

TEST_F(ColorWheel, ThreeByThree) {
    // In a 3 x 3 wheel the corners map to x, y = ±1, radius sqrt(2) > 1, so they lie outside the
    // disc and get 0.018 with no chroma.
    const auto wheel = locus::make_color_wheel(3, 2.5f, 0.18f, 0.018f);
    ASSERT_EQ(wheel->get_width(), 3);
    ASSERT_EQ(wheel->get_height(), 3);
    EXPECT_FLOAT_EQ(wheel->get_B0(), 2.5f);

    const Pixel centre = at(*wheel, 1, 1);
    EXPECT_EQ(centre.b, 0.18f);
    EXPECT_EQ(centre.e, 0.0f);
    EXPECT_EQ(centre.f, 0.0f);
    for (auto [c, r] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) {
        const Pixel p = at(*wheel, c, r);
        EXPECT_EQ(p.b, 0.018f);
        EXPECT_EQ(p.e, 0.0f);
        EXPECT_EQ(p.f, 0.0f);
    }
    // Edge middles lie on the rim: chroma 1, the gamut boundary of their hue.
    const locus::_hue_table& table = locus::get_hue_table();
    struct Rim {
        int col, row;
        float hue;
    };
    const float pi = static_cast<float>(M_PI);
    // Row 0 is the top, so y = 1 - 2r/(size-1): pixel (1,0) has y = 1, hue pi/2; pixel (0,1) has x
    // = -1, hue pi.
    for (const Rim& rim : {Rim{1, 0, pi / 2}, Rim{1, 2, -pi / 2}, Rim{0, 1, pi}, Rim{2, 1, 0.0f}}) {
        const Pixel p = at(*wheel, rim.col, rim.row);
        const float M = table.max_chroma(rim.hue);
        EXPECT_EQ(p.b, 0.18f);
        EXPECT_NEAR(p.e, M * std::cos(rim.hue), 1e-6f) << rim.col << "," << rim.row;
        EXPECT_NEAR(p.f, M * std::sin(rim.hue), 1e-6f) << rim.col << "," << rim.row;
        // The first CH component is chroma relative to the rim, so a rim pixel must read 1.
        const _color ch = _color::init_ch(_color(zel::color::CCS_ef, p.e, p.f), -1.0f);
        EXPECT_NEAR(ch.components[0], 1.0f, 1e-5f);
    }
}

TEST_F(ColorWheel, ChromaGrowsWithTheRadiusAndThreadsDoNotMatter) {
    const int size = 65;
    const auto wheel = locus::make_color_wheel(size, 1.0f, 0.18f, 0.018f);
    std::unique_ptr<zel::image::_internal_image> serial;
    {
        // The limit lasts only while `one` lives, so the block scope confines the single-threaded
        // build to this second wheel.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        serial = locus::make_color_wheel(size, 1.0f, 0.18f, 0.018f);
    }
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const Pixel p = at(*wheel, c, r);
            const Pixel q = at(*serial, c, r);
            ASSERT_EQ(p.b, q.b);
            ASSERT_EQ(p.e, q.e);
            ASSERT_EQ(p.f, q.f);
            // Pixel centres map onto [-1, 1]; with size 65, c = 48 gives x = 0.5, and r = 16 gives
            // y = 0.5.
            const float x = 2.0f * c / (size - 1) - 1.0f;
            const float y = 1.0f - 2.0f * r / (size - 1);
            const float rho = std::sqrt(x * x + y * y);
            // Outside the disc only the outer B level is checked, since e and f carry no wheel
            // information there.
            if (rho > 1.0f) {
                ASSERT_EQ(p.b, 0.018f);
                continue;
            }
            const _color ch = _color::init_ch(_color(zel::color::CCS_ef, p.e, p.f), -1.0f);
            ASSERT_NEAR(ch.components[0], rho, 1e-5f) << c << "," << r;
            // Near the centre the hue of tiny e, f values is unstable, so it is only compared
            // beyond radius 0.05; remainder wraps the difference into [-pi, pi], so pi and -pi
            // count as equal.
            if (rho > 0.05f) {
                const float dh = std::remainder(ch.components[1] - std::atan2(y, x),
                                                2.0f * static_cast<float>(M_PI));
                ASSERT_NEAR(dh, 0.0f, 1e-5f) << c << "," << r;
            }
        }
    }
}

TEST_F(ColorWheel, OnePixelIsTheCentreAndNoPixelsIsAnError) {
    const auto one = locus::make_color_wheel(1, 1.0f, 0.18f, 0.018f);
    const Pixel p = at(*one, 0, 0);
    EXPECT_EQ(p.b, 0.18f);
    EXPECT_EQ(p.e, 0.0f);
    EXPECT_EQ(p.f, 0.0f);
    // A zero-size wheel is refused with the library's error type rather than producing an empty
    // image.
    EXPECT_THROW(locus::make_color_wheel(0, 1.0f, 0.18f, 0.018f), zel::_nvserror);
}
