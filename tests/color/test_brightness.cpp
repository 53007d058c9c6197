#include <gtest/gtest.h>
#include <zel/color/brightness.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using zel::color::_B2b_mapping;
using zel::color::_b2B_mapping;

namespace {

constexpr float BRIGHTNESS_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float BRIGHTNESS_INF = std::numeric_limits<float>::infinity();
const float E1 = static_cast<float>(std::exp(1.0));

struct Case {
    float t;
    float in;
    float out;
};

float from_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

TEST(Brightness, LinearToLinLogTable) {
    const Case cases[] = {
        {2.0f, 1.0f, 0.5f},          {2.0f, 2.0f, 1.0f},   {2.0f, 2.0f * E1, 2.0f},
        {2.0f, 0.0f, 0.0f},          {2.0f, -3.0f, 0.0f},  {2.0f, -BRIGHTNESS_INF, 0.0f},
        {1.0f, FLT_MAX, 1.0f + std::log(FLT_MAX)},         {0.18f, 0.09f, 0.5f},
        // B / t beyond the float range still gives the finite 1 + ln(B / t).
        {0.5f, FLT_MAX, static_cast<float>(1.0 + std::log(2.0 * FLT_MAX))},
    };
    for (const Case& c : cases) {
        const _B2b_mapping m(c.t);
        EXPECT_NEAR(m.map(c.in), c.out, 2e-6f * std::max(1.0f, std::fabs(c.out)))
            << "t=" << c.t << " B=" << c.in;
    }
    EXPECT_EQ(_B2b_mapping(2.0f).map(2.0f), 1.0f);
    EXPECT_TRUE(std::isnan(_B2b_mapping(2.0f).map(BRIGHTNESS_NAN)));
    EXPECT_EQ(_B2b_mapping(1.0f).map(BRIGHTNESS_INF), BRIGHTNESS_INF);
}

TEST(Brightness, LinLogToLinearTable) {
    const Case cases[] = {
        {2.0f, 0.5f, 1.0f},   {2.0f, 1.0f, 2.0f},     {2.0f, 2.0f, 2.0f * E1},
        {2.0f, 0.0f, 0.0f},   {2.0f, -1.0f, 0.0f},    {2.0f, -BRIGHTNESS_INF, 0.0f},
        {1.0f, 90.0f, FLT_MAX}, {1.0f, BRIGHTNESS_INF, FLT_MAX},  {1.0f, BRIGHTNESS_NAN, FLT_MAX},
    };
    for (const Case& c : cases) {
        const _b2B_mapping m(c.t);
        EXPECT_NEAR(m.map(c.in), c.out, 2e-6f * std::max(1.0f, std::fabs(c.out)))
            << "t=" << c.t << " b=" << c.in;
    }
}

TEST(Brightness, LimitIsTheLinLogValueOfFltMax) {
    const _b2B_mapping one(1.0f);
    EXPECT_FLOAT_EQ(one.limit(), 89.72284f);
    EXPECT_EQ(one.limit(), static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX))));
    EXPECT_EQ(one.map(one.limit()), FLT_MAX);
    const float below = one.map(89.7f);
    EXPECT_TRUE(std::isfinite(below));
    EXPECT_LT(below, FLT_MAX);
    EXPECT_GT(below, 0.9f * FLT_MAX);
    // Just under the limit the result stays finite for any reference.
    for (float t : {1e-6f, 0.18f, 1.0f, 7.0f, 1e20f, 1e37f}) {
        const _b2B_mapping m(t);
        const float b = std::nextafter(m.limit(), 0.0f);
        const float B = m.map(b);
        EXPECT_TRUE(std::isfinite(B)) << "t=" << t;
        EXPECT_LE(B, FLT_MAX);
    }
}

// Every B a float image can hold maps to b and back to itself within the
// rounding of the lin-log value (one unit in the last place of b turns into
// a relative step of about |b| * 2^-24 in B).
TEST(Brightness, RoundTripOverTheWholeFloatRange) {
    for (float t : {1e-3f, 0.18f, 0.5f, 1.0f, 2.0f, 1000.0f}) {
        const _B2b_mapping to_b(t);
        const _b2B_mapping to_B(t);
        // Every 4099th float bit pattern from 1e-30 up to FLT_MAX.
        const std::uint32_t first = 0x0DA24260u;  // ~1e-30
        const std::uint32_t last = 0x7F7FFFFFu;   // FLT_MAX
        int checked = 0;
        for (std::uint64_t bits = first; bits <= last; bits += 4099) {
            const float B = from_bits(static_cast<std::uint32_t>(bits));
            const float b = to_b.map(B);
            ASSERT_TRUE(std::isfinite(b)) << "t=" << t << " B=" << B;
            const float back = to_B.map(b);
            const float tol = 1.2e-7f * (2.0f + std::fabs(b)) * B;
            ASSERT_NEAR(back, B, tol) << "t=" << t << " B=" << B << " b=" << b;
            ++checked;
        }
        const float b = to_b.map(FLT_MAX);
        EXPECT_NEAR(to_B.map(b), FLT_MAX, 1.2e-7f * (2.0f + b) * FLT_MAX) << "t=" << t;
        EXPECT_GT(checked, 400000);
    }
}

TEST(Brightness, RangesAndInPlace) {
    const _B2b_mapping to_b(2.0f);
    const _b2B_mapping to_B(2.0f);
    const std::vector<float> src = {-1.0f, 0.0f, 1.0f, 2.0f, 2.0f * E1};
    std::vector<float> dst(src.size() + 1, 123.0f);
    float* end = to_b.map_range(src.data(), dst.data(), static_cast<int>(src.size()));
    EXPECT_EQ(end, dst.data() + src.size());
    EXPECT_EQ(dst.back(), 123.0f);  // nothing past the range
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dst[i], to_b.map(src[i]));

    std::vector<float> values(dst.begin(), dst.end() - 1);
    to_B.map_in_place(values.data(), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], std::max(src[i], 0.0f), 1e-6f);

    std::vector<float> untouched = {5.0f, 6.0f};
    to_b.map_in_place(untouched.data(), 0);
    to_B.map_in_place(untouched.data(), 0);
    EXPECT_EQ(untouched, (std::vector<float>{5.0f, 6.0f}));
    EXPECT_EQ(to_B.map_range(untouched.data(), untouched.data(), 0), untouched.data());
}

TEST(Brightness, ChromaticLimit) {
    EXPECT_EQ(zel::color::ef_limit(), 0.96f);
}

// Whole arrays (eight values at a time where the processor allows) map every
// value bit for bit as the per-value mapping does: a sweep of bit patterns
// across the whole range of b, specials mixed into the same groups, and
// several thresholds, including ones that push exp(b - 1) t over the range.
TEST(Brightness, ArraysMatchValueByValue) {
    std::vector<float> b;
    for (std::uint32_t u = 0; u < 0x43000000u; u += 131) {  // 0 .. 128
        float x;
        std::memcpy(&x, &u, sizeof x);
        b.push_back(x);
    }
    const float specials[] = {BRIGHTNESS_NAN, BRIGHTNESS_INF, -BRIGHTNESS_INF, -0.0f, 1.0f, std::nextafter(1.0f, 2.0f), 88.99f, 89.0f,
                              89.01f, -1.0f, FLT_MAX, FLT_MIN, 1e-40f};
    for (std::size_t i = 0; i < b.size(); i += 997) b[i] = specials[(i / 997) % std::size(specials)];
    for (const float t : {1.0f, 0.5f, 2.0f, 1e-3f, 1e-30f, 3.7e5f}) {
        const _b2B_mapping m(t);
        std::vector<float> out(b.size());
        m.map_range(b.data(), out.data(), static_cast<int>(b.size()));
        std::vector<float> in_place = b;
        m.map_in_place(in_place.data(), static_cast<int>(in_place.size()));
        std::size_t differ = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const float want = m.map(b[i]);
            if (std::memcmp(&out[i], &want, sizeof want) != 0 ||
                std::memcmp(&in_place[i], &want, sizeof want) != 0) {
                if (++differ < 5) ADD_FAILURE() << "t " << t << " b " << b[i] << " gives " << out[i] << " not " << want;
            }
        }
        EXPECT_EQ(differ, 0u) << "t " << t;
    }
}

// The same for B -> b: a sweep of bit patterns over the whole positive range,
// specials in the same groups (the threshold itself and its neighbours, a
// ratio that rounds to exactly 1, ratios beyond the float range).
TEST(Brightness, LinLogArraysMatchValueByValue) {
    for (const float t : {1.0f, 0.5f, 2.0f, 1e-3f, 1e-30f, 3.7e5f, 0.08852325f}) {
        std::vector<float> B;
        for (std::uint32_t u = 0; u < 0x7f800000u; u += 1021) {
            float x;
            std::memcpy(&x, &u, sizeof x);
            B.push_back(x);
        }
        const float specials[] = {BRIGHTNESS_NAN, BRIGHTNESS_INF, -BRIGHTNESS_INF, -0.0f, t, std::nextafter(t, 0.0f), std::nextafter(t, BRIGHTNESS_INF),
                                  t * std::nextafter(1.0f, 2.0f), FLT_MAX, FLT_MIN, 1e-40f, -3.0f};
        for (std::size_t i = 0; i < B.size(); i += 499) B[i] = specials[(i / 499) % std::size(specials)];
        const _B2b_mapping m(t);
        std::vector<float> out(B.size());
        m.map_range(B.data(), out.data(), static_cast<int>(B.size()));
        std::vector<float> in_place = B;
        m.map_in_place(in_place.data(), static_cast<int>(in_place.size()));
        std::size_t differ = 0;
        for (std::size_t i = 0; i < B.size(); ++i) {
            const float want = m.map(B[i]);
            if (std::memcmp(&out[i], &want, sizeof want) != 0 ||
                std::memcmp(&in_place[i], &want, sizeof want) != 0) {
                if (++differ < 5) ADD_FAILURE() << "t " << t << " B " << B[i] << " gives " << out[i] << " not " << want;
            }
        }
        EXPECT_EQ(differ, 0u) << "t " << t;
    }
}
