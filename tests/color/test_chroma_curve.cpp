#include <gtest/gtest.h>

#include "color/chroma_curve.h"

#include <zel/color/ccs_converter.h>
#include <zel/utils/locus.h>

#include <cmath>
#include <limits>
#include <vector>

namespace locus = zel::utils::locus;
using zel::color::_chroma_curve;

namespace {

class ChromaCurve : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::color::register_converters();
        locus::init();
    }

    // Hues spread over the circle plus, for every crossing of the maximum
    // chroma through the mean, hues right at it (where the curve is the
    // straight line alone).
    static std::vector<float> hues() {
        std::vector<float> h;
        for (int i = 0; i < 3600; ++i)
            h.push_back(static_cast<float>(-M_PI + 2.0 * M_PI * (i + 0.37) / 3600.0));
        const locus::_hue_table& table = locus::get_hue_table();
        const float g = locus::get_mean_chroma();
        for (int i = 0; i < 720; ++i) {
            const float a = table.table()[i] - g;
            const float b = table.table()[(i + 1) % 720] - g;
            if ((a < 0) != (b < 0)) {
                const float frac = a / (a - b);
                h.push_back(static_cast<float>(2.0 * M_PI * (i + frac) / 720.0));
            }
        }
        return h;
    }
};

}  // namespace

TEST_F(ChromaCurve, ShapeOfOneCurve) {
    const float g = 0.773f, s = 1.0f / g;
    const _chroma_curve curve(0.9f, g);
    EXPECT_EQ(curve.knot(), 0.1f);
    EXPECT_FLOAT_EQ(curve.knot_value(), 0.1f * s);
    EXPECT_EQ(curve.chroma(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.chroma(0.05f), 0.05f * s);
    EXPECT_NEAR(curve.chroma(0.1f + 1e-4f), (0.1f + 1e-4f) * s, 1e-6f);  // slope s at the knot
    EXPECT_NEAR(curve.chroma(0.9f - 1e-6f), 1.0f, 1e-5f);
    EXPECT_EQ(curve.chroma(0.9f), 1.0f);
    EXPECT_EQ(curve.chroma(1.0f), 1.0f);
    EXPECT_EQ(curve.radius(1.0f), 0.9f);
    EXPECT_EQ(curve.radius(7.0f), 0.9f);
    EXPECT_EQ(curve.radius(0.0f), 0.0f);
}

// M within 0.1 % of g: the line reaches 1 at r = g and the chroma stays 1
// up to M, on either side of g.
TEST_F(ChromaCurve, MaximumAtTheMeanKeepsChromaOne) {
    const float g = 0.773f;
    for (float M : {g * 1.0009f, g * 1.0004f, g, g * 0.9996f, g * 0.9991f}) {
        const _chroma_curve curve(M, g);
        EXPECT_EQ(curve.knot(), g);
        EXPECT_EQ(curve.knot_value(), 1.0f);
        float previous = 0.0f;
        for (float r = 0.0f; r <= 1.0f; r += 1e-5f) {
            const float c = curve.chroma(r);
            ASSERT_GE(c, previous - 1e-6f) << "M=" << M << " r=" << r;
            ASSERT_LE(c, 1.0f + 1e-6f);
            previous = c;
        }
        EXPECT_NEAR(curve.chroma(std::max(M, g) - 1e-5f), 1.0f, 2e-5f) << M;
        for (float r : {0.1f, 0.5f, 0.7f, std::min(M, g)})
            EXPECT_NEAR(curve.radius(curve.chroma(r)), r, 1e-6f) << "M=" << M << " r=" << r;
    }
}

// Over every hue: continuous at the knot and at M, never decreasing, and the
// inverse gives the radius back inside the boundary.
TEST_F(ChromaCurve, ContinuousMonotonicAndInvertibleAtEveryHue) {
    const locus::_hue_table& table = locus::get_hue_table();
    const float g = locus::get_mean_chroma();
    for (float h : hues()) {
        const float M = table.max_chroma(h);
        const _chroma_curve curve(M, g);
        const float k = curve.knot();
        EXPECT_NEAR(curve.chroma(k), curve.chroma(std::nextafter(k, 1.0f)), 1e-6f) << h;
        // Reaches 1 at M; a line-only curve (M within 0.1 % of g) at g.
        const bool line_only = curve.knot_value() == 1.0f;
        EXPECT_NEAR(curve.chroma(std::nextafter(M, 0.0f)), 1.0f, line_only ? 1.1e-3f : 1e-5f) << h;
        float previous = -1.0f;
        for (int i = 0; i <= 400; ++i) {
            const float r = M * static_cast<float>(i) / 400.0f;
            const float c = curve.chroma(r);
            ASSERT_GE(c, previous) << "h=" << h << " r=" << r;
            previous = c;
            // Where M is within 0.1 % of g the chroma is already 1 from r = g on,
            // so radii between g and M all stand for the boundary.
            const bool flat = line_only && r > k;
            if (r < M && !flat) {
                ASSERT_NEAR(curve.radius(c), r, 1e-5f) << "h=" << h << " r=" << r;
            }
        }
    }
}

TEST_F(ChromaCurve, NotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const locus::_hue_table& table = locus::get_hue_table();
    const float g = locus::get_mean_chroma();
    // A NaN radius counts as 1: on the boundary, hue NaN.
    float e = nan, f = 0.2f;
    zel::color::ef_to_ch(e, f, table, g);
    EXPECT_EQ(e, 1.0f);
    EXPECT_TRUE(std::isnan(f));
    // A NaN hue gives no point.
    float c = 0.5f, h = nan;
    zel::color::ch_to_ef(c, h, table, g);
    EXPECT_TRUE(std::isnan(c));
    EXPECT_TRUE(std::isnan(h));
    // A NaN chroma gives no point either.
    c = nan;
    h = 1.0f;
    zel::color::ch_to_ef(c, h, table, g);
    EXPECT_TRUE(std::isnan(c));
    EXPECT_TRUE(std::isnan(h));
}
