// The sQor pyramid: depth, level sizes, reduction, prediction, scales,
// quantisation and the pyramid's build and reconstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/iQor/pyramid.h>
#include <zel/utils/cpu_features.h>

using namespace zel::iQor;

namespace {

template <typename F>
void expect_pyramid_assertion(F&& f, const std::string& what) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
    }
}

template <typename F>
void expect_runtime(F&& f, const std::string& what) {
    // Unlike the assertion helper, which searches for a substring, this requires the whole message
    // to be equal.
    try {
        f();
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_EQ(std::string(e.what()), what);
    }
}

// Bit patterns make comparisons exact: they tell -0 from 0, and NaNs compare by pattern where
// float == would fail.
std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

_image_t<float> random_image(int w, int h, unsigned seed) {
    _image_t<float> img(w, h);
    std::mt19937 rng(seed);
    // B lies in [0, 12), and e and f in [-0.9, 0.9), which keeps them inside the chroma limit of
    // 0.96.
    std::uniform_real_distribution<float> b(0.f, 12.f), c(-0.9f, 0.9f);
    for (std::int64_t i = 0; i < img.get_size(); ++i) {
        img.plane(0)[i] = b(rng);
        img.plane(1)[i] = c(rng);
        img.plane(2)[i] = c(rng);
    }
    return img;
}

}  // namespace

TEST(PyramidDepth, ThresholdsOnBothSides) {
    // Depth follows the shorter side and steps up at 30, 82, 221, 600, 1631, 4433 and 12048. Each
    // pair of cases holds the last value below a step and the first value at it. Both argument
    // orders are checked, with the other side at a million.
    const std::vector<std::pair<int, int>> cases = {
        {1, 0},    {29, 0},   {30, 1},   {81, 1},    {82, 2},    {220, 2},   {221, 3},  {599, 3},
        {600, 4},  {1630, 4}, {1631, 5}, {4432, 5},  {4433, 6},  {12047, 6}, {12048, 7}};
    for (auto [m, depth] : cases) {
        EXPECT_EQ(pyramid_depth(m, 1000000), depth) << m;
        EXPECT_EQ(pyramid_depth(1000000, m), depth) << m;
    }
    EXPECT_EQ(pyramid_depth(29, 1000), 0);
    EXPECT_EQ(pyramid_depth(30, 30), 1);
    expect_pyramid_assertion([] { pyramid_depth(0, 5); }, "width > 0 && height > 0");
}

TEST(PyramidDepth, LevelChain) {
    const int depth = pyramid_depth(6000, 4000);
    ASSERT_EQ(depth, 5);
    std::vector<_quant_image> q(static_cast<size_t>(depth) + 1);
    // Each coarser level is a ceiling third, (n + 2) / 3: 6000 -> 2000 -> 667 -> 223 -> 75 -> 25
    // and 4000 -> 1334 -> 445 -> 149 -> 50 -> 17. q[0] is the coarsest.
    size_levels(q, 6000, 4000);
    const std::vector<std::pair<int, int>> expect = {{25, 17}, {75, 50}, {223, 149}, {667, 445}, {2000, 1334},
                                                     {6000, 4000}};
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i].get_width(), expect[i].first);
        EXPECT_EQ(q[i].get_height(), expect[i].second);
    }
    // The coarsest level keeps at least four samples on its shorter side.
    for (int m = 30; m <= 2000000; m = m * 11 / 10 + 1) {
        int w = m;
        for (int k = pyramid_depth(m, m); k > 0; --k)
            w = (w + 2) / 3;
        EXPECT_GE(w, 4) << m;
    }
}

TEST(PyramidReduce, EdgeBlocks) {
    // 10 x 3: four outputs, the last the mean of column 9.
    std::vector<float> a(30);
    // Sample (x, y) of the 10 x 3 plane holds x + 10y. Blocks are 3 x 3 from the top-left, so
    // column 9 alone forms a 1 x 3 edge block, and each output is the mean of the samples its
    // block has.
    for (int i = 0; i < 30; ++i)
        a[i] = static_cast<float>(i % 10 + 10 * (i / 10));
    std::vector<float> out(4);
    reduce_plane(a.data(), 10, 3, out.data());
    EXPECT_FLOAT_EQ(out[0], (0 + 1 + 2 + 10 + 11 + 12 + 20 + 21 + 22) / 9.f);
    EXPECT_FLOAT_EQ(out[3], (9 + 19 + 29) / 3.f);

    // 5 x 3: two outputs, the last the mean of columns 3 and 4.
    std::vector<float> b(15);
    for (int i = 0; i < 15; ++i)
        b[i] = static_cast<float>(i);
    std::vector<float> out2(2);
    // In 5 x 3 the second block has only columns 3 and 4: six samples.
    reduce_plane(b.data(), 5, 3, out2.data());
    EXPECT_FLOAT_EQ(out2[1], (3 + 4 + 8 + 9 + 13 + 14) / 6.f);

    // 4 x 4: 2 x 2, the bottom-right output is sample (3, 3) itself.
    std::vector<float> c(16);
    for (int i = 0; i < 16; ++i)
        c[i] = 0.1f * static_cast<float>(i * i);
    std::vector<float> out3(4);
    // In 4 x 4, row 3 and column 3 form edge blocks one sample wide. out[1] averages column 3 over
    // rows 0..2, out[2] averages row 3 over columns 0..2, and out[3] is sample 15 alone, which
    // must come through bit for bit.
    reduce_plane(c.data(), 4, 4, out3.data());
    EXPECT_EQ(bits(out3[3]), bits(c[15]));
    EXPECT_FLOAT_EQ(out3[1], (c[3] + c[7] + c[11]) / 3.f);
    EXPECT_FLOAT_EQ(out3[2], (c[12] + c[13] + c[14]) / 3.f);
}

TEST(PyramidPredict, InterpolatedLines) {
    const float p[3] = {0.f, 3.f, 6.f};
    std::vector<float> o7(7), o8(8), o9(9);
    // The coarse samples 0, 3, 6 lie on a slope of 1 per fine sample, so 9 outputs continue the
    // line from -1 to 7. Shorter edge blocks keep the coarse value as their mean: 7 outputs end in
    // 6 alone, and 8 outputs end in 5.4 and 6.6, whose mean is 6.
    interpolate_line(p, 1, 7, o7.data());
    interpolate_line(p, 1, 8, o8.data());
    interpolate_line(p, 1, 9, o9.data());
    EXPECT_EQ(o7, (std::vector<float>{-1, 0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(o8, (std::vector<float>{-1, 0, 1, 2, 3, 4, 5.4f, 6.6f}));
    EXPECT_EQ(o9, (std::vector<float>{-1, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PyramidPredict, InteriorTriplesKeepTheirMean) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-5.f, 5.f);
    std::vector<float> p(40);
    for (auto& v : p)
        v = u(rng);
    std::vector<float> out(118);  // (118 + 2) / 3 = 40
    interpolate_line(p.data(), 1, 118, out.data());
    // Interior coarse samples 1..38 must equal the mean of their three predicted samples, within
    // float rounding. The two edge blocks are left out.
    for (int k = 1; k < 39; ++k) {
        const double mean = (double(out[3 * k]) + out[3 * k + 1] + out[3 * k + 2]) / 3.0;
        EXPECT_NEAR(mean, p[k], 4e-6) << k;
    }
}

// Both ways of making the prediction: four blocks at a time where the
// processor allows it, and the scalar rule.
TEST(PyramidReference, MatchesNumpyBitForBit) {
    for (const bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector where available");
        // When emplaced, the guard forces the scalar path until the optional is destroyed at the
        // end of the iteration.
        std::optional<zel::utils::_force_scalar_guard> guard;
        if (scalar) guard.emplace();
        // File layout: an int32 case count, then for each case the width and height as int32,
        // followed by the source (w*h floats), its reduction (cw*ch) and the prediction (w*h). All
        // values are read in the machine's byte order.
        std::ifstream in(ZEL_TEST_DATA_DIR "/codec/pyramid_reference.bin", std::ios::binary);
        ASSERT_TRUE(in) << "missing reference file";
        auto read_i32 = [&] {
            std::int32_t v;
            in.read(reinterpret_cast<char*>(&v), 4);
            return v;
        };
        auto read_f32 = [&](std::int64_t n) {
            std::vector<float> v(static_cast<size_t>(n));
            in.read(reinterpret_cast<char*>(v.data()), n * 4);
            return v;
        };
        const int cases = read_i32();
        ASSERT_GT(cases, 5);
        for (int c = 0; c < cases; ++c) {
            const int w = read_i32(), h = read_i32();
            const int cw = (w + 2) / 3, ch = (h + 2) / 3;
            auto src = read_f32(std::int64_t(w) * h);
            auto red = read_f32(std::int64_t(cw) * ch);
            auto pred = read_f32(std::int64_t(w) * h);
            ASSERT_TRUE(in);
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            std::vector<float> r(red.size());
            reduce_plane(src.data(), w, h, r.data());
            for (size_t i = 0; i < r.size(); ++i)
                ASSERT_EQ(bits(r[i]), bits(red[i])) << "reduction at " << i << ": " << r[i] << " vs " << red[i];
            // Predictions are compared only when both sides are at least 4.
            if (w < 4 || h < 4)
                continue;
            // All three coarse planes view the same reduced data, and only plane 1 of the
            // prediction is compared.
            _image_t<float> coarse(cw, ch, red.data(), red.data(), red.data());
            _image_t<float> fine(w, h);
            predict(coarse, fine);
            for (size_t i = 0; i < pred.size(); ++i)
                ASSERT_EQ(bits(fine.plane(1)[i]), bits(pred[i]))
                    << "prediction at " << i << ": " << fine.plane(1)[i] << " vs " << pred[i];
        }
    }
}

TEST(PyramidScales, ClampedAndCapped) {
    // One scale per level, coarsest first. The finest is 100 / precision, and each coarser scale
    // is three times the next finer one, capped at 10000. For p = 1 the scales run 100, 300, 900,
    // 2700, 8100, then 24300 is capped. The finest is held at no less than 1, so precisions 100
    // and 200 give the same 9, 3, 1.
    EXPECT_EQ(quantiser_scales(1.f, 5), (std::vector<float>{10000, 8100, 2700, 900, 300, 100}));
    EXPECT_EQ(quantiser_scales(0.01f, 3), (std::vector<float>{10000, 10000, 10000, 10000}));
    EXPECT_EQ(quantiser_scales(0.001f, 0), (std::vector<float>{10000}));
    EXPECT_EQ(quantiser_scales(200.f, 2), (std::vector<float>{9, 3, 1}));
    EXPECT_EQ(quantiser_scales(100.f, 2), quantiser_scales(200.f, 2));
    EXPECT_EQ(brightness_multiplier(100.f), 30.000002f);
}

TEST(PyramidQuantise, DirectResidualAndDequantise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> B = {1.f, 0.0049f, 2.5f, nan}, e = {0.5f, -0.00051f, nan, 0.f}, f = {0.f, 0.f, 0.f, -0.96f};
    _image_t<float> lvl(2, 2, B.data(), e.data(), f.data());
    _quant_image q;
    // B is multiplied by 30.000002 and e, f by the scale 100, then rounded as floor(x + 0.5): 2.5
    // gives 75 and 0.5 gives 50. A NaN in B is taken as 1000 and becomes 30000; a NaN in e is
    // taken as the chroma limit 0.96 and becomes 96.
    quantise_direct(lvl, 100.f, q);  // brightness multiplier 30.000002
    EXPECT_EQ(q.B()[0], 30);
    EXPECT_EQ(q.B()[1], 0);  // 0.147 + 0.5 -> 0
    EXPECT_EQ(q.B()[2], 75);
    EXPECT_EQ(q.B()[3], 30000);  // NaN as 1000
    EXPECT_EQ(q.e()[0], 50);
    EXPECT_EQ(q.e()[1], 0);  // -0.051 + 0.5 -> 0
    EXPECT_EQ(q.e()[2], 96);  // NaN as the chroma limit
    EXPECT_EQ(q.f()[3], -96);

    _image_t<float> out(2, 2);
    dequantise_direct(q, 100.f, out);
    EXPECT_NEAR(out.plane(0)[2], 2.5f, 1e-6);
    EXPECT_NEAR(out.plane(1)[0], 0.5f, 1e-6);
    // The reciprocal must stay below 1: scale 1 gives 1 / 0.3.
    expect_pyramid_assertion([&] { dequantise_direct(q, 1.f, out); }, "m_dequant_reciprocal < 1");
    expect_pyramid_assertion([&] { dequantise_direct(q, std::nanf(""), out); }, "m_dequant_reciprocal > 0");
    _image_t<float> small(1, 1);
    // The output image must be at least as large as the quantised one.
    expect_pyramid_assertion([&] { dequantise_direct(q, 100.f, small); }, "recon_out.get_width() >= quant_in.get_width()");

    // Residual NaNs are errors, in the order B, e, f.
    std::vector<float> ok(4, 0.25f);
    _image_t<float> pred(2, 2, ok.data(), ok.data(), ok.data());
    // lvl has NaNs in both B and e, and the B error is reported. lvl2 clears B to expose the e
    // NaN. The next two cases put a NaN in the prediction's B, then, with clean originals, in its
    // e.
    expect_runtime([&] { quantise_residual(lvl, pred, 100.f, q, nullptr); }, "original b value is NaN");
    std::vector<float> Bok = {1, 1, 1, 1};
    _image_t<float> lvl2(2, 2, Bok.data(), e.data(), f.data());
    expect_runtime([&] { quantise_residual(lvl2, pred, 100.f, q, nullptr); }, "original ef value is NaN");
    std::vector<float> pn = {0, nan, 0, 0};
    _image_t<float> pred2(2, 2, pn.data(), ok.data(), ok.data());
    expect_runtime([&] { quantise_residual(lvl2, pred2, 100.f, q, nullptr); }, "predict b value is NaN");
    _image_t<float> pred3(2, 2, ok.data(), pn.data(), ok.data());
    std::vector<float> eok = {0, 0, 0, 0};
    _image_t<float> lvl3(2, 2, Bok.data(), eok.data(), eok.data());
    expect_runtime([&] { quantise_residual(lvl3, pred3, 100.f, q, nullptr); }, "predict ef value is NaN");
}

TEST(PyramidQuantise, RoundingMatchesFloorAndSaturates) {
    // Samples that land on, just below and just above integers, negative
    // halves, and values past both limits of each sample type.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.f,    -0.f,    0.49999997f, 0.5f,  -0.5f,  -0.50000006f, -1.5f, -2.4999998f,
                            1e-30f, -1e-30f, 123.456f,    -77.7f, 1e12f, -1e12f,       inf,   -inf,
                            3e4f,   -3e4f,   7e7f,        -7e7f, 32767.4f, -32768.6f, nan,   2147483520.f};
    _image_t<float> lvl(static_cast<int>(v.size()), 1, v.data(), v.data(), v.data());
    _quant_image q;
    const float scale = 1.f / 0.3f;  // brightness multiplier close to 1
    quantise_direct(lvl, scale, q);
    // The reference rounds in float: x + 0.5 is narrowed to float before floor, so a sum within
    // float rounding of an integer can reach it. The result is then saturated to [lo, hi], and !(r
    // >= lo) sends -inf to lo.
    auto expect = [](double x, double lo, double hi) {
        const double r = std::floor(static_cast<double>(static_cast<float>(x + 0.5)));
        return !(r >= lo) ? lo : (r > hi ? hi : r);
    };
    const float MB = brightness_multiplier(scale);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i]))
            continue;  // NaN takes its own stand-in value, tested above
        SCOPED_TRACE(testing::Message() << "sample " << v[i]);
        // The expected values follow the codec's steps: multiply in double, narrow to float, then
        // round as above. B saturates to the int32 range and e to the int16 range.
        const double b = static_cast<float>(static_cast<double>(v[i]) * MB);
        const double c = static_cast<float>(static_cast<double>(v[i]) * scale);
        EXPECT_EQ(q.B()[i], static_cast<std::int32_t>(expect(b, -2147483648.0, 2147483647.0)));
        EXPECT_EQ(q.e()[i], static_cast<std::int16_t>(expect(c, -32768.0, 32767.0)));
    }
}

// Residuals are quantised eight at a time where the processor allows it:
// every value of the table in every lane and in the rest of a row, on both
// paths, against floor(float(float((x - y) M) + 0.5)) saturated, and a NaN in
// a group of eight still reported.
TEST(PyramidQuantise, ResidualRoundingMatchesFloorAndSaturatesOnBothPaths) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> x = {0.f,   -0.f,   0.49999997f, 0.75f,  -0.5f, -0.50000006f, -1.5f,   -2.4999998f,
                                  1e-30f, 123.456f, -77.7f,   1e12f,  -1e12f, inf,         -inf,    inf,
                                  3e4f,  -3e4f,  7e7f,        -7e7f,  32767.4f, -32768.6f, 2147483520.f, 5.f,
                                  0.25f, 1.f,    -1.f};
    const std::vector<float> y = {0.f,   0.f,    0.f,         0.25f,  0.f,   0.f,          0.5f,    -0.5f,
                                  0.f,   0.456f, 0.3f,        -1e12f, 1e12f, 1.f,          -inf,    inf,
                                  -5e3f, 5e3f,   0.f,         0.f,    0.f,   0.f,          0.f,     5.f,
                                  0.75f, 1.5f,   -1.5f};
    ASSERT_EQ(x.size(), y.size());
    // Each row holds 27 samples: three groups of eight plus three left over.
    const int w = static_cast<int>(x.size());  // three groups of eight and three more
    const float scale = 1.f / 0.3f;
    const float MB = brightness_multiplier(scale);
    // The residual is taken first: (x - y) is computed in double, scaled and narrowed to float,
    // then x + 0.5 is narrowed again. inf - inf and -inf - -inf give NaN, which !(r >= lo)
    // saturates to the lower limit, and the codec must agree without raising an error.
    auto expect = [](float xi, float yi, float M, double lo, double hi) {
        const float v = static_cast<float>((static_cast<double>(xi) - yi) * M);
        const double r = std::floor(static_cast<double>(static_cast<float>(static_cast<double>(v) + 0.5)));
        return !(r >= lo) ? lo : (r > hi ? hi : r);
    };
    for (const bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector where available");
        std::optional<zel::utils::_force_scalar_guard> guard;
        if (scalar) guard.emplace();
        for (int shift = 0; shift < 8; ++shift) {
            // Row 1 holds the table rotated by `shift`, so each value meets
            // each lane.
            std::vector<float> sx(2 * w, 0.f), sy(2 * w, 0.f);
            for (int i = 0; i < w; ++i) {
                sx[w + (i + shift) % w] = x[i];
                sy[w + (i + shift) % w] = y[i];
            }
            _image_t<float> source(w, 2, sx.data(), sx.data(), sx.data());
            _image_t<float> pred(w, 2, sy.data(), sy.data(), sy.data());
            _quant_image q;
            quantise_residual(source, pred, scale, q, nullptr);
            for (int i = 0; i < 2 * w; ++i) {
                SCOPED_TRACE(testing::Message() << "sample " << sx[i] << " - " << sy[i]);
                EXPECT_EQ(q.B()[i], static_cast<std::int32_t>(expect(sx[i], sy[i], MB, -2147483648.0, 2147483647.0)));
                EXPECT_EQ(q.e()[i], static_cast<std::int16_t>(expect(sx[i], sy[i], scale, -32768.0, 32767.0)));
                // All three planes view the same data, so f must match e.
                EXPECT_EQ(q.f()[i], q.e()[i]);
            }
            // A NaN inside a group of eight: the same error as sample by sample.
            sx[w + 3 + shift] = nan;
            expect_runtime([&] { quantise_residual(source, pred, scale, q, nullptr); }, "original b value is NaN");
            sx[w + 3 + shift] = 0.f;
            sy[9 + shift] = nan;
            expect_runtime([&] { quantise_residual(source, pred, scale, q, nullptr); }, "predict b value is NaN");
        }
    }
}

TEST(PyramidQuantise, PredictionMadeRowByRowGivesTheSameResidual) {
    struct size {
        int w, h;
    };
    for (const size sz : {size{4, 4}, size{5, 7}, size{31, 1000}, size{641, 479}}) {
        SCOPED_TRACE(testing::Message() << sz.w << " x " << sz.h);
        // coarser_size gives the coarse level's size, a ceiling third as in LevelChain.
        const auto [cw, ch] = coarser_size(sz.w, sz.h);
        const auto coarse = random_image(cw, ch, 11);
        const auto source = random_image(sz.w, sz.h, 12);
        _image_t<float> P(sz.w, sz.h);
        predict(coarse, P);
        _quant_image separate, fused;
        // Scale 300 is used for both. The fused call must match predicting the whole image first,
        // sample for sample, in all three planes.
        quantise_residual(source, P, 300.f, separate, nullptr);
        predict_and_quantise_residual(coarse, source, 300.f, fused, nullptr);
        ASSERT_EQ(fused.get_width(), sz.w);
        ASSERT_EQ(fused.get_height(), sz.h);
        const std::int64_t n = separate.get_size();
        EXPECT_TRUE(std::equal(separate.B(), separate.B() + n, fused.B()));
        EXPECT_TRUE(std::equal(separate.e(), separate.e() + n, fused.e()));
        EXPECT_TRUE(std::equal(separate.f(), separate.f() + n, fused.f()));
    }
    // NaNs in the source or in the coarse level (and so in the prediction).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto coarse = random_image(3, 3, 13);
    auto source = random_image(7, 7, 14);
    _quant_image q;
    // Sample 20 of a 7 x 7 plane is (6, 2); a NaN in the f plane is reported as an ef error.
    source.plane(2)[20] = nan;
    expect_runtime([&] { predict_and_quantise_residual(coarse, source, 300.f, q, nullptr); },
                   "original ef value is NaN");
    // With the f NaN still in the source, a NaN in the coarse B plane's centre (index 4 of 3 x 3)
    // is reported as the prediction's error instead.
    coarse.plane(0)[4] = nan;
    expect_runtime([&] { predict_and_quantise_residual(coarse, source, 300.f, q, nullptr); },
                   "predict b value is NaN");
    coarse.plane(0)[4] = 1.f;
    // With the coarse level clean again, a NaN in the source's first B sample is reported as an
    // original B error, ahead of the f NaN that is still in place.
    source.plane(0)[0] = nan;
    expect_runtime([&] { predict_and_quantise_residual(coarse, source, 300.f, q, nullptr); },
                   "original b value is NaN");
}

TEST(PyramidImages, CopiesAndViews) {
    auto a = random_image(5, 4, 1);
    // Copy construction from an owning image allocates new planes and copies the samples.
    _image_t<float> b(a);
    EXPECT_NE(b.plane(0), a.plane(0));
    EXPECT_EQ(b.plane(2)[19], a.plane(2)[19]);
    _image_t<float> view(5, 4, a.plane(0), a.plane(1), a.plane(2));
    _image_t<float> c(1, 1);
    c = view;  // shares the viewed planes
    EXPECT_EQ(c.plane(1), a.plane(1));
    c = a;  // deep copy from an owner
    EXPECT_NE(c.plane(1), a.plane(1));
    EXPECT_EQ(c.get_width(), 5);
    expect_pyramid_assertion([] { _image_t<float> bad(0, 3); }, "( width > 0 ) && ( height > 0 )");
    float x = 0;
    // A null pointer for any one plane is refused.
    expect_pyramid_assertion([&] { _image_t<float> bad(1, 1, &x, nullptr, &x); }, "chan_one && chan_two && chan_three");
    _quant_image q;
    expect_pyramid_assertion([&] { q.resize(0, 2); }, "( width > 0 ) && ( height > 0 )");
}

namespace {

// Builds the levels and the quantised pyramid of an image and reconstructs
// the full size from it.
_image_t<float> pyramid_round_trip(const _image_t<float>& src, float precision) {
    const int depth = pyramid_depth(src.get_width(), src.get_height());
    // levels[0] is the source, and each later entry is the next coarser reduction. owned keeps
    // those images alive while levels holds plain pointers to them.
    std::vector<std::unique_ptr<_image_t<float>>> owned;
    std::vector<const _image_t<float>*> levels = {&src};
    for (int k = 0; k < depth; ++k) {
        auto [cw, ch] = coarser_size(levels.back()->get_width(), levels.back()->get_height());
        owned.push_back(std::make_unique<_image_t<float>>(cw, ch));
        reduce(*levels.back(), *owned.back());
        levels.push_back(owned.back().get());
    }
    // One scale per level, and build_pyramid yields one quantised image per level.
    const auto scales = quantiser_scales(precision, depth);
    std::vector<_quant_image> quants;
    build_pyramid(levels, scales, quants, nullptr);
    EXPECT_EQ(quants.size(), static_cast<size_t>(depth) + 1);
    _image_t<float> out(src.get_width(), src.get_height());
    reconstruct(quants, scales, out, nullptr);
    return out;
}

}  // namespace

TEST(PyramidRoundTrip, WithinTheQuantisationStep) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{20, 20}, {31, 97}, {100, 83}, {250, 240}}) {
        auto src = random_image(w, h, static_cast<unsigned>(w * h));
        for (float p : {0.1f, 1.f, 10.f}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " p=" << p);
            const auto out = pyramid_round_trip(src, p);
            for (std::int64_t i = 0; i < src.get_size(); ++i) {
                // The tolerances are half a quantisation step of the finest level plus slack for
                // float rounding. At p = 1 the finest scale is 100 and B's multiplier is
                // 30.000002, so B must lie within 1/60 and e, f within 1/200.
                ASSERT_NEAR(out.plane(0)[i], src.plane(0)[i], p / 60.f * 1.0001f + 2e-6f) << i;
                ASSERT_NEAR(out.plane(1)[i], src.plane(1)[i], p / 200.f * 1.0001f + 1e-7f) << i;
                ASSERT_NEAR(out.plane(2)[i], src.plane(2)[i], p / 200.f * 1.0001f + 1e-7f) << i;
            }
        }
    }
}

TEST(PyramidRoundTrip, IndependentOfTheThreadCount) {
    auto src = random_image(331, 250, 9);
    const auto many = pyramid_round_trip(src, 0.5f);
    // global_control limits TBB to one thread for the rest of the test's scope, and the second run
    // must match the first bit for bit.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto single = pyramid_round_trip(src, 0.5f);
    for (int p = 0; p < 3; ++p)
        ASSERT_EQ(0, std::memcmp(many.plane(p), single.plane(p), sizeof(float) * src.get_size()));
}
