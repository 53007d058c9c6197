// Blackbody whites, their chromaticities and the tinted white point.
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "helpers/image/color_temperature.h"

using namespace zel;

namespace {

class ColorTemperature : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }
};

void expect_refused(float temperature) {
    try {
        ccol::blackbody_xyz(temperature);
        ADD_FAILURE() << "accepted " << temperature;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Color temperature should be positive");
    }
}

color::_color blackbody_ef(float temperature) {
    return color::_color::init_ef(ccol::blackbody_xyz(temperature), -1.0f);
}

}  // namespace

TEST_F(ColorTemperature, NonPositiveTemperaturesAreRefused) {
    expect_refused(0.0f);
    expect_refused(-100.0f);
    expect_refused(std::nanf(""));
    EXPECT_THROW(ccol::white_point_from_temperature_tint(0.0f, 5.0f), std::runtime_error);
    float x, y;
    EXPECT_THROW(ccol::blackbody_chromaticity(-1.0f, x, y), std::runtime_error);
}

TEST_F(ColorTemperature, PublishedChromaticities) {
    struct Case { float kelvin, x, y; };
    for (const Case c : {Case{6500, 0.3135f, 0.3236f}, Case{5000, 0.3451f, 0.3516f}}) {
        float x = 0, y = 0;
        ccol::blackbody_chromaticity(c.kelvin, x, y);
        EXPECT_NEAR(x, c.x, 1e-4) << c.kelvin;
        EXPECT_NEAR(y, c.y, 1e-4) << c.kelvin;
    }
}

// The reference is written by tests/data/blackbody/make_blackbody_reference.py
// (numpy, from the observer CSV).
TEST_F(ColorTemperature, AgreesWithIndependentReference) {
    std::ifstream in(ZEL_TEST_DATA_DIR "/blackbody/blackbody_chromaticity_reference.txt");
    ASSERT_TRUE(in);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        float kelvin;
        double rx, ry;
        fields >> kelvin >> rx >> ry;
        float x = 0, y = 0;
        ccol::blackbody_chromaticity(kelvin, x, y);
        EXPECT_NEAR(x, rx, 1e-5) << kelvin;
        EXPECT_NEAR(y, ry, 1e-5) << kelvin;
        ++rows;
    }
    EXPECT_EQ(rows, 19);
}

TEST_F(ColorTemperature, ZeroTintIsTheBlackbodyWhite) {
    for (float kelvin : {2500.0f, 5000.0f, 6500.0f, 9000.0f}) {
        const color::_color w = ccol::white_point_from_temperature_tint(kelvin, 0.0f);
        const color::_color b = blackbody_ef(kelvin);
        EXPECT_EQ(w.system, color::CCS_ef);
        EXPECT_NEAR(w.components[0], b.components[0], 1e-5) << kelvin;
        EXPECT_NEAR(w.components[1], b.components[1], 1e-5) << kelvin;
    }
}

// A tint moves the white across the locus by a tenth of the tint in units of
// e and f. The closing trip through ch keeps the white inside the chroma
// range, so a shift is exact only while the result stays in range: tints
// of +-1 (a shift of 0.1) do, tints of +-10 (a shift of 1) leave the range
// near the locus and come back shortened towards neutral.
TEST_F(ColorTemperature, TintMovesAcrossTheLocusByATenth) {
    for (float kelvin : {3000.0f, 6500.0f}) {
        const color::_color b = blackbody_ef(kelvin);
        const color::_color c1 = blackbody_ef(kelvin * 0.99f), c2 = blackbody_ef(kelvin * 1.01f);
        const double le = c2.components[0] - c1.components[0], lf = c2.components[1] - c1.components[1];
        const double ll = std::hypot(le, lf);
        for (float tint : {1.0f, -1.0f}) {
            const color::_color w = ccol::white_point_from_temperature_tint(kelvin, tint);
            const double de = w.components[0] - b.components[0], df = w.components[1] - b.components[1];
            EXPECT_NEAR(std::hypot(de, df), 0.1, 1e-4) << kelvin << " " << tint;
            // At right angles to the step between neighbouring temperatures.
            EXPECT_NEAR((de * le + df * lf) / ll, 0.0, 1e-4) << kelvin << " " << tint;
            // A positive tint goes against that step turned a quarter left.
            EXPECT_NEAR((de * -lf + df * le) / ll, -0.1 * tint, 1e-4) << kelvin << " " << tint;
        }
        // Tints of +-10 land on opposite sides of the locus, inside the range.
        const color::_color plus = ccol::white_point_from_temperature_tint(kelvin, 10.0f);
        const color::_color minus = ccol::white_point_from_temperature_tint(kelvin, -10.0f);
        const double side_plus = (plus.components[0] - b.components[0]) * -lf +
                                 (plus.components[1] - b.components[1]) * le;
        const double side_minus = (minus.components[0] - b.components[0]) * -lf +
                                  (minus.components[1] - b.components[1]) * le;
        EXPECT_LT(side_plus, 0.0) << kelvin;
        EXPECT_GT(side_minus, 0.0) << kelvin;
        for (const color::_color& w : {plus, minus}) {
            const color::_color again =
                color::_color::init_ef(color::_color::init_ch(w, -1.0f), -1.0f);
            EXPECT_NEAR(again.components[0], w.components[0], 1e-5) << kelvin;
            EXPECT_NEAR(again.components[1], w.components[1], 1e-5) << kelvin;
        }
    }
}
