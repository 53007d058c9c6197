// Local contrast ("local-contrast", "2local-contrast", "3local-contrast"):
// parameter checks and their order, the neutral gamma, the closed form
// B' = Bavg * (B / Bavg)^gamma against the member's own average (computed here
// with the same public filter), masks, bounds, threads, progress and
// cancellation.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/transformation/local_contrast.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using transform_test::same_image;
using zel::_channel;
using zel::_config_params;

// Odd, unequal sizes, so that rows and columns cannot be swapped without a test noticing.
constexpr int CONTRAST_W = 29;
constexpr int CONTRAST_H = 23;
constexpr float CONTRAST_B0 = 0.3f;

// Lin-log values across the linear part (below 1) and the log part, with
// zeros and sharp steps, so that every branch of the tone rule is met.
transform_test::image_ptr contrast_scene(float B0_value = CONTRAST_B0) {
    auto image = transform_test::make_image(CONTRAST_W, CONTRAST_H, B0_value);
    for (int row = 0; row < CONTRAST_H; ++row)
        for (int col = 0; col < CONTRAST_W; ++col) {
            // k = (7·col + 13·row) mod 17 gives brightness from 0.05 to 6.45 in steps of 0.4. For
            // example, (0, 0) gets 0.05.
            const int k = (col * 7 + row * 13) % 17;
            float b = 0.05f + 0.4f * k;  // 0.05 .. 6.45
            // Adds a step of 3 to the top-right block: columns 15 and up, rows 0 to 6.
            if (col > CONTRAST_W / 2 && row < CONTRAST_H / 3) b += 3.0f;
            // Pixels with col·row ≡ 5 (mod 31) go black, for example (1, 5) and (5, 1).
            if ((col * row) % 31 == 5) b = 0.0f;
            image->get_channel_B()[row][col] = b;
            image->get_channel_e()[row][col] = 0.01f * k - 0.05f;
            image->get_channel_f()[row][col] = 0.1f;
        }
    return image;
}

// The log form 1 + ln(B / B0) of a lin-log value, in double.
double contrast_log_form(double b) {
    // Values at or below FLT_MIN floor to 1 + ln FLT_MIN, values below 1 become 1 + ln b, and
    // values of 1 or more pass through, so the form is continuous at 1. For example, 0.5 becomes
    // about 0.307.
    if (b <= FLT_MIN) return std::log(static_cast<double>(FLT_MIN)) + 1;
    return b < 1 ? std::log(b) + 1 : b;
}
// Undoes contrast_log_form for any value above FLT_MIN.
double from_log_form(double v) { return v < 1 ? std::exp(v - 1) : v; }

struct contrast_member {
    std::string name;
    // The member's average of a B plane with the transformation's parameters.
    std::function<_channel<float>(const _channel<float>&, float radius, const _channel<float>*)>
        average;
    // The member's kernel with those parameters.
    std::function<void(zel::image::_internal_image*, zel::_task_controller*, float radius,
                       float gamma, const _channel<float>*)>
        kernel;
};

// sigma 1.5, maskthreshold 0.2, gridradius 2 where a member takes them.
std::vector<contrast_member> members() {
    // The sigma, maskthreshold and gridradius values here match contrast_member_params, so each
    // average matches what the member computes when run by name. Each kernel is given a fixed 0.0f
    // as its fifth argument.
    return {
        {"local-contrast",
         [](const _channel<float>& b, float radius, const _channel<float>* mask) {
             zel::_task_controller_dummy c;
             // Starts empty. The tests read it at every pixel, so they rely on the filter to size
             // it.
             _channel<float> a(0, 0);
             a.gauss_average(b, c, radius, mask);
             return a;
         },
         [](auto* image, auto* controller, float radius, float gamma, auto* mask) {
             zel::transformation::local_contrast_kernel(image, controller, radius, gamma, 0.0f,
                                                        mask);
         }},
        {"2local-contrast",
         [](const _channel<float>& b, float radius, const _channel<float>* mask) {
             zel::_task_controller_dummy c;
             _channel<float> a(0, 0);
             a.advanced_average(b, c, radius, 1.5f, mask);
             return a;
         },
         [](auto* image, auto* controller, float radius, float gamma, auto* mask) {
             zel::transformation::local_contrast2_kernel(image, controller, radius, gamma, 0.0f,
                                                         mask, 1.5f);
         }},
        {"3local-contrast",
         [](const _channel<float>& b, float radius, const _channel<float>* mask) {
             zel::_task_controller_dummy c;
             _channel<float> a(0, 0);
             a.fast_advanced_average(b, c, radius, 1.5f, 0.2f, 2.0f, mask);
             return a;
         },
         [](auto* image, auto* controller, float radius, float gamma, auto* mask) {
             zel::transformation::local_contrast3_kernel(image, controller, radius, gamma, 0.0f,
                                                         0.2f, 2.0f, mask, 1.5f);
         }},
    };
}

// Keys are prefixed with the member name. Only the members that take sigma, maskthreshold and
// gridradius receive them.
_config_params contrast_member_params(const std::string& name, float radius, float gamma) {
    _config_params p;
    p.set_float(name + ".radius", radius);
    p.set_float(name + ".gamma", gamma);
    if (name != "local-contrast") p.set_float(name + ".sigma", 1.5f);
    if (name == "3local-contrast") {
        p.set_float(name + ".maskthreshold", 0.2f);
        p.set_float(name + ".gridradius", 2.0f);
    }
    return p;
}

class LocalContrast : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// ---- checks ----

// A parameter map cannot carry NaN (the text "nan" is unparsable and reads as
// the default), so the table holds finite values only.
TEST_F(LocalContrast, ChecksRunInOrderWithTheirMessages) {
    // A null message marks a parameter set that must be accepted. For the others, the first
    // failing check's message must match exactly. Radius and gamma of 0 are accepted, and
    // threshold accepts both ends of 0 to 60. The member's own checks come first (in
    // 3local-contrast: maskthreshold, then gridradius, then sigma), followed by radius, gamma and
    // threshold.
    struct row {
        std::string name;
        std::vector<std::pair<std::string, float>> params;
        const char* message;  // null: accepted
    } rows[] = {
        {"local-contrast", {{"radius", -1}}, "radius should be non-negative"},
        {"local-contrast", {{"radius", 0}, {"gamma", 1.5f}}, nullptr},
        {"local-contrast", {{"gamma", -0.1f}}, "gamma should be non-negative"},
        {"local-contrast", {{"gamma", 0}}, nullptr},
        {"local-contrast", {{"threshold", 60}, {"gamma", 1.5f}}, nullptr},
        {"local-contrast", {{"threshold", 60.5f}}, "threshold should be in range 0..60"},
        {"local-contrast", {{"threshold", -0.5f}}, "threshold should be in range 0..60"},
        // radius before gamma before threshold
        {"local-contrast",
         {{"radius", -1}, {"gamma", -1}, {"threshold", 99}},
         "radius should be non-negative"},
        {"local-contrast", {{"gamma", -1}, {"threshold", 99}}, "gamma should be non-negative"},
        // the member's own checks come first, even with a neutral gamma
        {"2local-contrast", {{"sigma", 0}}, "sigma should be positive"},
        {"2local-contrast", {{"sigma", 0}, {"radius", -1}}, "sigma should be positive"},
        {"3local-contrast", {{"maskthreshold", -0.1f}}, "maskthreshold should be non-negative"},
        {"3local-contrast", {{"maskthreshold", 0}, {"gamma", 1.5f}}, nullptr},
        {"3local-contrast", {{"gridradius", 0}}, "gridradius should be positive"},
        {"3local-contrast", {{"sigma", 0}}, "sigma should be positive"},
        {"3local-contrast",
         {{"maskthreshold", -1}, {"gridradius", 0}, {"sigma", 0}},
         "maskthreshold should be non-negative"},
        {"3local-contrast", {{"gridradius", 0}, {"sigma", 0}}, "gridradius should be positive"},
        {"3local-contrast", {{"sigma", 0}, {"radius", -1}}, "sigma should be positive"},
    };
    for (const row& r : rows) {
        std::string trace = r.name;
        for (const auto& [k, v] : r.params) trace += " " + k + "=" + std::to_string(v);
        SCOPED_TRACE(trace);
        auto image = contrast_scene();
        _config_params params;
        for (const auto& [k, v] : r.params) params.set_float(r.name + "." + k, v);
        recording_controller controller;
        // Accepted rows only check that no exception is thrown.
        if (!r.message) {
            EXPECT_NO_THROW(transform_test::run(r.name, *image, params, controller));
            continue;
        }
        const auto before = transform_test::copy_image(*image);
        try {
            transform_test::run(r.name, *image, params, controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        // A refused call leaves the image and the progress untouched, so every check runs before
        // any work.
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

TEST_F(LocalContrast, GammaOneLeavesTheImageAndTheProgressAlone) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        auto image = contrast_scene();
        const auto before = transform_test::copy_image(*image);
        // 1.0f + 1e-7f rounds to the float just above 1. A gamma one float step from 1 still
        // counts as neutral, so the member returns before doing any work or sending any report.
        _config_params params = contrast_member_params(m.name, 7.0f, 1.0f + 1e-7f);
        params.set_float(m.name + ".threshold", 30.0f);
        // If the mask were checked, its mismatched size would throw, so the test also proves that
        // the mask is never read.
        const zel::_channel<float> mask(CONTRAST_W + 1, CONTRAST_H);  // of the wrong size: never looked at
        params.set_pointer(m.name + ".mask", &mask);
        recording_controller controller;
        transform_test::run(m.name, *image, params, controller);
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

// ---- closed forms ----

TEST_F(LocalContrast, ResultIsTheAverageTimesTheRatioToThePowerGamma) {
    for (const contrast_member& m : members()) {
        for (float gamma : {0.0f, 0.5f, 1.7f, 3.0f}) {
            for (float radius : {0.0f, 1.5f, 4.0f}) {
                SCOPED_TRACE(testing::Message()
                             << m.name << " gamma " << gamma << " radius " << radius);
                auto image = contrast_scene();
                const auto before = transform_test::copy_image(*image);
                // The average comes from an untouched copy of the brightness plane, with no mask,
                // exactly as the member sees it.
                const _channel<float> average = m.average(before->get_channel_B(), radius, nullptr);
                recording_controller controller;
                transform_test::run(m.name, *image, contrast_member_params(m.name, radius, gamma),
                                    controller);
                // The upper clamp. For B0 = 0.3 it is about 1 + 88.72 + 1.20 ≈ 90.9.
                const double top = 1 + std::log(FLT_MAX / static_cast<double>(CONTRAST_B0));
                for (int row = 0; row < CONTRAST_H; ++row)
                    for (int col = 0; col < CONTRAST_W; ++col) {
                        // In log units: A + gamma (P - A), i.e. Bavg (B / Bavg)^gamma.
                        const double A = contrast_log_form(average[row][col]);
                        const double P = contrast_log_form(before->get_channel_B()[row][col]);
                        // For example, with average 0.5 (A ≈ 0.307), pixel 0.25 (P ≈ -0.386) and
                        // gamma 2, the value is A + 2(P - A) ≈ -1.079, giving exp(-2.079) ≈ 0.125
                        // = 0.5·(0.5)².
                        const double expected = std::min(from_log_form(A + gamma * (P - A)), top);
                        const double got = image->get_channel_B()[row][col];
                        // The tolerance is relative, plus a small absolute part for values near
                        // zero.
                        ASSERT_NEAR(got, expected, 2e-5 * std::fabs(expected) + 1e-6)
                            << "at " << col << "," << row;
                    }
                // e and f are not touched.
                EXPECT_EQ(0, std::memcmp(image->get_channel_e().data(),
                                         before->get_channel_e().data(), sizeof(float) * CONTRAST_W * CONTRAST_H));
                EXPECT_EQ(0, std::memcmp(image->get_channel_f().data(),
                                         before->get_channel_f().data(), sizeof(float) * CONTRAST_W * CONTRAST_H));
                // B0 is kept as it was.
                EXPECT_EQ(image->get_B0(), CONTRAST_B0);
            }
        }
    }
}

TEST_F(LocalContrast, GammaZeroGivesTheAverage) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        auto image = contrast_scene();
        const _channel<float> average = m.average(image->get_channel_B(), 2.0f, nullptr);
        recording_controller controller;
        transform_test::run(m.name, *image, contrast_member_params(m.name, 2.0f, 0.0f), controller);
        for (int row = 0; row < CONTRAST_H; ++row)
            for (int col = 0; col < CONTRAST_W; ++col) {
                const float a = average[row][col];
                // At or below FLT_MIN the log form no longer gives back the average itself.
                if (a <= FLT_MIN) continue;  // log form floors at FLT_MIN
                ASSERT_NEAR(image->get_channel_B()[row][col], a, 2e-6f * std::max(1.0f, a));
            }
    }
}

// With a uniform plane the average equals each pixel, so P = A and any gamma returns b. The b
// values fall below, at and above 1, covering both parts of the lin-log form.
TEST_F(LocalContrast, UniformImageIsUnchangedByAnyGamma) {
    for (const contrast_member& m : members())
        for (float b : {0.25f, 1.0f, 4.0f})
            for (float gamma : {0.0f, 0.3f, 2.5f}) {
                SCOPED_TRACE(testing::Message() << m.name << " b " << b << " gamma " << gamma);
                auto image = transform_test::make_image(CONTRAST_W, CONTRAST_H, CONTRAST_B0);
                std::fill_n(image->get_channel_B().data(), CONTRAST_W * CONTRAST_H, b);
                recording_controller controller;
                transform_test::run(m.name, *image, contrast_member_params(m.name, 3.0f, gamma), controller);
                for (int i = 0; i < CONTRAST_W * CONTRAST_H; ++i)
                    ASSERT_NEAR(image->get_channel_B().data()[i], b, 1e-6f * b) << i;
            }
}

// Setting threshold to 30 instead of leaving it out must give a bit-identical result. The same
// controller serves both runs.
TEST_F(LocalContrast, ThresholdDoesNotChangeTheResult) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        auto a = contrast_scene();
        auto b = contrast_scene();
        _config_params pa = contrast_member_params(m.name, 2.0f, 1.8f);
        _config_params pb = pa;
        pb.set_float(m.name + ".threshold", 30.0f);
        recording_controller controller;
        transform_test::run(m.name, *a, pa, controller);
        transform_test::run(m.name, *b, pb, controller);
        EXPECT_TRUE(same_image(*a, *b));
    }
}

// A black pixel among bright neighbours takes 1 + ln FLT_MIN as its log form;
// with gamma 2 it moves twice as far below the average and underflows to 0.
TEST_F(LocalContrast, BlackPixelUnderflowsToZero) {
    // The neighbours average near 2, and the black pixel's log form is about 1 - 87.34 = -86.34.
    // With gamma 2 that becomes about 2·(-86.34) - 2 ≈ -174.7, and its exponential is far below
    // float range.
    auto image = transform_test::make_image(9, 9, CONTRAST_B0);
    std::fill_n(image->get_channel_B().data(), 81, 2.0f);
    image->get_channel_B()[4][4] = 0.0f;
    recording_controller controller;
    transform_test::run("local-contrast", *image, contrast_member_params("local-contrast", 1.0f, 2.0f),
                        controller);
    EXPECT_EQ(image->get_channel_B()[4][4], 0.0f);
}

// Results stay within [0, 1 + ln(FLT_MAX / B0)] on a scene spanning the whole
// float range, for gammas that push both ends outwards.
TEST_F(LocalContrast, ResultsStayWithinTheLinLogRange) {
    // For B0 of 1e-30, 0.3 and 1e30, top is about 158.8, 90.9 and 20.6. Gamma 25 pushes values far
    // past both ends.
    for (const contrast_member& m : members())
        for (float B0_value : {1e-30f, 0.3f, 1e30f}) {
            SCOPED_TRACE(testing::Message() << m.name << " B0 " << B0_value);
            auto image = transform_test::make_image(CONTRAST_W, CONTRAST_H, B0_value);
            const double top = 1 + std::log(FLT_MAX / static_cast<double>(B0_value));
            for (int row = 0; row < CONTRAST_H; ++row)
                for (int col = 0; col < CONTRAST_W; ++col) {
                    // t runs from 0 to 1, so values spread from 1e-30 up to top, and every seventh
                    // diagonal is black.
                    const double t = ((col * 5 + row * 11) % 23) / 22.0;
                    image->get_channel_B()[row][col] =
                        (col + row) % 7 == 0 ? 0.0f : static_cast<float>(1e-30 + t * top);
                }
            recording_controller controller;
            transform_test::run(m.name, *image, contrast_member_params(m.name, 2.0f, 25.0f), controller);
            // The bound is compared in float, matching the stored result.
            const float ftop = static_cast<float>(top);
            for (int i = 0; i < CONTRAST_W * CONTRAST_H; ++i) {
                const float v = image->get_channel_B().data()[i];
                ASSERT_TRUE(v >= 0.0f && v <= ftop) << i << ": " << v;
            }
        }
}

// ---- masks ----

TEST_F(LocalContrast, MaskWeighsTheEffectAndTheAverage) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        // Weights follow (col + row) mod 4: 0 gives 0, 1 gives 1, and the others give 0.5.
        const _channel<float> mask = transform_test::make_mask(CONTRAST_W, CONTRAST_H, [](int col, int row) {
            return (col + row) % 4 == 0 ? 0.0f : ((col + row) % 4 == 1 ? 1.0f : 0.5f);
        });
        auto image = contrast_scene();
        const auto before = transform_test::copy_image(*image);
        // The mask is passed to the average too, so it shapes the neighbourhood as well as the
        // blend.
        const _channel<float> average = m.average(before->get_channel_B(), 2.0f, &mask);
        _config_params params = contrast_member_params(m.name, 2.0f, 1.6f);
        params.set_pointer(m.name + ".mask", &mask);
        recording_controller controller;
        transform_test::run(m.name, *image, params, controller);
        for (int row = 0; row < CONTRAST_H; ++row)
            for (int col = 0; col < CONTRAST_W; ++col) {
                const float w = mask[row][col];
                const double b = before->get_channel_B()[row][col];
                const double A = contrast_log_form(average[row][col]);
                const double h = from_log_form(A + 1.6 * (contrast_log_form(b) - A));
                // The blend is linear in brightness, not in log form. For example, with w = 0.5, b
                // = 1 and h = 3 the result is 2.
                const double expected = b * (1 - w) + h * w;
                ASSERT_NEAR(image->get_channel_B()[row][col], expected,
                            2e-5 * std::fabs(expected) + 1e-6)
                    << col << "," << row << " w " << w;
            }
    }
}

TEST_F(LocalContrast, NullMaskIsNoMask) {
    auto a = contrast_scene();
    auto b = contrast_scene();
    _config_params pa = contrast_member_params("3local-contrast", 3.0f, 1.4f);
    _config_params pb = pa;
    // An explicit null mask pointer must behave exactly as if no mask were set.
    pb.set_pointer("3local-contrast.mask", nullptr);
    recording_controller controller;
    transform_test::run("3local-contrast", *a, pa, controller);
    transform_test::run("3local-contrast", *b, pb, controller);
    EXPECT_TRUE(same_image(*a, *b));
}

// ---- threads, progress, cancellation ----

TEST_F(LocalContrast, OutputDoesNotDependOnTheThreadCount) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        auto one = contrast_scene();
        auto many = contrast_scene();
        recording_controller controller;
        {
            // The limit lasts only until the end of the block, so the second run sees its own
            // limit of 8.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            transform_test::run(m.name, *one, contrast_member_params(m.name, 3.0f, 1.5f), controller);
        }
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            transform_test::run(m.name, *many, contrast_member_params(m.name, 3.0f, 1.5f), controller);
        }
        // The results must be bit-identical, not merely close.
        EXPECT_TRUE(same_image(*one, *many));
    }
}

TEST_F(LocalContrast, ProgressRisesToOneThroughBothPhases) {
    for (const contrast_member& m : members()) {
        SCOPED_TRACE(m.name);
        auto image = contrast_scene();
        recording_controller controller;
        transform_test::run(m.name, *image, contrast_member_params(m.name, 3.0f, 1.5f), controller);
        ASSERT_FALSE(controller.reports.empty());
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            ASSERT_LE(controller.reports[i - 1], controller.reports[i] + 1e-6f);
        EXPECT_NEAR(controller.reports.back(), 1.0f, 1e-6f);
        // The tone pass reports one step per row within [0.95, 1].
        int tone_steps = 0;
        // Counts the reports above 0.95, which must be exactly one per row: 23.
        for (float r : controller.reports) tone_steps += r > 0.95f + 1e-6f;
        EXPECT_EQ(tone_steps, CONTRAST_H);
    }
}

TEST_F(LocalContrast, CancellationEndsTheCall) {
    for (const contrast_member& m : members())
        for (int at : {1, 5, 40}) {
            SCOPED_TRACE(testing::Message() << m.name << " cancel at " << at);
            auto image = contrast_scene();
            // The controller is built with the count where the run should be cancelled, and each
            // run must end by throwing _nvserror_cancelled.
            recording_controller controller(at);
            EXPECT_THROW(
                transform_test::run(m.name, *image, contrast_member_params(m.name, 3.0f, 1.5f), controller),
                zel::_nvserror_cancelled);
        }
}

}  // namespace
