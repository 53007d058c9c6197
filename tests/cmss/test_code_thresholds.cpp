// Codes read by thresholds: for real display curves (tables of the curves
// element, inverted as for a display) and for a channel without a curve, with
// both rounding rules, the code read through the buckets equals the curve's
// lookup followed by the rounding for a dense sweep of 0..1, on both sides of
// every change of code, at the table's nodes and for values outside 0..1
// and NaN; tables that fall or jump are refused.
#include <gtest/gtest.h>

#include <zel/cmss/code_thresholds.h>
#include <zel/cmss/mdlut.h>
#include <zel/cmss/tagdata.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zel::cmss;

namespace {

int nearest_nan_top(float y) {
    float s = y * 255.0f;
    s = s < 255.0f ? s : 255.0f;
    s = s > 0.0f ? s : 0.0f;
    return int(s + 0.5f);
}

int truncate_nan_zero(float y) {
    float v = y * 255.0f;
    v = v >= 0.0f ? v : 0.0f;
    v = v > 255.0f ? 255.0f : v;
    return int(v);
}

// The curves element's own result for one value of channel 0.
float through_element(const elem_mdcurves::_elem_mdcurve& curves, float x) {
    static thread_local _pixel_buffer b(1);
    b.data[0] = x;
    curves.apply(b);
    return b.data[0];
}

float float_of(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

struct named_curve {
    std::string name;
    curve_data data;
    float scale;  // a Scale3 folded into the table after inversion
};

std::vector<named_curve> curves() {
    std::vector<named_curve> out;
    curve_data srgb;
    srgb.kind = curve_data::FUNCTIONAL;
    srgb.g = 2.4f, srgb.a = 1 / 1.055f, srgb.b = 0.055f / 1.055f, srgb.c = 1 / 12.92f, srgb.d = 0.04045f;
    out.push_back({"sRGB", srgb, 1.0f});
    curve_data gamma22;
    gamma22.kind = curve_data::FUNCTIONAL;
    gamma22.g = 2.19921875f, gamma22.a = 1, gamma22.b = 0, gamma22.c = 0, gamma22.d = 0;
    out.push_back({"gamma 2.2", gamma22, 1.0f});
    curve_data gamma18 = gamma22;
    gamma18.g = 1.8f;
    out.push_back({"gamma 1.8", gamma18, 1.0f});
    curve_data sampled;
    sampled.kind = curve_data::SAMPLED;
    for (int i = 0; i < 1024; ++i) sampled.samples.push_back(std::pow(float(i) / 1023.0f, 2.2f));
    out.push_back({"sampled", sampled, 1.0f});
    out.push_back({"sRGB scaled", srgb, 0.9f});
    return out;
}

// Checks x: the code through the buckets against the element and rounding.
struct checker {
    const elem_mdcurves::_elem_mdcurve* curves;  // null: no curve
    _code_thresholds::rounding round;
    const _code_thresholds* codes;
    int failures = 0;
    int expected(float x) const { return round(curves ? through_element(*curves, x) : x); }
    void check(float x) {
        const int want = expected(x), got = codes->code(x);
        if (want != got && ++failures <= 5) ADD_FAILURE() << "x " << x << " (" << std::hexfloat << x << std::defaultfloat << "): code " << got << ", curve " << want;
    }
    // A sweep of 0..1 in steps of `step` bit patterns, and around every change
    // of code between two steps (found by bisection) the three patterns on
    // either side.
    int sweep(std::uint32_t step) {
        const std::uint32_t one = 0x3F800000u;
        int changes = 0;
        std::uint32_t previous = 0;
        int previous_code = expected(0.0f);
        for (std::uint64_t p = 0; p < one + std::uint64_t(step); p += step) {
            const auto bits = std::uint32_t(p < one ? p : one);  // ends on 1 itself
            const float x = float_of(bits);
            check(x);
            const int c = expected(x);
            if (c != previous_code) {
                std::uint32_t lo = previous, hi = bits;
                while (hi - lo > 1) {
                    const std::uint32_t mid = lo + (hi - lo) / 2;
                    (expected(float_of(mid)) == previous_code ? lo : hi) = mid;
                }
                for (std::uint32_t d = 0; d < 3; ++d) {
                    check(float_of(hi + d));
                    check(float_of(lo - d));
                }
                ++changes;
            }
            previous = bits;
            previous_code = c;
        }
        return changes;
    }
    void specials() {
        for (const float x : {0.0f, -0.0f, -1e-30f, -1.0f, -FLT_MAX, -INFINITY, 1.0f, 1.0f + FLT_EPSILON, 2.0f, 1e30f,
                              FLT_MAX, INFINITY, std::numeric_limits<float>::quiet_NaN(), -std::nanf(""),
                              std::numeric_limits<float>::denorm_min(), FLT_MIN, 5.9604645e-8f, 1e-7f})
            check(x);
        for (int i = 0; i < 65536; ++i) {
            const float node = float(i) / 65535.0f;
            check(node);
            check(std::nextafter(node, 0.0f));
            check(std::nextafter(node, 2.0f));
        }
    }
};

TEST(CodeThresholds, EqualTheCurveAndRoundingForEveryValueChecked) {
    for (const named_curve& nc : curves()) {
        elem_mdcurves::_elem_mdcurve element({nc.data, nc.data, nc.data});
        element.invert();  // as for a display: linear values to codes
        if (nc.scale != 1.0f) element.merge_next_scale3(nc.scale, nc.scale, nc.scale);
        for (const auto round : {nearest_nan_top, truncate_nan_zero}) {
            SCOPED_TRACE(nc.name + (round == nearest_nan_top ? " nearest" : " truncate"));
            const auto codes = _code_thresholds::make_for_channel(element.channel_curve(0), round);
            ASSERT_TRUE(codes.has_value());
            checker c{&element, round, &*codes};
            const int changes = c.sweep(1009);
            c.specials();
            EXPECT_EQ(c.failures, 0);
            // Every code of the range is met (a scaled curve stops short of 255).
            EXPECT_EQ(changes, round(through_element(element, 1.0f)) - round(through_element(element, 0.0f)));
        }
    }
}

TEST(CodeThresholds, ChannelWithoutCurveRoundsTheValueItself) {
    for (const auto round : {nearest_nan_top, truncate_nan_zero}) {
        const auto codes = _code_thresholds::make(nullptr, round);
        ASSERT_TRUE(codes.has_value());
        checker c{nullptr, round, &*codes};
        EXPECT_EQ(c.sweep(1009), 255);
        c.specials();
        EXPECT_EQ(c.failures, 0);
        // NaN keeps the rounding's own code: 255 to the nearest, 0 truncated.
        EXPECT_EQ(codes->code(std::nanf("")), round == nearest_nan_top ? 255 : 0);
    }
}

TEST(CodeThresholds, RefusesTablesItCannotRead) {
    std::vector<float> falling(65536), jump(65536), infinite(65536);
    for (int i = 0; i < 65536; ++i) {
        falling[std::size_t(i)] = 1.0f - float(i) / 65535.0f;
        jump[std::size_t(i)] = i < 40000 ? 0.0f : 1.0f;  // every code inside one cell
        infinite[std::size_t(i)] = float(i) / 65535.0f;
    }
    infinite[30000] = INFINITY;
    for (const auto* t : {&falling, &jump, &infinite})
        EXPECT_FALSE(_code_thresholds::make(t->data(), nearest_nan_top).has_value());
}

}  // namespace
