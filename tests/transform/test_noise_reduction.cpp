// Noise reduction: "nr-brightness" and "nr-chromatic" against a plain
// reference filter written here from the weight rule (whole square window,
// every offset visited), which the library must match bit for bit although it
// visits only the disc of non-zero weight; uniform images, the impulse at the
// radius, step edges around the range cut-off, masks, threads, progress and
// cancellation; "nr-dark" thresholds; the parameter checks.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/transformation/noise.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using transform_test::same_image;
using zel::_channel;
using zel::_config_params;

// With these sizes NOISE_W / 2 = 13 splits the two brightness regions and 2 * NOISE_W / 3 = 18
// splits the two e regions. Rows 15 to 18 (row > NOISE_H - 5) form the dark band.
constexpr int NOISE_W = 27;
constexpr int NOISE_H = 19;
// The brightness test expects this value to come back unchanged after filtering.
constexpr float NOISE_B0 = 0.3f;

// A noisy scene: brightness regions with a sharp edge, dark corners (b < 1)
// and colour regions, each with deterministic noise.
transform_test::image_ptr noise_scene() {
    auto image = transform_test::make_image(NOISE_W, NOISE_H, NOISE_B0);
    // The seed is fixed, so every call to noise_scene yields the same pixels. Two scenes built in
    // one test are therefore identical inputs.
    std::uint32_t state = 12345;
    auto noise = [&state] {
        // Unsigned arithmetic wraps modulo 2^32. The top 24 bits divided by 2^24 lie in [0, 1),
        // which the subtraction shifts to [-0.5, 0.5).
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;  // [-0.5, 0.5)
    };
    for (int row = 0; row < NOISE_H; ++row)
        for (int col = 0; col < NOISE_W; ++col) {
            float b = col < NOISE_W / 2 ? 0.4f : 2.5f;
            if (row > NOISE_H - 5) b = 0.05f;
            // Noise scales with the level: B stays within 0.925 to 1.075 times b, so it is always
            // positive.
            image->get_channel_B()[row][col] = b * (1.0f + 0.15f * noise());
            image->get_channel_e()[row][col] = (col < 2 * NOISE_W / 3 ? 0.1f : -0.15f) + 0.03f * noise();
            image->get_channel_f()[row][col] = 0.05f + 0.03f * noise();
        }
    return image;
}

// ---- the reference ----

struct table {
    // T[i] = exp(-i / 64) for i in 0..1023, so the entries fall from 1 to about e^(-16).
    std::array<float, 1024> T;
    // Holds 1 / s^2, so arguments are measured against the square of the scale given to the
    // constructor.
    float k;
    explicit table(float s) : k(1.0f / (s * s)) {
        for (int i = 0; i < 1024; ++i) T[i] = std::exp(static_cast<float>(i) * -0.015625f);
    }
    // Returns the weight exp(-16 q / s^2), stepped down to a table entry: the index is q * 1024 *
    // k = 1024 q / s^2, so the weight is exactly 0 once q >= s^2. For example, with radius 3 and q
    // = 8 the index is 910.2, giving T[910] = e^(-14.2); with q = 9 the index is 1024, giving 0.
    float operator()(double q) const {
        const double i = q * 1024.0 * static_cast<double>(k);
        // This case is reached with a radius of 1e-30: its square underflows to 0 in float, so k
        // is infinite. The centre offset then gives 0 * infinity = NaN and weight 1, while every
        // other offset gives infinity and weight 0.
        if (std::isnan(i)) return 1.0f;
        return i < 1024.0 ? T[static_cast<int>(i)] : 0.0f;
    }
};

// Gives ceil(2r + 0.5), for example 7 for radius 3 and 2 for radius 0.7. The square window of this
// half width always contains the whole disc d^2 < r^2, outside which the spatial weight is 0.
int half_width(float radius) { return static_cast<int>(std::ceil(2.0f * radius + 0.5f)); }

// Brute-force filter over the square window, clipped at the image border. The range weight is 0
// once 0.09 d^2 >= (0.01 sigma)^2, that is once |v - c| >= sigma / 30. The centre always has
// weight 1 * 1, so sw >= 1. Output goes to a new channel, so every pixel reads unfiltered input.
_channel<float> reference_brightness(const _channel<float>& B, float radius, float sigma) {
    const table range(sigma * 0.01f), spatial(radius);
    const int n = half_width(radius);
    _channel<float> out(B.width(), B.height());
    for (int y = 0; y < B.height(); ++y)
        for (int x = 0; x < B.width(); ++x) {
            const float c = B[y][x];
            float sw = 0, swv = 0;
            for (int v_y = std::max(y - n, 0); v_y <= std::min(y + n, B.height() - 1); ++v_y)
                for (int v_x = std::max(x - n, 0); v_x <= std::min(x + n, B.width() - 1); ++v_x) {
                    const float v = B[v_y][v_x];
                    // The difference is widened to double, so the squared argument passed to range
                    // is formed in double.
                    const double d = v - c;
                    const float dx = static_cast<float>(v_x - x), dy = static_cast<float>(v_y - y);
                    const float weight =
                        range(d * (d * static_cast<double>(0.09f))) * spatial(dx * dx + dy * dy);
                    sw += weight;
                    swv += weight * v;
                }
            // Kept in this exact form because the library's plane is compared with this value bit
            // for bit. For finite c, the 0.0f * c term adds zero.
            out[y][x] = swv * 1.0f / sw + 0.0f * c;
        }
    return out;
}

// Weights combine 0.3 times the B difference with differences of the B-scaled chroma (E, F). They
// are 0 once 0.09 dB^2 + dE^2 + dF^2 >= (0.01 sigma)^2, for example at a distance of 0.08 for
// sigma 8. The averages themselves take the unscaled e and f.
std::pair<_channel<float>, _channel<float>> reference_chromatic(
    const zel::image::_internal_image& image, float radius, float sigma) {
    const table range(sigma * 0.01f), spatial(radius);
    const int n = half_width(radius);
    const _channel<float>& B = image.get_channel_B();
    const _channel<float>& e = image.get_channel_e();
    const _channel<float>& f = image.get_channel_f();
    _channel<float> E = e, F = f;  // chroma as the weights see it
    for (int y = 0; y < B.height(); ++y)
        for (int x = 0; x < B.width(); ++x)
            if (B[y][x] < 1) {
                E[y][x] *= B[y][x];
                F[y][x] *= B[y][x];
            }
    _channel<float> e_out(B.width(), B.height()), f_out(B.width(), B.height());
    for (int y = 0; y < B.height(); ++y)
        for (int x = 0; x < B.width(); ++x) {
            float sw = 0, swe = 0, swf = 0;
            for (int v_y = std::max(y - n, 0); v_y <= std::min(y + n, B.height() - 1); ++v_y)
                for (int v_x = std::max(x - n, 0); v_x <= std::min(x + n, B.width() - 1); ++v_x) {
                    // Here the product is rounded to float before squaring, unlike the brightness
                    // reference, which squares in double.
                    const float db =
                        static_cast<float>(static_cast<double>(0.3f) * (B[v_y][v_x] - B[y][x]));
                    const float dE = E[v_y][v_x] - E[y][x], dF = F[v_y][v_x] - F[y][x];
                    const float dx = static_cast<float>(v_x - x), dy = static_cast<float>(v_y - y);
                    const float weight =
                        range(db * db + dE * dE + dF * dF) * spatial(dx * dx + dy * dy);
                    sw += weight;
                    swe += weight * e[v_y][v_x];
                    swf += weight * f[v_y][v_x];
                }
            // The e and f outputs use different fixed operation orders. Each is compared bit for
            // bit, so neither expression may be rearranged.
            e_out[y][x] = 1.0f * swe / sw + 0.0f * e[y][x];
            f_out[y][x] = (1.0f / sw) * (1.0f * swf) + 0.0f * f[y][x];
        }
    return {std::move(e_out), std::move(f_out)};
}

// Compares raw bits, so 0.0 and -0.0 differ and NaNs with equal bits match. The size check runs
// first, so memcmp never reads past the smaller plane.
bool noise_same_plane(const _channel<float>& a, const _channel<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Keys are prefixed with the transform name, as in "nr-chromatic.radius".
_config_params nr_params(const std::string& name, float radius, float sigma) {
    _config_params p;
    p.set_float(name + ".radius", radius);
    p.set_float(name + ".sigma", sigma);
    return p;
}

class NoiseReduction : public ::testing::Test {
protected:
    // Runs before every test in this fixture, so each one starts with the library set up.
    void SetUp() override { transform_test::set_up_library(); }
};

// ---- checks ----

TEST_F(NoiseReduction, ChecksRunInOrderWithTheirMessages) {
    using kv = std::vector<std::pair<std::string, float>>;
    // A null message means the run must succeed. Otherwise it must throw a bad-argument error with
    // exactly this text.
    struct row {
        std::string name;
        kv params;
        const char* message;
    } rows[] = {
        {"nr-brightness", {{"radius", 0}}, "nr-brightness radius should be positive"},
        {"nr-brightness",
         {{"radius", -1}, {"sigma", 0}},
         "nr-brightness radius should be positive"},
        {"nr-brightness", {{"sigma", 0}}, "nr-brightness sigma should be positive"},
        {"nr-brightness", {{"sigma", 1e-39f}}, "nr-brightness sigma should be positive"},
        {"nr-brightness", {{"radius", 1e-30f}}, nullptr},
        {"nr-chromatic", {{"radius", 0}}, "nr-chromatic radius should be positive"},
        {"nr-chromatic", {{"radius", 0}, {"sigma", 0}}, "nr-chromatic radius should be positive"},
        {"nr-chromatic", {{"sigma", -8}}, "nr-chromatic sigma should be positive"},
        {"nr-chromatic", {{"radius", 1e-30f}}, nullptr},
        {"nr-dark", {{"Bmon", 0}}, "nr-dark Bmon should be positive"},
        {"nr-dark", {{"Bmon", 0}, {"threshold", 0}}, "nr-dark Bmon should be positive"},
        {"nr-dark", {{"threshold", -1}}, "nr-dark threshold should be positive"},
        {"nr-dark", {{"threshold", 1}}, nullptr},
    };
    // Rows with two bad values expect the radius message before sigma, and Bmon before threshold.
    // A subnormal sigma of 1e-39f is expected to fail like zero. On failure the image must be
    // untouched and no progress reported, so the checks have to finish before any work starts.
    for (const row& r : rows) {
        std::string trace = r.name;
        for (const auto& [k, v] : r.params) trace += " " + k + "=" + std::to_string(v);
        SCOPED_TRACE(trace);
        auto image = noise_scene();
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        // Only the listed keys are set; every other parameter keeps the transform's default.
        for (const auto& [k, v] : r.params) params.set_float(r.name + "." + k, v);
        recording_controller controller;
        if (!r.message) {
            EXPECT_NO_THROW(transform_test::run(r.name, *image, params, controller));
            continue;
        }
        // Only the bad-argument error is caught. Any other exception escapes the loop and gtest
        // reports it as a failure of the test.
        try {
            transform_test::run(r.name, *image, params, controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

// A radius of 1e-30 leaves only the centre: nothing changes.
TEST_F(NoiseReduction, TinyRadiusKeepsEveryPixel) {
    for (const char* name : {"nr-brightness", "nr-chromatic"}) {
        SCOPED_TRACE(name);
        auto image = noise_scene();
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        // The spatial weight keeps only the centre, so each output is the centre value times 1,
        // divided by 1.
        transform_test::run(name, *image, nr_params(name, 1e-30f, 8.0f), controller);
        EXPECT_TRUE(same_image(*image, *before));
    }
}

// ---- the filters against the reference ----

TEST_F(NoiseReduction, BrightnessFilterMatchesTheReferenceExactly) {
    // Radii like 0.7 and 2.5 put the disc edge between integer offsets, while 1, 3 and 5 put it
    // exactly on some of them.
    for (float radius : {0.7f, 1.0f, 2.5f, 3.0f, 5.0f})
        for (float sigma : {3.0f, 8.0f, 40.0f}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " sigma " << sigma);
            auto image = noise_scene();
            const auto before = transform_test::copy_image(*image);
            // The reference is built from the copy because run changes the image in place.
            const _channel<float> expected =
                reference_brightness(before->get_channel_B(), radius, sigma);
            recording_controller controller;
            transform_test::run("nr-brightness", *image, nr_params("nr-brightness", radius, sigma),
                                controller);
            EXPECT_TRUE(noise_same_plane(image->get_channel_B(), expected));
            EXPECT_TRUE(noise_same_plane(image->get_channel_e(), before->get_channel_e()));
            EXPECT_TRUE(noise_same_plane(image->get_channel_f(), before->get_channel_f()));
            // This is an exact float comparison: filtering must not touch B0 at all.
            EXPECT_EQ(image->get_B0(), NOISE_B0);
        }
}

TEST_F(NoiseReduction, ChromaticFilterMatchesTheReferenceExactly) {
    for (float radius : {1.0f, 2.5f, 4.0f})
        for (float sigma : {4.0f, 8.0f, 30.0f}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " sigma " << sigma);
            auto image = noise_scene();
            const auto before = transform_test::copy_image(*image);
            const auto [e, f] = reference_chromatic(*before, radius, sigma);
            recording_controller controller;
            transform_test::run("nr-chromatic", *image, nr_params("nr-chromatic", radius, sigma),
                                controller);
            EXPECT_TRUE(noise_same_plane(image->get_channel_e(), e));
            EXPECT_TRUE(noise_same_plane(image->get_channel_f(), f));
            EXPECT_TRUE(noise_same_plane(image->get_channel_B(), before->get_channel_B()));
        }
}

// With equal values every range weight is 1, so each output is a weighted mean of identical
// values, off only by rounding in the sums. b = 0.2 also exercises the B < 1 chroma scaling in
// nr-chromatic.
TEST_F(NoiseReduction, UniformImageIsUnchanged) {
    for (const char* name : {"nr-brightness", "nr-chromatic"})
        for (float b : {0.2f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << name << " b " << b);
            auto image = transform_test::make_image(NOISE_W, NOISE_H, NOISE_B0);
            std::fill_n(image->get_channel_B().data(), NOISE_W * NOISE_H, b);
            std::fill_n(image->get_channel_e().data(), NOISE_W * NOISE_H, 0.12f);
            std::fill_n(image->get_channel_f().data(), NOISE_W * NOISE_H, -0.07f);
            recording_controller controller;
            transform_test::run(name, *image, nr_params(name, 3.0f, 8.0f), controller);
            for (int i = 0; i < NOISE_W * NOISE_H; ++i) {
                // The tolerance is relative to b, so the bright and dark cases allow the same
                // relative error.
                ASSERT_NEAR(image->get_channel_B().data()[i], b, 1e-6f * b);
                ASSERT_NEAR(image->get_channel_e().data()[i], 0.12f, 1e-7f);
                ASSERT_NEAR(image->get_channel_f().data()[i], -0.07f, 1e-7f);
            }
        }
}

// An impulse exactly at the radius (dx^2 + dy^2 = radius^2) has weight 0;
// closer ones count. (At dx^2 + dy^2 = 8 the weight e^(-14.2) is too small to
// show in a float, so the table holds distances 3 and 2 or less.)
TEST_F(NoiseReduction, ImpulseAtTheRadiusHasNoInfluence) {
    struct impulse {
        int dx, dy;
        bool counts;
    } impulses[] = {{3, 0}, {0, -3}, {-3, 0}, {1, 2}, {0, 2}, {-1, -1}};
    for (const char* name : {"nr-brightness", "nr-chromatic"})
        for (const impulse& imp : impulses) {
            SCOPED_TRACE(testing::Message() << name << " at " << imp.dx << "," << imp.dy);
            // With half_width(3) = 7, the window of the centre pixel (7,7) spans the whole 15 by
            // 15 image.
            auto flat = transform_test::make_image(15, 15, NOISE_B0);
            std::fill_n(flat->get_channel_B().data(), 225, 2.0f);
            std::fill_n(flat->get_channel_e().data(), 225, 0.1f);
            auto with = transform_test::copy_image(*flat);
            // The impulse stays below both range cut-offs. For brightness, 0.05 < 8/30. For
            // chroma, sqrt(0.09 * 0.0025 + 0.005^2) = 0.0158, which is below 0.08. So only the
            // spatial weight can exclude it.
            with->get_channel_B()[7 + imp.dy][7 + imp.dx] = 2.05f;
            with->get_channel_e()[7 + imp.dy][7 + imp.dx] = 0.105f;
            recording_controller controller;
            transform_test::run(name, *flat, nr_params(name, 3.0f, 8.0f), controller);
            transform_test::run(name, *with, nr_params(name, 3.0f, 8.0f), controller);
            // Exact equality: any nonzero weight on the impulse pixel changes the centre's sums.
            const bool same = flat->get_channel_B()[7][7] == with->get_channel_B()[7][7] &&
                              flat->get_channel_e()[7][7] == with->get_channel_e()[7][7];
            // At d^2 = 9 the spatial index is 9 * 1024 / 9 = 1024, which gives weight 0.
            const bool counts = imp.dx * imp.dx + imp.dy * imp.dy < 9;
            EXPECT_EQ(same, !counts);
        }
}

// sigma 8 ignores neighbours whose b differs by sigma / 30 = 0.2667 or more:
// a step of 0.3 stays sharp, a step of 0.05 (weight about e^(-0.56)) is
// softened.
TEST_F(NoiseReduction, StepsAboveTheRangeCutOffStaySharp) {
    // Trace for the 0.3 step: q = 0.09 * 0.09 = 0.0081, k = 1 / 0.08^2 = 156.25, index 0.0081 *
    // 1024 * 156.25 = 1296 >= 1024, so the weight is 0.
    for (float step : {0.3f, 0.05f}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        auto image = transform_test::make_image(16, 8, NOISE_B0);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 16; ++col)
                image->get_channel_B()[row][col] = col < 8 ? 2.0f : 2.0f + step;
        recording_controller controller;
        transform_test::run("nr-brightness", *image, nr_params("nr-brightness", 3.0f, 8.0f),
                            controller);
        const float left = image->get_channel_B()[4][7];
        const float right = image->get_channel_B()[4][8];
        // Above the cut-off no pixel takes weight across the edge, so both sides keep their values
        // to within rounding.
        if (step > 0.2667f) {
            EXPECT_NEAR(left, 2.0f, 1e-6f);
            EXPECT_NEAR(right, 2.0f + step, 1e-6f);
        } else {
            // Below the cut-off each side must move toward the other by more than 0.002.
            EXPECT_GT(left, 2.0f + 0.002f);
            EXPECT_LT(right, 2.0f + step - 0.002f);
        }
    }
    // Colour does not bleed across a brightness edge above the cut-off
    // (0.3 * 1 > 0.08), nor across a colour edge (0.25 > 0.08).
    auto image = transform_test::make_image(16, 8, NOISE_B0);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 16; ++col) {
            // The B edge is vertical at column 8 with a step of 1, and the e edge is horizontal at
            // row 4 with a difference of 0.25. B >= 1 everywhere, so the chroma is not scaled.
            // Every pair across either edge has weight 0, which leaves e as it was.
            image->get_channel_B()[row][col] = col < 8 ? 2.0f : 3.0f;
            image->get_channel_e()[row][col] = row < 4 ? 0.1f : -0.15f;
        }
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;
    transform_test::run("nr-chromatic", *image, nr_params("nr-chromatic", 3.0f, 8.0f), controller);
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_NEAR(image->get_channel_e().data()[i], before->get_channel_e().data()[i], 1e-7f);
}

// With sigma 20 the cut-offs are 20/30 = 0.667 for brightness and 0.2 for chroma, well above the
// noise amplitude inside a region, so neighbours average freely.
TEST_F(NoiseReduction, NoiseIsReduced) {
    for (const char* name : {"nr-brightness", "nr-chromatic"}) {
        SCOPED_TRACE(name);
        auto image = noise_scene();
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        transform_test::run(name, *image, nr_params(name, 3.0f, 20.0f), controller);
        // Differences between horizontal neighbours inside one region shrink.
        const bool chroma = std::string(name) == "nr-chromatic";
        auto roughness = [&](const zel::image::_internal_image& im) {
            // f is sampled for chroma because its noise level is the same across the whole scene.
            const _channel<float>& p = chroma ? im.get_channel_f() : im.get_channel_B();
            double s = 0;
            // Rows 2 to 12 and columns 0 to 11 lie inside the left brightness region (column < 13)
            // and above the dark band. No neighbour pair crosses an edge, and the window stays two
            // rows clear of the band.
            for (int row = 2; row < NOISE_H - 6; ++row)
                for (int col = 1; col < NOISE_W / 2 - 1; ++col)
                    s += std::fabs(p[row][col] - p[row][col - 1]);
            return s;
        };
        // The filtered roughness must fall below 60% of the input's.
        EXPECT_LT(roughness(*image), 0.6 * roughness(*before));
    }
}

// ---- masks ----

TEST_F(NoiseReduction, MaskBlendsInputAndFilteredValues) {
    for (const char* name : {"nr-brightness", "nr-chromatic"}) {
        SCOPED_TRACE(name);
        auto full = noise_scene();
        auto masked = noise_scene();
        const auto before = transform_test::copy_image(*full);
        recording_controller controller;
        transform_test::run(name, *full, nr_params(name, 2.0f, 10.0f), controller);
        // Pixels on every third anti-diagonal get weight 0; all others get 0.5.
        const _channel<float> mask = transform_test::make_mask(
            NOISE_W, NOISE_H, [](int col, int row) { return (col + row) % 3 == 0 ? 0.0f : 0.5f; });
        _config_params params = nr_params(name, 2.0f, 10.0f);
        params.set_pointer(std::string(name) + ".mask", &mask);
        transform_test::run(name, *masked, params, controller);
        for (int row = 0; row < NOISE_H; ++row)
            for (int col = 0; col < NOISE_W; ++col) {
                const float w = mask[row][col];
                auto check = [&](const _channel<float>& in, const _channel<float>& filtered,
                                 const _channel<float>& got) {
                    // A weight of 0 must give the input bit for bit. A weight of 0.5 must give the
                    // midpoint of the input and the unmasked result, within a tolerance scaled by
                    // the input's size.
                    if (w == 0.0f) {
                        ASSERT_EQ(got[row][col], in[row][col]);
                    } else {
                        ASSERT_NEAR(got[row][col], 0.5f * (in[row][col] + filtered[row][col]),
                                    1e-6f * (1 + std::fabs(in[row][col])));
                    }
                };
                check(before->get_channel_B(), full->get_channel_B(), masked->get_channel_B());
                check(before->get_channel_e(), full->get_channel_e(), masked->get_channel_e());
                check(before->get_channel_f(), full->get_channel_f(), masked->get_channel_f());
            }
        // A mask of 0 everywhere leaves the image as it was.
        auto untouched = noise_scene();
        const _channel<float> zero(NOISE_W, NOISE_H);
        // Radius and sigma stay as in params; only the mask pointer is swapped. The channel must
        // outlive the run that reads it.
        params.set_pointer(std::string(name) + ".mask", &zero);
        transform_test::run(name, *untouched, params, controller);
        EXPECT_TRUE(same_image(*untouched, *before));
    }
}

// ---- nr-dark ----

// t = 1.41637 * 0.0078125: black becomes neutral, t / 2 keeps half its
// chroma, t and above keep all of it.
TEST_F(NoiseReduction, DarkDecolouringFollowsTheThreshold) {
    // Formed in float and then widened, so t matches the float product exactly.
    const double t = static_cast<double>(1.41637f * 0.0078125f);
    struct row {
        double B, kept;
    } rows[] = {{0.0, 0.0}, {t / 4, 0.25}, {t / 2, 0.5}, {t, 1.0}, {2 * t, 1.0}, {5.0, 1.0}};
    auto image = transform_test::make_image(6, 1, NOISE_B0);
    // Each column gets its own B with chroma 0.2, -0.1, which the checks scale by kept.
    for (int i = 0; i < 6; ++i) transform_test::set_Qor(*image, i, 0, rows[i].B, 0.2, -0.1);
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;
    transform_test::run("nr-dark", *image, _config_params(), controller);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "B " << rows[i].B);
        EXPECT_NEAR(image->get_channel_e()[0][i], 0.2 * rows[i].kept, 1e-5);
        EXPECT_NEAR(image->get_channel_f()[0][i], -0.1 * rows[i].kept, 1e-5);
        // nr-dark must leave brightness untouched, so the comparison is exact.
        EXPECT_EQ(image->get_channel_B()[0][i], before->get_channel_B()[0][i]);
    }
    // The last progress report must be exactly 1, marking the run complete.
    EXPECT_EQ(controller.reports.back(), 1.0f);
    // A larger threshold reaches further up.
    auto wider = transform_test::copy_image(*before);
    _config_params params;
    // The expected quarter at B = t holds if the ramp end scales with this value: four times the
    // value gives 4t, and t / 4t = 0.25.
    params.set_float("nr-dark.threshold", 0.0078125f * 4);
    transform_test::run("nr-dark", *wider, params, controller);
    EXPECT_NEAR(wider->get_channel_e()[0][3], 0.2 * 0.25, 1e-5);  // B = t keeps a quarter
}

// ---- threads, progress, cancellation ----

TEST_F(NoiseReduction, OutputDoesNotDependOnTheThreadCount) {
    for (const char* name : {"nr-brightness", "nr-chromatic", "nr-dark"}) {
        SCOPED_TRACE(name);
        auto one = noise_scene();
        auto many = noise_scene();
        const _config_params params =
            std::string(name) == "nr-dark" ? _config_params() : nr_params(name, 3.0f, 8.0f);
        recording_controller controller;
        {
            // The limit applies only while the object lives. The braces end it before the next run
            // sets its own.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            transform_test::run(name, *one, params, controller);
        }
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            transform_test::run(name, *many, params, controller);
        }
        // One thread and eight must give bit-identical images for all three transforms.
        EXPECT_TRUE(same_image(*one, *many));
    }
}

TEST_F(NoiseReduction, ProgressStepsOncePerRowAndCancels) {
    for (const char* name : {"nr-brightness", "nr-chromatic"}) {
        SCOPED_TRACE(name);
        auto image = noise_scene();
        recording_controller controller;
        transform_test::run(name, *image, nr_params(name, 2.0f, 8.0f), controller);
        // Expects one report per row, 19 in all. Report i is (i + 1) / 19, so the last is 1.
        ASSERT_EQ(controller.reports.size(), static_cast<std::size_t>(NOISE_H));
        for (int i = 0; i < NOISE_H; ++i)
            EXPECT_FLOAT_EQ(controller.reports[i], static_cast<float>(i + 1) / NOISE_H);
        // Cancelling at the first, middle or last value must throw, even when every row has
        // already been reported.
        for (int at : {1, NOISE_H / 2, NOISE_H}) {
            auto other = noise_scene();
            recording_controller cancelling(at);
            EXPECT_THROW(transform_test::run(name, *other, nr_params(name, 2.0f, 8.0f), cancelling),
                         zel::_nvserror_cancelled);
        }
    }
}

}  // namespace
