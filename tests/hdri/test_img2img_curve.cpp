// Brightness transfer curves between two exposures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/color/colorspace.h>
#include <zel/hdri/img2img_curve.h>

namespace {

using namespace zel::hdri;
using bitmap = zel::image::_bitmap_image_common<float>;

std::unique_ptr<bitmap> make_curve_bitmap(int w, int h, const std::vector<float>& rgb) {
    auto image = std::make_unique<bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
        w, h, zel::color::make_colorspace_sRGB(false)));
    std::memcpy(image->get_buffer().data(), rgb.data(), rgb.size() * sizeof(float));
    return image;
}

// A histogram of samples 2^level for levels spread evenly over [lo, hi].
_rgb_histogram spread(float lo, float hi, int n = 30000) {
    _rgb_histogram h;
    for (int i = 0; i < n; ++i)
        h.add(std::exp2(lo + (hi - lo) * (i + 0.5f) / n));
    h.finish();
    return h;
}

_rgb_histogram constant(float value, int n = 1000) {
    _rgb_histogram h;
    for (int i = 0; i < n; ++i)
        h.add(value);
    h.finish();
    return h;
}

TEST(Img2ImgCurve, TwoStopsWithoutOverlapScalesByAQuarter) {
    // The brighter exposure is all clipped: no overlap.
    const _rgb_histogram A = constant(1.0f), B = constant(0.25f);
    const _img2img_curve curve = _img2img_curve::build(A, B, -2.0f);
    for (float x : {0.0f, 1e-6f, 0.01f, 0.5f, 1.0f, 3.0f})
        EXPECT_EQ(curve.apply(x), x / 4) << x;
}

TEST(Img2ImgCurve, ScalingWhenFractionsBarelyDiffer) {
    // A's fraction below 2^-1 minus B's below 2^-7 is 0.
    const _rgb_histogram A = spread(-0.9f, -0.2f), B = spread(-6.9f, -6.0f);
    const _img2img_curve curve = _img2img_curve::build(A, B, -3.0f);
    EXPECT_EQ(curve.impl().lo, 0.0f);
    EXPECT_EQ(curve.impl().hi, 0.0f);
    EXPECT_EQ(curve.apply(0.5f), 0.5f / 8);
}

TEST(Img2ImgCurve, FitFollowsTwoStopsAndIsContinuous) {
    const _rgb_histogram A = spread(-10.0f, 0.0f), B = spread(-12.0f, -2.0f);
    const _img2img_curve curve = _img2img_curve::build(A, B, -2.0f);
    const auto& c = curve.impl();
    ASSERT_GT(c.hi - c.lo, 2.0f);
    for (float L = c.lo + 0.1f; L < c.hi; L += 0.5f)
        EXPECT_NEAR(std::log2(curve.apply(std::exp2(L))), L - 2.0f, 0.02) << L;
    for (float edge : {c.lo, c.hi}) {
        const float below = curve.apply(std::exp2(edge) * (1 - 1e-5f));
        const float above = curve.apply(std::exp2(edge) * (1 + 1e-5f));
        EXPECT_NEAR(above / below, 1.0, 1e-3) << edge;
    }
}

TEST(Img2ImgCurve, DegeneratePairsFallBackWithoutNaN) {
    // Pairs all at one x: the normal equations are singular.
    std::vector<_level_pair> pairs(50, {-3.0f, -5.0f});
    EXPECT_EQ(fit_log_quadratic(pairs, -4.0f, -1.0f), nullptr);
    EXPECT_EQ(fit_log_quadratic({}, -4.0f, -1.0f), nullptr);
    pairs = {{-3.0f, -5.0f}, {-2.0f, -4.0f}, {-1.0f, NAN}};
    EXPECT_EQ(fit_log_quadratic(pairs, -4.0f, -1.0f), nullptr);
}

TEST(Img2ImgCurve, BelowDiagonalAndMatchingLevels) {
    EXPECT_TRUE(levels_below_diagonal({{-3.0f, -5.0f}, {-1.0f, -1.0f}}));
    EXPECT_FALSE(levels_below_diagonal({{-3.0f, -5.0f}, {-1.0f, -0.5f}}));
    const auto pairs = collect_matching_levels(spread(-10.0f, 0.0f), spread(-12.0f, -2.0f));
    ASSERT_FALSE(pairs.empty());
    // Away from the ends of the ranges the levels are two stops apart.
    for (const auto& [a, b] : pairs)
        if (a > -9.5f && a < -0.5f)
            EXPECT_NEAR(a - b, 2.0f, 0.05f) << a;
}

TEST(Img2ImgCurve, AppliedInPlaceAndCopied) {
    const _img2img_curve curve(std::make_unique<_img2img_curve_impl>(
        _img2img_curve_impl{-3.0f, -1.0f, 0.5f, 0.25f, -1.0f, 1.0f, 0.0f}));
    const _img2img_curve copy(curve);
    auto image = make_curve_bitmap(2, 1, {0.0f, 0.01f, 0.2f, 1.0f, 0.5f, -1.0f});
    copy.apply(*image);
    const float* p = image->get_buffer().data();
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.01f * 0.5f);
    EXPECT_NEAR(p[2], 0.1f, 1e-6);
    EXPECT_EQ(p[3], 0.25f);
    EXPECT_EQ(p[4], 0.125f);
    EXPECT_TRUE(std::isnan(p[5]));
}


// Samples that put the image loop's short cuts to the test: repeated 8-bit
// values, values spread over 24 stops, values a few steps of float on either
// side of 2^lo, 2^hi and of the 2^-10 margins around them, and the special
// values.
std::vector<float> probing_samples(const _img2img_curve_impl& c) {
    std::vector<float> v;
    for (int code = 0; code < 256; ++code)
        for (int k = 0; k < 3; ++k)
            v.push_back(std::pow(code / 255.0f, 2.2f));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-20.0f, 4.0f);
    for (int i = 0; i < 3000; ++i)
        v.push_back(std::exp2(level(random)));
    for (float edge : {c.lo, c.hi})
        for (double margin : {1.0, 1.0 - 1.0 / 1024.0, 1.0 + 1.0 / 1024.0}) {
            float x = static_cast<float>(std::exp2(double(edge)) * margin);
            for (int k = 0; k < 40; ++k)
                x = std::nextafter(x, 0.0f);
            for (int k = 0; k < 80; ++k, x = std::nextafter(x, FLT_MAX))
                v.push_back(x);
        }
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {0.0f, -0.0f, -1.0f, -1e-30f, 1e-40f, FLT_MIN, FLT_MAX, inf, -inf,
                    std::numeric_limits<float>::quiet_NaN()})
        v.push_back(x);
    while (v.size() % 3 != 0)
        v.push_back(0.5f);
    return v;
}

// The image loop (its bounds without the logarithm, its table of recent
// values) gives every sample exactly the curve's value of it.
TEST(Img2ImgCurve, ImageLoopGivesTheSampleFunctionBitForBit) {
    const std::vector<_img2img_curve_impl> curves = {
        {-3.0f, -1.0f, 0.5f, 0.25f, -1.0f, 1.0f, 0.0f},    // fitted: three parts
        {-9.5f, -0.7f, 0.31f, 0.74f, -1.3f, 0.8f, -0.02f},  // fitted, wide
        {0.0f, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f},       // plain scaling
        {-1.0f, -3.0f, 0.5f, 2.0f, 0.1f, 1.1f, 0.0f},       // bounds the wrong way round
        {-100.0f, 90.0f, 0.5f, 2.0f, 0.0f, 1.0f, 0.0f},     // bounds beyond the short cut's range
    };
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const _img2img_curve curve(std::make_unique<_img2img_curve_impl>(curves[k]));
        const std::vector<float> samples = probing_samples(curves[k]);
        std::vector<float> expected(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            expected[i] = curve.apply(samples[i]);
        for (int threads : {1, 8}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            auto image = make_curve_bitmap(static_cast<int>(samples.size() / 3), 1, samples);
            curve.apply(*image);
            const float* p = image->get_buffer().data();
            for (std::size_t i = 0; i < samples.size(); ++i)
                ASSERT_EQ(std::memcmp(&p[i], &expected[i], sizeof(float)), 0)
                    << "curve " << k << " sample " << samples[i] << " threads " << threads;
        }
    }
}

}  // namespace
