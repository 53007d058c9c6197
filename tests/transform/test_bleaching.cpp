// Bleaching: D of every pixel in linear DEF changes, E and F stay. Expected
// values are the closed forms of each rule, evaluated in double on the DEF
// values of the input pixels.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/transformation/bleaching.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "transform/transform_support.h"

namespace {

using transform_test::DEF;
using transform_test::get_DEF;
using transform_test::recording_controller;
using zel::_config_params;

// Every table below is indexed [row][col] with these bounds, so the test image has 12 pixels. B0
// is passed to make_image as the image's B0, and run_case checks afterwards that the
// transformation left it unchanged.
constexpr int BLEACHING_W = 4;
constexpr int BLEACHING_H = 3;
constexpr float BLEACHING_B0 = 0.5f;

// Neutral greys, saturated colours of several hues (below and above B0), and
// black.
transform_test::image_ptr bleaching_image() {
    // Each triple is set with set_Qor as (B, e, f). Pixel (1,0) = {0.8, 0.5, 0.3} and the neutral
    // pixel (0,0) = {0.3, 0, 0} are the ones RemovalEndsOnTheBoundaryOfHumanVision reads back.
    auto image = transform_test::make_image(BLEACHING_W, BLEACHING_H, BLEACHING_B0);
    const double pixels[BLEACHING_H][BLEACHING_W][3] = {
        {{0.3, 0, 0}, {0.8, 0.5, 0.3}, {3.0, -0.2, 0.1}, {0, 0, 0}},
        {{0.75, 0, 0}, {0.2, -0.6, -0.5}, {1.5, 0.05, -0.8}, {0.05, 0.9, 0.0}},
        {{2.0, 0, 0}, {0.4, 0.3, 0.6}, {0.1, -0.3, 0.3}, {6.0, 0.2, 0.2}},
    };
    for (int row = 0; row < BLEACHING_H; ++row)
        for (int col = 0; col < BLEACHING_W; ++col)
            transform_test::set_Qor(*image, col, row, pixels[row][col][0], pixels[row][col][1],
                                    pixels[row][col][2]);
    return image;
}

// The hue is the angle atan2(F, E) in radians, narrowed to float for the locus hue table. Callers
// handle E = F = 0 themselves, since that has no hue.
double max_chroma(double E, double F) {
    return zel::utils::locus::get_hue_table().max_chroma(static_cast<float>(std::atan2(F, E)));
}

// D at which the chroma sqrt(E^2 + F^2) / |DEF| equals the locus maximum m:
// r sqrt(1 - m^2) / m.
double bleaching_locus_floor(const DEF& d) {
    // Chroma is r / sqrt(D^2 + r^2); setting it equal to m and solving gives D = r sqrt(1 - m^2) /
    // m. For example, r = 0.3 and m = 0.6 give D = 0.3 x 0.8 / 0.6 = 0.4.
    const double r = std::hypot(d.E, d.F);
    // A neutral pixel has no chromatic limit, so its floor is 0 and a removal can take its D all
    // the way to black.
    if (r == 0) return 0;
    const double m = max_chroma(d.E, d.F);
    return r * std::sqrt(1 - m * m) / m;
}

using mask_fn = std::function<float(int, int)>;
using expect_fn = std::function<DEF(const DEF& before, float weight)>;

// `name` selects the catalogue member and prefixes the parameter keys "<name>.white" and
// "<name>.mask". `expected` maps a pixel's DEF before the run and its mask weight to the wanted
// DEF, before storage limits are applied.
struct bleaching_case {
    std::string title;
    std::string name;
    float white;
    std::optional<mask_fn> mask;
    expect_fn expected;
};

// What the working image can hold of a DEF value: its chromaticity is
// pulled onto the circle of radius 0.96 when it lies farther out.
DEF stored(const DEF& d) {
    // B is the length of the DEF vector, and (e, f) is the chromatic part normalised by it. The
    // ratio is divided only after the B == 0 check, which avoids 0 / 0.
    const double B = std::sqrt(d.D * d.D + d.E * d.E + d.F * d.F);
    if (B == 0) return {0, 0, 0};
    double e = d.E / B, f = d.F / B;
    const double m = e * e + f * f;
    // 0.9216 is 0.96^2. For example, e = 0.98, f = 0 gives m = 0.9604, so both are scaled by 0.96
    // / 0.98, leaving e = 0.96.
    if (m > 0.9216) {
        e *= 0.96 / std::sqrt(m);
        f *= 0.96 / std::sqrt(m);
    }
    return transform_test::to_DEF({B, e, f});
}

void expect_near(const DEF& got, const DEF& want) {
    // The tolerance is relative with an absolute floor, so components expected to be exactly 0,
    // such as E and F of neutral pixels, still get a small window.
    auto tol = [](double v) { return 2e-5 * std::fabs(v) + 2e-6; };
    EXPECT_NEAR(got.D, want.D, tol(want.D));
    EXPECT_NEAR(got.E, want.E, tol(want.E));
    EXPECT_NEAR(got.F, want.F, tol(want.F));
}

void run_case(const bleaching_case& c) {
    SCOPED_TRACE(c.title);
    auto image = bleaching_image();
    const auto before = transform_test::copy_image(*image);
    // The mask is declared outside the if so that it outlives run(), because params keeps only its
    // address. When a case has no mask, it stays 0 x 0 and no pointer is set.
    zel::_channel<float> mask(0, 0);
    _config_params params;
    params.set_float(c.name + ".white", c.white);
    if (c.mask) {
        mask = transform_test::make_mask(BLEACHING_W, BLEACHING_H, *c.mask);
        params.set_pointer(c.name + ".mask", &mask);
    }
    recording_controller controller;
    transform_test::run(c.name, *image, params, controller);

    // Besides the pixels, each case checks that B0 is kept and that the last progress value the
    // controller recorded is 1.
    EXPECT_FLOAT_EQ(image->get_B0(), BLEACHING_B0);
    ASSERT_FALSE(controller.reports.empty());
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
    for (int row = 0; row < BLEACHING_H; ++row)
        for (int col = 0; col < BLEACHING_W; ++col) {
            SCOPED_TRACE(testing::Message() << "pixel " << col << "," << row);
            // Unmasked cases apply the full amount, so their expectation functions see weight 1.
            const float w = c.mask ? (*c.mask)(col, row) : 1.0f;
            // The expectation goes through stored() so that it meets the same chroma limit as the
            // working image.
            expect_near(get_DEF(*image, col, row),
                        stored(c.expected(get_DEF(*before, col, row), w)));
        }
}

class Bleaching : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with the library set up.
    void SetUp() override { transform_test::set_up_library(); }
};

TEST_F(Bleaching, Absolute) {
    const mask_fn weights = [](int col, int row) {
        // The zero weights at (0,0), (1,1) and (2,2) check that a weight of 0 leaves the pixel
        // untouched.
        const float w[BLEACHING_H][BLEACHING_W] = {{0, 0.5f, 1, 0.25f}, {1, 0, 0.5f, 1}, {0.75f, 1, 0, 0.5f}};
        return w[row][col];
    };
    const bleaching_case cases[] = {
        {"adding white raises D, keeps E and F (neutral pixels stay neutral)", "bleaching-absolute",
         0.1f, std::nullopt,
         [](const DEF& d, float) {
             return DEF{d.D + 0.1, d.E, d.F};
         }},
        {"a small removal that stays inside the gamut", "bleaching-absolute", -0.01f, std::nullopt,
         [](const DEF& d, float) {
             // The max keeps D from going under the pixel's locus floor. A neutral pixel has floor
             // 0, so it simply loses 0.01.
             return DEF{std::max(d.D - 0.01, bleaching_locus_floor(d)), d.E, d.F};
         }},
        {"a large removal stops on the locus (neutral pixels at 0)", "bleaching-absolute", -1000.0f,
         std::nullopt,
         [](const DEF& d, float) {
             // -1000 is below every pixel's floor, so each pixel ends exactly on its floor.
             return DEF{bleaching_locus_floor(d), d.E, d.F};
         }},
        {"the mask scales the amount", "bleaching-absolute", 0.2f, weights,
         [](const DEF& d, float w) {
             return DEF{d.D + 0.2 * w, d.E, d.F};
         }},
        {"the mask scales a removal", "bleaching-absolute", -0.04f, weights,
         [](const DEF& d, float w) {
             // Weight 0 is written out separately: for a pixel whose D already lies below its
             // floor, max(d.D, floor) would raise it, while the expectation says it stays as it
             // was.
             return w == 0 ? d : DEF{std::max(d.D - 0.04 * w, bleaching_locus_floor(d)), d.E, d.F};
         }},
    };
    for (const auto& c : cases) run_case(c);
}

// The pixel that ends on the locus has chroma exactly the locus maximum.
TEST_F(Bleaching, RemovalEndsOnTheBoundaryOfHumanVision) {
    auto image = bleaching_image();
    _config_params params;
    params.set_float("bleaching-absolute.white", -100.0f);
    recording_controller controller;
    transform_test::run("bleaching-absolute", *image, params, controller);
    // Pixel (1,0) starts at (B, e, f) = (0.8, 0.5, 0.3).
    const auto q = transform_test::get_Qor(*image, 1, 0);
    EXPECT_NEAR(std::hypot(q.e, q.f), max_chroma(q.e, q.f), 1e-5);
    EXPECT_NEAR(std::atan2(q.f, q.e), std::atan2(0.3, 0.5), 1e-5);  // hue kept
    const auto grey = transform_test::get_Qor(*image, 0, 0);
    // The neutral pixel (0,0) has a floor of 0, so its B must be exactly 0.
    EXPECT_EQ(grey.B, 0.0);
}

TEST_F(Bleaching, BrightnessAverage) {
    // Neutral greys of 0.25 and 0.75 in a checkerboard: mean linear brightness 0.5.
    auto checker = [] {
        // A pixel is 0.75 when row + col is odd and 0.25 otherwise. That gives six of each on the
        // 4 x 3 grid, so the mean is 0.5.
        auto image = transform_test::make_image(BLEACHING_W, BLEACHING_H, BLEACHING_B0);
        for (int row = 0; row < BLEACHING_H; ++row)
            for (int col = 0; col < BLEACHING_W; ++col)
                transform_test::set_Qor(*image, col, row, (row + col) % 2 ? 0.75 : 0.25, 0, 0);
        return image;
    };
    // `expected` maps the D of a neutral pixel before the run and its weight to D after the run.
    struct row {
        std::string title;
        float white;
        std::optional<mask_fn> mask;
        std::function<double(double D, float w)> expected;
    } rows[] = {
        {"10 % of a mean of 0.5 adds 0.05", 10.0f, std::nullopt,
         [](double D, float) { return D + 0.05; }},
        {"-100 % removes the mean, down to black", -100.0f, std::nullopt,
         [](double D, float) { return std::max(D - 0.5, 0.0); }},
        // Only the bright squares count for the mean (0.75); the amount is
        // then weighted again.
        {"the mean is taken where the mask is positive", 40.0f,
         mask_fn([](int col, int row) { return (row + col) % 2 ? 0.5f : 0.0f; }),
         [](double D, float w) { return D + 0.3 * w; }},
    };
    // With a mask, only the odd squares (0.75) have a positive weight. Their mean is 0.75, 40 % of
    // it is 0.3, and a weight of 0.5 makes the change 0.15; the even squares get 0.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        auto image = checker();
        const auto before = transform_test::copy_image(*image);
        zel::_channel<float> mask(0, 0);
        _config_params params;
        params.set_float("bleaching-baverage.white", r.white);
        if (r.mask) {
            mask = transform_test::make_mask(BLEACHING_W, BLEACHING_H, *r.mask);
            params.set_pointer("bleaching-baverage.mask", &mask);
        }
        recording_controller controller;
        transform_test::run("bleaching-baverage", *image, params, controller);
        for (int y = 0; y < BLEACHING_H; ++y)
            for (int x = 0; x < BLEACHING_W; ++x) {
                const float w = r.mask ? (*r.mask)(x, y) : 1.0f;
                const DEF got = get_DEF(*image, x, y);
                // E and F must stay exactly 0, so the greys remain neutral. D is allowed an
                // absolute error of 2e-6.
                EXPECT_NEAR(got.D, r.expected(get_DEF(*before, x, y).D, w), 2e-6);
                EXPECT_EQ(got.E, 0.0);
                EXPECT_EQ(got.F, 0.0);
            }
    }
}

// No pixel brighter than FLT_MIN: nothing to average, nothing changes;
// progress stops where the averaging phase left it.
TEST_F(Bleaching, BrightnessAverageOfBlackChangesNothing) {
    // make_image is used without any set_Qor, so every pixel is as created.
    auto image = transform_test::make_image(BLEACHING_W, BLEACHING_H, BLEACHING_B0);
    const auto before = transform_test::copy_image(*image);
    _config_params params;
    params.set_float("bleaching-baverage.white", 50.0f);
    recording_controller controller;
    transform_test::run("bleaching-baverage", *image, params, controller);
    EXPECT_TRUE(transform_test::same_image(*image, *before));
    // The expected count of progress reports equals the row count, 3, and the last value must be
    // 0.3.
    ASSERT_EQ(controller.reports.size(), static_cast<std::size_t>(BLEACHING_H));
    EXPECT_FLOAT_EQ(controller.reports.back(), 0.3f);
}

TEST_F(Bleaching, Relative) {
    const mask_fn some = [](int col, int row) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The NaN at (3,0) fails the w == 0 test in the last case, so that pixel is expected to
        // get D = 0.
        const float w[BLEACHING_H][BLEACHING_W] = {{0, 0.5f, 1, nan}, {1, 0, 0.5f, 1}, {0.75f, 1, 0, 0.5f}};
        return w[row][col];
    };
    const bleaching_case cases[] = {
        {"a power of 1 doubles D", "bleaching-relative", 1.0f, std::nullopt,
         [](const DEF& d, float) {
             // A power p multiplies D by 2^p, so p = 1 doubles it.
             return DEF{2 * d.D, d.E, d.F};
         }},
        {"a power of -2.5", "bleaching-relative", -2.5f, std::nullopt,
         [](const DEF& d, float) {
             return DEF{d.D * std::pow(2.0, -2.5), d.E, d.F};
         }},
        {"-126 and below set D to 0", "bleaching-relative", -126.0f, std::nullopt,
         [](const DEF& d, float) {
             return DEF{0, d.E, d.F};
         }},
        {"the mask weighs the factor", "bleaching-relative", 1.0f,
         mask_fn([](int col, int row) { return 0.25f * ((col + row) % 5); }),
         [](const DEF& d, float w) {
             return DEF{d.D * (1 + w), d.E, d.F};
         }},
        {"with a mask, setting to 0 only where the weight is not 0", "bleaching-relative", -130.0f,
         some,
         [](const DEF& d, float w) {
             return w == 0 ? d : DEF{0, d.E, d.F};
         }},
    };
    for (const auto& c : cases) run_case(c);
}

// 128 and above set D to the largest float: every pixel becomes the brightest
// representable one, never infinite.
TEST_F(Bleaching, RelativeSaturatesAtTheLargestFloat) {
    // A power of 200 is above the 128 threshold named in the comment above.
    auto image = bleaching_image();
    _config_params params;
    params.set_float("bleaching-relative.white", 200.0f);
    recording_controller controller;
    transform_test::run("bleaching-relative", *image, params, controller);
    // This is the expected value of the B channel when the Qor B is FLT_MAX: 1 + ln(FLT_MAX / B0),
    // computed in double and then rounded to float.
    const float bmax = static_cast<float>(1 + std::log(static_cast<double>(FLT_MAX) / BLEACHING_B0));
    for (int row = 0; row < BLEACHING_H; ++row)
        for (int col = 0; col < BLEACHING_W; ++col) {
            const float b = image->get_channel_B()[row][col];
            EXPECT_TRUE(std::isfinite(b));
            EXPECT_NEAR(b, bmax, 1e-4);
            // The Qor B read back must be within a relative error of 1e-5 of FLT_MAX.
            EXPECT_NEAR(transform_test::get_Qor(*image, col, row).B, FLT_MAX, 1e-5 * FLT_MAX);
        }
    EXPECT_TRUE(image->is_valid());
}

// The kernels themselves skip the neutral tests of the applies: a power that
// rounds to factor 1 still returns at once, an amount of 0 runs every row.
TEST_F(Bleaching, KernelsCalledDirectly) {
    auto image = bleaching_image();
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;
    // A null mask is passed. An empty report list means the relative kernel returned before
    // processing any row.
    zel::transformation::bleaching_relative_kernel(image.get(), &controller, 1e-7f, nullptr);
    EXPECT_TRUE(controller.reports.empty());
    zel::transformation::bleaching_absolute_kernel(image.get(), &controller, 0.0f, nullptr);
    // The absolute kernel with amount 0 must report once per row, three times in all, while
    // leaving every pixel within tolerance of its old value.
    EXPECT_EQ(controller.reports.size(), static_cast<std::size_t>(BLEACHING_H));
    for (int row = 0; row < BLEACHING_H; ++row)
        for (int col = 0; col < BLEACHING_W; ++col)
            expect_near(get_DEF(*image, col, row), get_DEF(*before, col, row));
}

}  // namespace
