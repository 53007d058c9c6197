// Shadow/highlight (both families, all three averages): parameter checks and
// their order, the nothing-to-do answer, the tone curve in closed form
// against the member's own average (computed here with the same public
// filter), neutral sides, masks, bounds, threads, progress and cancellation.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/transformation/shadow_highlight.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using transform_test::same_image;
using zel::_channel;
using zel::_config_params;

// The 31 × 21 scene gives 21 rows for the progress count in ProgressRisesThroughBothHalves.
constexpr int SHADOW_W = 31;
constexpr int SHADOW_H = 21;
// The default base level: the thresholds and the top of the range are all measured against it.
constexpr float SHADOW_B0 = 0.3f;

// Lin-log values from deep shadows to bright highlights in broad regions with
// fine detail on top, and a few black pixels.
transform_test::image_ptr shadow_scene(float B0_value = SHADOW_B0) {
    auto image = transform_test::make_image(SHADOW_W, SHADOW_H, B0_value);
    for (int row = 0; row < SHADOW_H; ++row)
        for (int col = 0; col < SHADOW_W; ++col) {
            // SHADOW_W / 3 = 10 and 2 · SHADOW_W / 3 = 20, so columns 0–9 are 0.08, 10–19 are 1.5
            // and 20–30 are 5.0.
            float b = col < SHADOW_W / 3 ? 0.08f : (col < 2 * SHADOW_W / 3 ? 1.5f : 5.0f);
            // The fine detail scales each pixel by a factor from 0.8 to 1.2, in seven steps set by
            // (3·col + 5·row) mod 7.
            b *= 1.0f + 0.2f * static_cast<float>((col * 3 + row * 5) % 7 - 3) / 3.0f;
            // The black pixels are those where col · row leaves 11 modulo 37, which exercises the
            // FLT_MIN clamp in shadow_log_form.
            if ((col * row) % 37 == 11) b = 0.0f;
            image->get_channel_B()[row][col] = b;
            // The e and f channels get fixed non-zero values so the tests can show that only B
            // changes.
            image->get_channel_e()[row][col] = 0.02f * (col % 5);
            image->get_channel_f()[row][col] = -0.03f;
        }
    return image;
}

double shadow_log_form(double x) {
    if (x <= FLT_MIN) return std::log(static_cast<double>(FLT_MIN)) + 1;
    return x < 1 ? std::log(x) + 1 : x;
}

enum class average_kind { gauss, advanced, fast };

// two_thresholds selects the second family (separate shadow and highlight thresholds); kind
// selects the average that member uses.
struct shadow_member {
    std::string name;
    bool two_thresholds;
    average_kind kind;
};

// The six members cover both families crossed with the three averages, and most tests loop over
// all of them.
const shadow_member SHADOW_MEMBERS[] = {
    {"shadow-highlight", false, average_kind::gauss},
    {"2shadow-highlight", false, average_kind::advanced},
    {"3shadow-highlight", false, average_kind::fast},
    {"shadow-highlight2", true, average_kind::gauss},
    {"2shadow-highlight2", true, average_kind::advanced},
    {"3shadow-highlight2", true, average_kind::fast},
};

// sigma 2, maskthreshold 0.2, gridradius 2 where a member takes them.
_channel<float> member_average(const shadow_member& m, const _channel<float>& b, float radius,
                               const _channel<float>* mask) {
    // The reference average reports to a dummy controller, so the test controller records only the
    // member's own progress.
    zel::_task_controller_dummy c;
    // The 0 × 0 channel is filled by whichever average call runs below.
    _channel<float> a(0, 0);
    switch (m.kind) {
        case average_kind::gauss:
            a.gauss_average(b, c, radius, mask);
            break;
        case average_kind::advanced:
            a.advanced_average(b, c, radius, 2.0f, mask);
            break;
        case average_kind::fast:
            a.fast_advanced_average(b, c, radius, 2.0f, 0.2f, 2.0f, mask);
            break;
    }
    return a;
}

// Slopes of 1 are neutral, so a default curve asks for nothing on either side.
struct curve {
    float shadow = 1, highlight = 1, lcntr = 1;
    float low = 0.4f, high = 0.4f;  // Binvariant, or the two thresholds
};

_config_params shadow_member_params(const shadow_member& m, float radius, const curve& c) {
    _config_params p;
    const std::string k = m.name + ".";
    p.set_float(k + "radius", radius);
    p.set_float(k + "shadow", c.shadow);
    p.set_float(k + "highlight", c.highlight);
    p.set_float(k + "lcntr-adj", c.lcntr);
    // The second family reads two thresholds; the first family reads one Binvariant and uses it
    // for both sides.
    if (m.two_thresholds) {
        p.set_float(k + "shadow-threshold", c.low);
        p.set_float(k + "highlight-threshold", c.high);
    } else {
        p.set_float(k + "Binvariant", c.low);
    }
    // Only the advanced and fast averages take sigma, and only the fast one also takes
    // maskthreshold and gridradius. These are the same values member_average passes, so the
    // reference and the member average alike.
    if (m.kind != average_kind::gauss) p.set_float(k + "sigma", 2.0f);
    if (m.kind == average_kind::fast) {
        p.set_float(k + "maskthreshold", 0.2f);
        p.set_float(k + "gridradius", 2.0f);
    }
    return p;
}

// The expected lin-log result of one pixel, or NaN for "unchanged".
double expected_value(const shadow_member& m, const curve& c, double A, double Y, double B0_value) {
    const double a = shadow_log_form(A);
    const double d = shadow_log_form(Y) - a;
    const double Ls = 1 + std::log(c.low / B0_value);
    const double Lh = 1 + std::log((m.two_thresholds ? c.high : c.low) / B0_value);
    const bool shadow_neutral = std::fabs(c.shadow - 1) <= 0.001;
    const bool highlight_neutral = std::fabs(c.highlight - 1) <= 0.001;
    double moved = a;
    if (a < Ls) {
        if (shadow_neutral) return NAN;
        moved = Ls + (a - Ls) * c.shadow;
    } else if (m.two_thresholds ? a > Lh : true) {
        if (highlight_neutral) return NAN;
        moved = Lh + (a - Lh) * c.highlight;
    }
    double v = d * c.lcntr + moved;
    // Converts back to stored form: levels below 1 are stored linearly as exp(v − 1).
    if (v < 1) v = std::exp(v - 1);
    // Clamped to [0, 1 + ln(FLT_MAX / B0)], the largest level a float can hold. For B0 0.3 that is
    // about 90.9.
    return std::max(std::min(v, 1 + std::log(FLT_MAX / B0_value)), 0.0);
}

// Runs one member on the scene and checks every pixel against expected_value. The expected value
// uses a reference average built from the untouched B channel with the same radius and mask. The
// ASSERTs stop at the first mismatch.
void expect_curve(const shadow_member& m, const curve& c, float radius, const _channel<float>* mask) {
    auto image = shadow_scene();
    const auto before = transform_test::copy_image(*image);
    const _channel<float> average = member_average(m, before->get_channel_B(), radius, mask);
    _config_params params = shadow_member_params(m, radius, c);
    if (mask) params.set_pointer(m.name + ".mask", mask);
    recording_controller controller;
    transform_test::run(m.name, *image, params, controller);
    for (int row = 0; row < SHADOW_H; ++row)
        for (int col = 0; col < SHADOW_W; ++col) {
            const float Y = before->get_channel_B()[row][col];
            const float got = image->get_channel_B()[row][col];
            const float w = mask ? (*mask)[row][col] : 1.0f;
            const double r = expected_value(m, c, average[row][col], Y, SHADOW_B0);
            // A neutral side or a mask weight that isn't positive (0, −1 or NaN) must leave the
            // pixel bit-identical.
            if (std::isnan(r) || !(w > 0)) {
                ASSERT_EQ(got, Y) << "unchanged at " << col << "," << row;
                continue;
            }
            // Positive weights blend linearly, so w = 0.5 lands halfway between the old value and
            // the curve's value.
            const double expected = (1 - w) * Y + w * r;
            // The tolerance is relative 3e-5, plus an absolute 1e-6 for values near zero.
            ASSERT_NEAR(got, expected, 3e-5 * std::fabs(expected) + 1e-6)
                << "at " << col << "," << row << " average " << average[row][col];
        }
    // Only B may change: the e channel and B0 are compared exactly.
    EXPECT_EQ(0, std::memcmp(image->get_channel_e().data(), before->get_channel_e().data(),
                             sizeof(float) * SHADOW_W * SHADOW_H));
    EXPECT_EQ(image->get_B0(), SHADOW_B0);
    EXPECT_NEAR(controller.reports.back(), 1.0f, 1e-6f);
}

class ShadowHighlight : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// ---- checks ----

TEST_F(ShadowHighlight, ChecksRunInOrderWithTheirMessages) {
    using kv = std::vector<std::pair<std::string, float>>;
    struct row {
        std::string name;
        kv params;
        float B0;
        // A null message means the parameters must be accepted.
        const char* message;  // null: accepted
    };
    const char* MIDTONE1 = "Shadow/Highlight can't be applied to this image (Midtone is too low)";
    const char* MIDTONE2 = "Shadow/Highlight2 can't be applied to this image (Midtone is too low)";
    // The table fixes the order of the checks: radius, then shadow, then highlight, then the
    // midtone check (threshold ≥ B0, where equality passes and 0.30001 fails), then threshold
    // order, then lcntr-adj. The members' own average checks come before all of these. With both
    // slopes at 1, neither B0 nor lcntr-adj is checked.
    const row rows[] = {
        // first family, in check order
        {"shadow-highlight", {{"radius", 0}}, SHADOW_B0, "Shadow/Highlight radius should be positive"},
        {"shadow-highlight",
         {{"radius", -1}, {"shadow", 0}},
         SHADOW_B0,
         "Shadow/Highlight radius should be positive"},
        {"shadow-highlight",
         {{"shadow", 0}, {"highlight", 0}},
         SHADOW_B0,
         "Shadow/Highlight shadow should be positive"},
        {"shadow-highlight",
         {{"highlight", -2}},
         SHADOW_B0,
         "Shadow/Highlight highlight should be positive"},
        {"shadow-highlight", {{"shadow", 0.5f}, {"Binvariant", 0.2f}}, SHADOW_B0, MIDTONE1},
        {"shadow-highlight", {{"shadow", 0.5f}, {"Binvariant", 0.3f}}, SHADOW_B0, nullptr},  // equal
        {"shadow-highlight", {{"shadow", 0.5f}, {"Binvariant", 0.3f}}, 0.30001f, MIDTONE1},
        {"shadow-highlight",
         {{"shadow", 0.5f}, {"Binvariant", 0.2f}, {"lcntr-adj", 0}},
         SHADOW_B0,
         MIDTONE1},
        {"shadow-highlight",
         {{"shadow", 0.5f}, {"lcntr-adj", 0}},
         SHADOW_B0,
         "Shadow/Highlight lcntr-adj should be positive"},
        // nothing to do: B0 and lcntr-adj are not looked at
        {"shadow-highlight", {{"Binvariant", 0.01f}, {"lcntr-adj", -1}}, SHADOW_B0, nullptr},
        // second family
        {"shadow-highlight2", {{"radius", 0}}, SHADOW_B0, "Shadow/Highlight2 radius should be positive"},
        {"shadow-highlight2", {{"shadow", -1}}, SHADOW_B0, "Shadow/Highlight2 shadow should be positive"},
        {"shadow-highlight2",
         {{"highlight", 0}},
         SHADOW_B0,
         "Shadow/Highlight2 highlight should be positive"},
        {"shadow-highlight2", {{"shadow", 0.5f}, {"shadow-threshold", 0.2f}}, SHADOW_B0, MIDTONE2},
        {"shadow-highlight2",
         {{"shadow", 0.5f}, {"shadow-threshold", 0.6f}, {"highlight-threshold", 0.5f}},
         SHADOW_B0,
         "Shadow/Highlight2 highlihgt-threshold should be greater or equal to shadow-threshold"},
        {"shadow-highlight2",
         {{"shadow", 0.5f}, {"shadow-threshold", 0.5f}, {"highlight-threshold", 0.5f}},
         SHADOW_B0,
         nullptr},
        {"shadow-highlight2",
         {{"shadow", 0.5f},
          {"shadow-threshold", 0.6f},
          {"highlight-threshold", 0.5f},
          {"lcntr-adj", 0}},
         SHADOW_B0,
         "Shadow/Highlight2 highlihgt-threshold should be greater or equal to shadow-threshold"},
        {"shadow-highlight2",
         {{"highlight", 2}, {"lcntr-adj", -1}},
         SHADOW_B0,
         "Shadow/Highlight2 lcntr-adj should be positive"},
        {"shadow-highlight2", {{"shadow-threshold", 0.01f}, {"lcntr-adj", -1}}, SHADOW_B0, nullptr},
        // the members' own checks come first, also when there is nothing to do
        {"2shadow-highlight", {{"sigma", 0}, {"radius", 0}}, SHADOW_B0, "sigma should be positive"},
        {"2shadow-highlight2", {{"sigma", -1}}, SHADOW_B0, "sigma should be positive"},
        {"3shadow-highlight",
         {{"maskthreshold", -0.1f}, {"gridradius", 0}, {"sigma", 0}},
         SHADOW_B0,
         "maskthreshold should be non-negative"},
        {"3shadow-highlight",
         {{"gridradius", 0}, {"sigma", 0}},
         SHADOW_B0,
         "gridradius should be positive"},
        {"3shadow-highlight2", {{"sigma", 0}, {"radius", 0}}, SHADOW_B0, "sigma should be positive"},
        {"3shadow-highlight2", {{"maskthreshold", 0}, {"shadow", 0.7f}}, SHADOW_B0, nullptr},
    };
    for (const row& r : rows) {
        std::string trace = r.name;
        // The trace lists every override, so a failing row can be told apart from the others of
        // the same member.
        for (const auto& [k, v] : r.params) trace += " " + k + "=" + std::to_string(v);
        SCOPED_TRACE(trace);
        // Each row builds the scene with its own B0, which is what the midtone check compares
        // against.
        auto image = shadow_scene(r.B0);
        _config_params params;
        for (const auto& [k, v] : r.params) params.set_float(r.name + "." + k, v);
        recording_controller controller;
        if (!r.message) {
            EXPECT_NO_THROW(transform_test::run(r.name, *image, params, controller));
            continue;
        }
        // The copy is only needed for rejected rows, which must leave the image as it was.
        const auto before = transform_test::copy_image(*image);
        try {
            transform_test::run(r.name, *image, params, controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(same_image(*image, *before));
        // A rejected call must not have reported any progress.
        EXPECT_TRUE(controller.reports.empty());
    }
}

TEST_F(ShadowHighlight, ShadowAndHighlightOneLeaveTheImageAndTheProgressAlone) {
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        // Both slopes stay at 1, so this is the nothing-to-do path. lcntr-adj −3, the inverted
        // thresholds (0.05 < 0.1) and B0 5 above every level would each fail a check that runs
        // later.
        auto image = shadow_scene(5.0f);  // B0 above every level
        const auto before = transform_test::copy_image(*image);
        curve c;
        c.lcntr = -3;
        c.low = 0.1f;
        c.high = 0.05f;
        _config_params params = shadow_member_params(m, 15.0f, c);
        // The 3 × 3 mask doesn't fit the 31 × 21 image, so the clean result also shows the mask
        // was never read.
        const _channel<float> mask(3, 3);  // of the wrong size: never looked at
        params.set_pointer(m.name + ".mask", &mask);
        recording_controller controller;
        transform_test::run(m.name, *image, params, controller);
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

// ---- the curve ----

// shadow = highlight = 0.5 with lcntr-adj 1 halves every average's log
// distance from the invariant level and keeps every pixel's detail.
TEST_F(ShadowHighlight, HalvesTheLogDistanceToTheInvariantLevel) {
    for (const shadow_member& m : SHADOW_MEMBERS) {
        // Only the single-threshold family is run here, so one invariant level serves both sides.
        if (m.two_thresholds) continue;
        SCOPED_TRACE(m.name);
        auto image = shadow_scene();
        const auto before = transform_test::copy_image(*image);
        const _channel<float> average = member_average(m, before->get_channel_B(), 3.0f, nullptr);
        curve c;
        c.shadow = c.highlight = 0.5f;
        c.low = 0.9f;
        recording_controller controller;
        transform_test::run(m.name, *image, shadow_member_params(m, 3.0f, c), controller);
        // Binvariant 0.9 with B0 0.3 gives Li = 1 + ln 3 ≈ 2.099.
        const double Li = 1 + std::log(0.9 / SHADOW_B0);
        for (int row = 0; row < SHADOW_H; ++row)
            for (int col = 0; col < SHADOW_W; ++col) {
                const double a = shadow_log_form(average[row][col]);
                const double y = shadow_log_form(before->get_channel_B()[row][col]);
                const double got = shadow_log_form(image->get_channel_B()[row][col]);
                // An output at or below FLT_MIN can't be turned back into its log level. For those
                // pixels the test only requires the predicted level to be very low: a black input
                // alone starts near −86.3.
                if (image->get_channel_B()[row][col] <= FLT_MIN) {
                    // A black pixel stays black (its detail reaches below FLT_MIN).
                    ASSERT_LT(Li + 0.5 * (a - Li) + (y - a), -80.0);
                    continue;
                }
                // The expected result halves the average's distance from Li and adds the pixel's
                // detail (y − a) unchanged.
                ASSERT_NEAR(got - Li, 0.5 * (a - Li) + (y - a), 1e-4) << "at " << col << "," << row;
            }
    }
}

TEST_F(ShadowHighlight, CurveMatchesItsClosedForm) {
    curve general;
    general.shadow = 0.6f;
    general.highlight = 0.7f;
    general.lcntr = 1.3f;
    general.low = 0.4f;
    general.high = 1.2f;
    curve shadows_only = general;
    // 1.0005 is within 0.001 of 1, so pixels whose average lies on the highlight side must stay
    // unchanged. The 0.9995 below does the same for the shadow side.
    shadows_only.highlight = 1.0005f;  // neutral side
    curve highlights_only = general;
    highlights_only.shadow = 0.9995f;
    highlights_only.lcntr = 0.5f;
    curve steep = general;
    steep.shadow = 3.0f;
    steep.highlight = 4.0f;
    steep.lcntr = 2.0f;
    // 6 members × 4 curves × 2 radii = 48 runs of expect_curve.
    for (const shadow_member& m : SHADOW_MEMBERS)
        for (const curve& c : {general, shadows_only, highlights_only, steep})
            for (float radius : {1.0f, 6.0f}) {
                SCOPED_TRACE(testing::Message() << m.name << " shadow " << c.shadow << " highlight "
                                                << c.highlight << " radius " << radius);
                expect_curve(m, c, radius, nullptr);
            }
}

TEST_F(ShadowHighlight, MaskWeighsTheEffectAndTheAverage) {
    // (col + 2·row) mod 4 cycles the weights 0, 1, 0.5 and −1. This covers skipped, full, half and
    // negative weights, and the same mask feeds the reference average.
    const _channel<float> mask = transform_test::make_mask(SHADOW_W, SHADOW_H, [](int col, int row) {
        const int k = (col + 2 * row) % 4;
        return k == 0 ? 0.0f : (k == 1 ? 1.0f : (k == 2 ? 0.5f : -1.0f));
    });
    curve c;
    c.shadow = 0.5f;
    c.highlight = 0.8f;
    c.lcntr = 1.5f;
    // high 1.0 is read only by the second family.
    c.high = 1.0f;
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        expect_curve(m, c, 2.0f, &mask);
    }
}

// A side within 0.001 of 1 passes the check but changes nothing: the average
// is made, no pixel moves and the progress still reaches 1.
TEST_F(ShadowHighlight, NearlyNeutralSlopesChangeNothing) {
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        auto image = shadow_scene();
        const auto before = transform_test::copy_image(*image);
        curve c;
        // 1.0005 isn't exactly 1, so the nothing-to-do answer isn't taken. Both sides are still
        // neutral, so even lcntr-adj 2 may not double any detail.
        c.shadow = 1.0005f;
        c.lcntr = 2.0f;
        recording_controller controller;
        transform_test::run(m.name, *image, shadow_member_params(m, 3.0f, c), controller);
        EXPECT_TRUE(same_image(*image, *before));
        ASSERT_FALSE(controller.reports.empty());
        // The last progress report must still be exactly 1, although no pixel changed.
        EXPECT_EQ(controller.reports.back(), 1.0f);
    }
}

TEST_F(ShadowHighlight, ResultsStayWithinTheLinLogRange) {
    for (const shadow_member& m : SHADOW_MEMBERS)
        for (float B0_value : {1e-30f, 0.3f}) {
            SCOPED_TRACE(testing::Message() << m.name << " B0 " << B0_value);
            auto image = transform_test::make_image(SHADOW_W, SHADOW_H, B0_value);
            const double top = 1 + std::log(FLT_MAX / static_cast<double>(B0_value));
            for (int row = 0; row < SHADOW_H; ++row)
                for (int col = 0; col < SHADOW_W; ++col) {
                    // The levels spread over 0 to top in 23 steps, with every seventh diagonal set
                    // to black.
                    const double t = ((col * 5 + row * 11) % 23) / 22.0;
                    image->get_channel_B()[row][col] =
                        (col + row) % 7 == 0 ? 0.0f : static_cast<float>(t * top);
                }
            curve c;
            // Slopes of 20 and 30 and lcntr-adj 10 push most pixels far past both ends, so only
            // the clamp keeps them in range.
            c.shadow = 20.0f;
            c.highlight = 30.0f;
            c.lcntr = 10.0f;
            c.low = c.high = B0_value;
            recording_controller controller;
            transform_test::run(m.name, *image, shadow_member_params(m, 2.0f, c), controller);
            const float ftop = static_cast<float>(top);
            for (int i = 0; i < SHADOW_W * SHADOW_H; ++i) {
                const float v = image->get_channel_B().data()[i];
                ASSERT_TRUE(v >= 0.0f && v <= ftop) << i << ": " << v;
            }
        }
}

TEST_F(ShadowHighlight, UniformImageMovesAlongTheCurveOnly) {
    // A uniform image's average is the pixel: no detail, so the value is the
    // curve's image of the level.
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        auto image = transform_test::make_image(SHADOW_W, SHADOW_H, SHADOW_B0);
        std::fill_n(image->get_channel_B().data(), SHADOW_W * SHADOW_H, 3.0f);
        curve c;
        c.highlight = 0.5f;
        c.low = c.high = 0.6f;
        recording_controller controller;
        transform_test::run(m.name, *image, shadow_member_params(m, 4.0f, c), controller);
        const double L = 1 + std::log(0.6 / SHADOW_B0);
        for (int i = 0; i < SHADOW_W * SHADOW_H; ++i)
            ASSERT_NEAR(image->get_channel_B().data()[i], L + (3.0 - L) * 0.5, 1e-5) << i;
    }
}

// ---- threads, progress, cancellation ----

TEST_F(ShadowHighlight, OutputDoesNotDependOnTheThreadCount) {
    curve c;
    c.shadow = 0.5f;
    c.highlight = 0.7f;
    c.lcntr = 1.2f;
    c.high = 0.9f;
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        auto one = shadow_scene();
        auto many = shadow_scene();
        recording_controller controller;
        {
            // global_control caps parallelism only while it is alive, so each run gets its own
            // limit. The results must be bit-identical.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            transform_test::run(m.name, *one, shadow_member_params(m, 5.0f, c), controller);
        }
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            // The same controller serves both runs; its reports are not checked here.
            transform_test::run(m.name, *many, shadow_member_params(m, 5.0f, c), controller);
        }
        EXPECT_TRUE(same_image(*one, *many));
    }
}

TEST_F(ShadowHighlight, ProgressRisesThroughBothHalves) {
    curve c;
    c.shadow = 0.5f;
    for (const shadow_member& m : SHADOW_MEMBERS) {
        SCOPED_TRACE(m.name);
        auto image = shadow_scene();
        recording_controller controller;
        transform_test::run(m.name, *image, shadow_member_params(m, 3.0f, c), controller);
        ASSERT_FALSE(controller.reports.empty());
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            ASSERT_LE(controller.reports[i - 1], controller.reports[i] + 1e-6f);
        EXPECT_NEAR(controller.reports.back(), 1.0f, 1e-6f);
        int tone_steps = 0;
        // The reports above one half come from the tone curve, one per row, so there are exactly
        // 21. This leaves the average's reports at or below 0.5.
        for (float r : controller.reports) tone_steps += r > 0.5f + 1e-6f;
        EXPECT_EQ(tone_steps, SHADOW_H);
    }
}

TEST_F(ShadowHighlight, CancellationEndsTheCall) {
    curve c;
    c.shadow = 0.5f;
    for (const shadow_member& m : SHADOW_MEMBERS)
        for (int at : {1, 10, SHADOW_H + 5}) {
            SCOPED_TRACE(testing::Message() << m.name << " cancel at " << at);
            auto image = shadow_scene();
            recording_controller controller(at);
            EXPECT_THROW(transform_test::run(m.name, *image, shadow_member_params(m, 3.0f, c), controller),
                         zel::_nvserror_cancelled);
        }
}

}  // namespace
