// Gradient images in linear and polar form.
#include <zel/image/internal_image.h>
#include <zel/utils/gradient.h>
#include <zel/utils/locus.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "image/working_image_support.h"

namespace {

using namespace zel::utils;
using working_image_test::error_of;

// Tests make_gradient and make_gradient_linlog, which build working images whose pixels step
// linearly from the begin to the end values of a _gradient_range, along each row for HORIZONTAL or
// down each column for VERTICAL. The fixture starts the library once per suite. range packs seven
// values in a fixed order, and gradient_expected_b gives the stored brightness for a linear B: B /
// B0 up to B0, then 1 + ln(B / B0). The tests cover the stepping, lines one pixel long, the
// argument assertions caught through error_of, and the polar form's conversion of chroma and hue
// into the two qor components.
class Gradient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { working_image_test::start_library(); }
};

// Starts from a value-initialised range, so fields not set here stay zero.
_gradient_range range(float B0, float Bbeg, float Bend, float ebeg, float eend, float fbeg,
                      float fend) {
    _gradient_range r{};
    r.B0 = B0;
    r.Bbeg = Bbeg;
    r.Bend = Bend;
    r.ebeg = ebeg;
    r.eend = eend;
    r.fbeg = fbeg;
    r.fend = fend;
    return r;
}

// For example B = 6, B0 = 2 gives 1 + ln 3 ≈ 2.0986 and B = 1 gives 0.5; both branches give 1 at B
// = B0.
double gradient_expected_b(double B, double B0) { return B <= B0 ? B / B0 : 1.0 + std::log(B / B0); }

}  // namespace

TEST_F(Gradient, HorizontalRunsAlongTheRow) {
    // Three columns from 0 to 1 step by (end - beg) / (w - 1) = 0.5, and both rows hold the same
    // values.
    const auto image = make_gradient(3, 2, range(1.f, 0.f, 1.f, -0.5f, 0.5f, 0.2f, 0.4f), HORIZONTAL);
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_height(), 2);
    // B0 is stored on the image exactly as given.
    EXPECT_EQ(image->get_B0(), 1.f);
    const float b[] = {0.f, 0.5f, 1.f}, e[] = {-0.5f, 0.f, 0.5f}, f[] = {0.2f, 0.3f, 0.4f};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const zel::color::_color p = image->get_pixel(col, row);
            EXPECT_FLOAT_EQ(p.components[0], b[col]);
            EXPECT_FLOAT_EQ(p.components[1], e[col]);
            EXPECT_FLOAT_EQ(p.components[2], f[col]);
        }
}

TEST_F(Gradient, VerticalRunsDownTheColumnInLinearBrightness) {
    // B from 0 to 8 over 5 rows with B0 = 2: 0, 2, 4, 6, 8 -> b = 0, 1,
    // 1 + ln 2, 1 + ln 3, 1 + ln 4.
    const auto image = make_gradient(4, 5, range(2.f, 0.f, 8.f, 0.f, -0.4f, 0.f, 0.f), VERTICAL);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            const zel::color::_color p = image->get_pixel(col, row);
            // Brightness is interpolated in linear B and only then mapped to b, so rows past B0
            // follow the logarithm.
            EXPECT_NEAR(p.components[0], gradient_expected_b(2.0 * row, 2.0), 1e-6);
            // e runs from 0 to -0.4 over four steps, -0.1 a row, while f stays exactly zero.
            EXPECT_NEAR(p.components[1], -0.1 * row, 1e-6);
            EXPECT_EQ(p.components[2], 0.f);
        }
}

TEST_F(Gradient, OnePixelLineHoldsTheBeginValues) {
    const _gradient_range r = range(1.f, 0.25f, 0.75f, 0.1f, 0.3f, -0.2f, 0.2f);
    // A line one pixel long in the gradient's direction has no step, so every pixel takes the
    // begin values.
    const auto across = make_gradient(1, 4, r, HORIZONTAL);
    const auto down = make_gradient(4, 1, r, VERTICAL);
    for (const auto* image : {across.get(), down.get()})
        for (int i = 0; i < 4; ++i) {
            // across spans four rows in its single column; down spans four columns in its single
            // row.
            const zel::color::_color p =
                image == across.get() ? image->get_pixel(0, i) : image->get_pixel(i, 0);
            EXPECT_FLOAT_EQ(p.components[0], 0.25f);
            EXPECT_FLOAT_EQ(p.components[1], 0.1f);
            EXPECT_FLOAT_EQ(p.components[2], -0.2f);
        }
    // A 1x1 polar gradient still gives a number for brightness, not NaN.
    const auto polar = make_gradient_linlog(1, 1, r, HORIZONTAL);
    EXPECT_FALSE(std::isnan(polar->get_pixel(0, 0).components[0]));
}

TEST_F(Gradient, ChecksItsArguments) {
    const _gradient_range good = range(1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f);
    // bad copies the valid range and applies one change, so each case breaks exactly one
    // condition.
    const auto bad = [&](auto change) {
        _gradient_range r = good;
        change(r);
        return r;
    };
    struct check {
        int w, h;
        _gradient_range r;
        int orientation;
        const char* error;
    };
    // Orientation 2 is neither HORIZONTAL nor VERTICAL; "none" is what error_of gives when the
    // call raises nothing.
    const check checks[] = {
        {2, 2, good, 2, "logic: Assertion '( orientation == HORIZONTAL ) || ( orientation == VERTICAL )'"},
        {0, 2, good, HORIZONTAL,
         "logic: Assertion '( ( orientation == HORIZONTAL ) && ( width > 1 ) ) || ( width > 0 )'"},
        {2, 0, good, VERTICAL,
         "logic: Assertion '( ( orientation == VERTICAL ) && ( height > 1 ) ) || ( height > 0 )'"},
        {2, 2, bad([](auto& r) { r.B0 = 0.f; }), HORIZONTAL, "logic: Assertion 'range.B0 > 0.f'"},
        {2, 2, bad([](auto& r) { r.Bend = -1.f; }), HORIZONTAL,
         "logic: Assertion '( range.Bbeg >= 0.f ) && ( range.Bend >= 0.f )'"},
        {2, 2, bad([](auto& r) { r.ebeg = 1.5f; }), HORIZONTAL,
         "logic: Assertion '( range.ebeg >= -1.f ) && ( range.ebeg <= 1.f )'"},
        {2, 2, bad([](auto& r) { r.fbeg = -1.5f; }), VERTICAL,
         "logic: Assertion '( range.fbeg >= -1.f ) && ( range.fbeg <= 1.f )'"},
        {2, 2, bad([](auto& r) { r.eend = 5.f; }), VERTICAL, "none"},  // ends are not checked
    };
    for (const check& c : checks)
        EXPECT_EQ(error_of([&] {
                      // The orientation is cast from int so the invalid value 2 can be passed.
                      make_gradient(c.w, c.h, c.r,
                                    static_cast<_gradient_orientation>(c.orientation));
                  }),
                  c.error);

    // The polar form checks B0 the same way.
    EXPECT_EQ(error_of([&] { make_gradient_linlog(2, 2, bad([](auto& r) { r.B0 = -1.f; }), VERTICAL); }),
              "logic: Assertion 'range.B0 > 0.f'");
    EXPECT_EQ(error_of([&] {
                  // In the polar form the brightness bounds are the bbeg and bend fields, both
                  // required to be non-negative.
                  make_gradient_linlog(2, 2, bad([](auto& r) { r.bbeg = -1.f; }), VERTICAL);
              }),
              "logic: Assertion '( range.bbeg >= 0.f ) && ( range.bend >= 0.f )'");
    // e and f of the polar form are chroma and hue: not range-checked.
    EXPECT_EQ(error_of([&] {
                  make_gradient_linlog(2, 2, bad([](auto& r) { r.fbeg = -3.f; }), VERTICAL);
              }),
              "none");
}

// The polar form: brightness, chroma and hue run as given and come out as
// qor. Below the curve's knot a chroma c lies at radius c * g (g the mean
// maximum chroma of the hue table).
TEST_F(Gradient, PolarFormConvertsToQor) {
    // Five columns carry hue from 0 to pi/2 in steps of pi/8, chroma fixed at 0.05 and B from 0 to
    // 8 with B0 = 2.
    const float half_pi = std::numbers::pi_v<float> / 2;
    const auto image = make_gradient_linlog(5, 2, range(2.f, 0.f, 8.f, 0.05f, 0.05f, 0.f, half_pi),
                                            HORIZONTAL);
    EXPECT_EQ(image->get_B0(), 2.f);
    // g is read from the locus table, so the expectation follows whatever mean chroma it holds.
    const double g = zel::utils::locus::get_mean_chroma();
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) {
            const double h = half_pi * col / 4.0;
            const zel::color::_color p = image->get_pixel(col, row);
            EXPECT_NEAR(p.components[0], gradient_expected_b(2.0 * col, 2.0), 1e-6);
            // Components 1 and 2 are the Cartesian form of radius 0.05 g at angle h; column 4
            // gives h = pi/2, so component 1 is about 0 and component 2 is 0.05 g.
            EXPECT_NEAR(p.components[1], 0.05 * g * std::cos(h), 1e-6);
            EXPECT_NEAR(p.components[2], 0.05 * g * std::sin(h), 1e-6);
        }

    // Chroma 0 is the white point whatever the hue.
    const auto gray = make_gradient_linlog(3, 3, range(1.f, 1.f, 1.f, 0.f, 0.f, -1.f, 2.f), VERTICAL);
    // Whatever the row's hue, e and f stay at zero.
    for (int row = 0; row < 3; ++row) {
        EXPECT_FLOAT_EQ(gray->get_pixel(1, row).components[0], 1.f);
        EXPECT_NEAR(gray->get_pixel(1, row).components[1], 0.f, 1e-7);
        EXPECT_NEAR(gray->get_pixel(1, row).components[2], 0.f, 1e-7);
    }
}
