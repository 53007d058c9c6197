// test-link: lcms2
// Multi-dimensional tables and curve sets.
#include <gtest/gtest.h>

#include <zel/cmss/mdlut.h>
#include <zel/errors.h>
#include <zel/utils/cpu_features.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace zel::cmss;

namespace {

// A fixture whose SetUpTestSuite calls detect_cpu_features once, before the first test of the
// suite runs.
class LutCurves : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
};

// Copies the inputs into the first channels of a one-pixel buffer and applies the element in
// place. It returns as many values as were given, so a four-input call also returns the fourth
// channel as the element left it.
std::vector<float> run_lut_element(const _transformation_op_itf& e, std::vector<float> in) {
    _pixel_buffer b(1);
    for (std::size_t i = 0; i < in.size(); ++i) b.data[i] = in[i];
    e.apply(b);
    return std::vector<float>(b.data, b.data + in.size());
}

// A table whose nodes hold an affine map of their coordinates.
clut_data affine_table(int inputs, int outputs, const int* grid, const std::vector<float>& a, const std::vector<float>& c) {
    clut_data t;
    t.inputs = inputs;
    t.outputs = outputs;
    int nodes = 1;
    for (int k = 0; k < inputs; ++k) {
        t.grid[k] = grid[k];
        nodes *= grid[k];
    }
    for (int n = 0; n < nodes; ++n) {
        std::vector<float> x(inputs);
        int rest = n;
        for (int k = inputs - 1; k >= 0; --k) {
            x[k] = float(rest % grid[k]) / float(grid[k] - 1);
            rest /= grid[k];
        }
        for (int j = 0; j < outputs; ++j) {
            float v = c[j];
            for (int k = 0; k < inputs; ++k) v += a[j * inputs + k] * x[k];
            t.values.push_back(v);
        }
    }
    return t;
}

}  // namespace

// Random affine maps are evaluated at random points and must match within 1e-5. With three inputs
// only the first three grid sizes {5, 9, 3} are used. The fixed seed makes the points the same on
// every run.
TEST_F(LutCurves, TableIsExactOnAffineMaps) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1), in(0, 1);
    for (int inputs : {3, 4}) {
        const int grid[4] = {5, 9, 3, 4};
        std::vector<float> a(3 * inputs), c(3);
        for (float& v : a) v = u(rng);
        for (float& v : c) v = u(rng);
        const auto lut = make_mdlut(affine_table(inputs, 3, grid, a, c));
        for (int n = 0; n < 500; ++n) {
            std::vector<float> x(inputs);
            for (float& v : x) v = in(rng);
            const auto y = run_lut_element(*lut, x);
            for (int j = 0; j < 3; ++j) {
                float want = c[j];
                for (int k = 0; k < inputs; ++k) want += a[j * inputs + k] * x[k];
                ASSERT_NEAR(y[j], want, 1e-5) << inputs << " inputs";
            }
            if (inputs == 4) ASSERT_EQ(y[3], x[3]);  // the fourth value keeps its input
        }
    }
}

// On an identity table of two nodes per axis, inputs above 1 give 1, and inputs below 0 or NaN
// give 0. A table one value short, seventeen outputs, or an axis with a single node must each
// throw.
TEST_F(LutCurves, TableEdges) {
    const int grid[3] = {2, 2, 2};
    const auto lut = make_mdlut(affine_table(3, 3, grid, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}));
    EXPECT_EQ(run_lut_element(*lut, {0.25f, 0.5f, 0.75f}), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(run_lut_element(*lut, {1.2f, -0.5f, NAN}), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(lut->name(), "MDLUT");

    clut_data bad = affine_table(3, 3, grid, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    bad.values.pop_back();
    EXPECT_THROW(make_mdlut(bad), zel::_nvserror_runtime);
    clut_data wide;
    wide.inputs = 1;
    wide.outputs = 17;
    wide.grid[0] = 2;
    wide.values.assign(34, 0.5f);
    EXPECT_THROW(make_mdlut(wide), zel::_nvserror_runtime);
    clut_data flat = affine_table(3, 3, grid, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    flat.grid[1] = 1;
    EXPECT_THROW(make_mdlut(flat), zel::_nvserror_runtime);
}

// At the grid nodes our table gives lcms's values.
TEST_F(LutCurves, TableEqualsLcmsAtNodes) {
    // The values are 16-bit codes divided by 65535. The same flat table feeds both lcms and our
    // table, so matching at the nodes i/4, j/6 and k/2 also checks that both read the nodes in the
    // same order.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> code(0, 65535);
    const cmsUInt32Number grid[3] = {5, 7, 3};
    const int n = 5 * 7 * 3;
    std::vector<cmsFloat32Number> table(n * 3);
    for (auto& v : table) v = code(rng) / 65535.0f;
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocCLutFloatGranular(nullptr, grid, 3, 3, table.data()));
    clut_data t;
    t.inputs = t.outputs = 3;
    t.grid[0] = 5, t.grid[1] = 7, t.grid[2] = 3;
    for (auto v : table) t.values.push_back(v);
    const auto lut = make_mdlut(t);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < 3; ++k) {
                const float in[3] = {i / 4.0f, j / 6.0f, k / 2.0f};
                float out[3];
                cmsPipelineEvalFloat(in, out, pipe);
                const auto ours = run_lut_element(*lut, {in[0], in[1], in[2]});
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours[c], out[c], 1e-6);
            }
    cmsPipelineFree(pipe);
}

// 0.5 raised to 2.2 is about 0.2176, and the inverted element maps it back to 0.5. One curve is
// reported with a padded count of 4.
TEST_F(LutCurves, Curves) {
    curve_data gamma;
    gamma.g = 2.2f;
    auto e = make_mdcurves({gamma});
    EXPECT_NEAR(run_lut_element(*e, {0.5f})[0], 0.2176f, 1e-4);
    dynamic_cast<_transformation_invertible_op_itf&>(*e).invert();
    EXPECT_NEAR(run_lut_element(*e, {0.2176f})[0], 0.5f, 1e-4);
    const auto& curves = dynamic_cast<const elem_mdcurves::_elem_mdcurve&>(*e);
    EXPECT_EQ(curves.count(), 1u);
    EXPECT_EQ(curves.padded_count(), 4u);

    curve_data tab;
    tab.kind = curve_data::SAMPLED;
    tab.samples = {0, 0.25f, 1};
    auto t = make_mdcurves({tab, tab, tab});
    // 0.75 lies halfway between the samples 0.25 (at 0.5) and 1 (at 1), so the result is 0.625,
    // and the inverse takes 0.625 back to 0.75.
    EXPECT_NEAR(run_lut_element(*t, {0.75f, 0, 0})[0], 0.625f, 1e-5);
    dynamic_cast<_transformation_invertible_op_itf&>(*t).invert();
    EXPECT_NEAR(run_lut_element(*t, {0.625f, 0, 0})[0], 0.75f, 1e-5);

    curve_data two;
    two.kind = curve_data::SAMPLED;
    two.samples = {0, 1};
    // Two samples, 0 and 1, make an identity curve, while a single sample is refused with "Invalid
    // 1d table".
    EXPECT_TRUE(make_mdcurves({two, two, two})->is_identity());
    EXPECT_FALSE(make_mdcurves({gamma})->is_identity());
    curve_data one;
    one.kind = curve_data::SAMPLED;
    one.samples = {0.5f};
    try {
        make_mdcurves({one});
        ADD_FAILURE();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Invalid 1d table");
    }
    // A flat lower segment still inverts to finite values.
    curve_data para0;
    para0.g = 2.0f;
    para0.c = 0;
    auto p = make_mdcurves({para0});
    dynamic_cast<_transformation_invertible_op_itf&>(*p).invert();
    EXPECT_FLOAT_EQ(run_lut_element(*p, {0})[0], 0);
    // With g = 2 the inverse of 0.25 is 0.25^(1/2) = 0.5, and 0 stays exactly 0.
    EXPECT_NEAR(run_lut_element(*p, {0.25f})[0], 0.5f, 1e-5);
}

// Every channel's table holds its own curve's values (then, inverted, its
// inverse's) bit for bit, also where channels share a curve, differ in one
// parameter only or mix kinds.
TEST_F(LutCurves, TablesOfSharedAndDistinctCurves) {
    curve_data srgb;
    srgb.g = 2.4f, srgb.a = 1 / 1.055f, srgb.b = 0.055f / 1.055f, srgb.c = 1 / 12.92f, srgb.d = 0.04045f;
    curve_data other = srgb;
    other.g = 2.2f;
    curve_data tab;
    tab.kind = curve_data::SAMPLED;
    tab.samples = {0, 0.1f, 0.5f, 1};
    const std::vector<curve_data> list = {srgb, srgb, other, tab, tab, curve_data::identity(), srgb};
    std::vector<elem_mdcurves::_1d_functional> functional = {elem_mdcurves::_1d_functional(srgb),
                                                             elem_mdcurves::_1d_functional(other)};
    const elem_mdcurves::_1d_tabular tabular(tab.samples);
    // Each of the seven channels points at the object that computes its expected values, so
    // channels that share a curve share one reference. The identity channel has none, because its
    // table must be null. memcmp compares bits, so even a sign of zero must agree.
    const elem_mdcurves::_1d_basic* reference[] = {&functional[0], &functional[0], &functional[1], &tabular,
                                                   &tabular,        nullptr,        &functional[0]};
    auto e = make_mdcurves(list);
    const auto& curves = dynamic_cast<const elem_mdcurves::_elem_mdcurve&>(*e);
    for (const bool inverted : {false, true}) {
        if (inverted) dynamic_cast<_transformation_invertible_op_itf&>(*e).invert();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const float* table = curves.channel_table(k);
            if (!reference[k]) {
                EXPECT_EQ(table, nullptr) << k;
                continue;
            }
            ASSERT_NE(table, nullptr) << k;
            for (int i = 0; i < elem_mdcurves::_1d_basic::SIZE; ++i) {
                const float x = float(i) / 65535.0f;
                const float want = inverted ? reference[k]->inverse(x) : reference[k]->value(x);
                ASSERT_EQ(std::memcmp(&table[i], &want, sizeof(float)), 0)
                    << "channel " << k << (inverted ? " inverted" : "") << " entry " << i;
            }
        }
    }
}

// A scale folded into a curve set applies on both paths, also to channels
// whose curve is the identity.
TEST_F(LutCurves, FoldedScaleOnBothPaths) {
    curve_data gamma;
    gamma.g = 2.0f;
    auto e = make_mdcurves({gamma, curve_data(), curve_data()});
    // The scales 2, 3 and 1 are folded in. Channel 0 gives 0.5 squared times 2 = 0.5, and the
    // identity channel 1 gives 0.5 times 3 = 1.5. Both the vector and the scalar paths must agree
    // on this.
    dynamic_cast<_transformation_before_scale3_op_itf&>(*e).merge_next_scale3(2, 3, 1);
    for (bool scalar : {false, true}) {
        zel::utils::force_scalar(scalar);
        const auto y = run_lut_element(*e, {0.5f, 0.5f, 0.5f});
        EXPECT_NEAR(y[0], 0.5f, 1e-6);
        EXPECT_NEAR(y[1], 1.5f, 1e-6);
        EXPECT_FLOAT_EQ(y[2], 0.5f);
    }
    // Switches the scalar path off again so the setting does not carry into later tests.
    zel::utils::force_scalar(false);
}

// Near black the inverse of a gamma (a power below 1) bends faster than a
// straight line between table entries can follow; the curves element gives
// the curve's own value there on both paths, folded scale included, so a
// 16-bit output is right to a fraction of a code (a straight line between
// the first entries was up to a hundred codes off).
TEST_F(LutCurves, InverseGammaNearBlackIsTheCurveItself) {
    curve_data gamma;
    // 563/256 is exactly 2.19921875, so the float holds this gamma without rounding.
    gamma.g = 2.19921875f, gamma.c = 0;  // a "curv" gamma of 563/256
    curve_data srgb;
    srgb.g = 2.4f, srgb.a = 1 / 1.055f, srgb.b = 0.055f / 1.055f, srgb.c = 1 / 12.92f, srgb.d = 0.04045f;
    // Below 0.04045 / 12.92 the sRGB inverse follows its linear segment (y * 12.92); above it, the
    // power with exponent 1/2.4.
    const auto srgb_inverse = [](double y) {
        return y <= 0.04045 / 12.92 ? y * 12.92 : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
    };
    const auto gamma_inverse = [](double y) { return std::pow(y, 256.0 / 563.0); };
    struct sample_case {
        const char* name;
        float x;
    };
    // The inputs are fractions of one 16-bit code, from 0.3 of a code up to about 300 codes, and
    // each is checked to a quarter of a code.
    const sample_case inputs[] = {{"first cell", 0.3f / 65535}, {"first cell end", 0.999f / 65535},
                                  {"second cell", 1.6f / 65535}, {"fifth cell", 4.5f / 65535},
                                  {"last evaluated cell", 15.5f / 65535}, {"first table cell", 16.5f / 65535},
                                  {"further", 300.25f / 65535}};
    auto e = make_mdcurves({gamma, srgb, gamma});
    dynamic_cast<_transformation_invertible_op_itf&>(*e).invert();
    // Scales channel 2 by 0.5, which is why its expectation below is halved.
    dynamic_cast<_transformation_before_scale3_op_itf&>(*e).merge_next_scale3(1, 1, 0.5f);
    for (bool scalar : {false, true}) {
        zel::utils::force_scalar(scalar);
        for (const auto& in : inputs) {
            SCOPED_TRACE(std::string(in.name) + (scalar ? " scalar" : " vector"));
            const auto y = run_lut_element(*e, {in.x, in.x, in.x});
            EXPECT_NEAR(y[0] * 65535.0, gamma_inverse(in.x) * 65535.0, 0.25);
            EXPECT_NEAR(y[1] * 65535.0, srgb_inverse(in.x) * 65535.0, 0.25);
            EXPECT_NEAR(y[2] * 65535.0, 0.5 * gamma_inverse(in.x) * 65535.0, 0.25);
        }
        // Black stays black.
        EXPECT_EQ(run_lut_element(*e, {0, 0, 0}), (std::vector<float>{0, 0, 0}));
    }
    zel::utils::force_scalar(false);
}

// The curve set's vector paths (four lanes, or gathers where the processor
// has them) give the scalar path's values bit for bit: distinct, shared,
// sampled and identity curves in two groups, inverted too, over inputs in
// and out of range, exact codes, NaN and infinities.
TEST_F(LutCurves, VectorPathsEqualTheScalarOne) {
    curve_data srgb;
    srgb.g = 2.4f, srgb.a = 1 / 1.055f, srgb.b = 0.055f / 1.055f, srgb.c = 1 / 12.92f, srgb.d = 0.04045f;
    curve_data other = srgb;
    other.g = 2.2f;
    curve_data tab;
    tab.kind = curve_data::SAMPLED;
    tab.samples = {0, 0.1f, 0.5f, 1};
    // Eight channels mix distinct, shared, sampled and identity curves.
    auto e = make_mdcurves({srgb, other, tab, curve_data::identity(), srgb, tab, other, srgb});
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
    // Special values and every 97th code (676 of them) give 685 inputs. Random values in [-0.25,
    // 1.25] then pad the list to 2000, which is both at least 2000 and a multiple of 8.
    std::vector<float> inputs = {NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1.0f, -1e-30f, 1.0f + 1e-7f, 65534.5f / 65535.0f};
    for (int k = 0; k < 65536; k += 97) inputs.push_back(float(k) / 65535.0f);
    while (inputs.size() % 8 != 0 || inputs.size() < 2000) inputs.push_back(unit(random));
    for (const bool inverted : {false, true}) {
        // The element is inverted only once, between the two passes, so the second pass compares
        // the inverse curves.
        if (inverted) dynamic_cast<_transformation_invertible_op_itf&>(*e).invert();
        const int n = int(inputs.size());
        _pixel_buffer vector(n), scalar(n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 8; ++c) vector.pixel(i)[c] = scalar.pixel(i)[c] = inputs[(i + 3 * c) % n];
        e->apply(vector);
        {
            // The guard forces the scalar path only inside this block, so the first apply runs on
            // whatever path is chosen by default.
            zel::utils::_force_scalar_guard guard;
            e->apply(scalar);
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(std::memcmp(&vector.pixel(i)[c], &scalar.pixel(i)[c], sizeof(float)), 0)
                    << (inverted ? "inverted " : "") << "pixel " << i << " channel " << c << ": "
                    << vector.pixel(i)[c] << " != " << scalar.pixel(i)[c];
    }
}

// 16-bit codes survive a curve and its inverse.
TEST_F(LutCurves, SixteenBitRoundTrip) {
    curve_data c;
    c.g = 2.4f, c.a = 1 / 1.055f, c.b = 0.055f / 1.055f, c.c = 1 / 12.92f, c.d = 0.04045f;
    // Every code from 0 to 65535 goes through the sRGB-type curve and then its inverse, and must
    // round back to itself. Only channel 0 is checked.
    const auto forward = make_mdcurves({c, c, c});
    auto backward = make_mdcurves({c, c, c});
    dynamic_cast<_transformation_invertible_op_itf&>(*backward).invert();
    _pixel_buffer b(65536);
    for (int i = 0; i < 65536; ++i) b.pixel(i)[0] = b.pixel(i)[1] = b.pixel(i)[2] = i / 65535.0f;
    forward->apply(b);
    backward->apply(b);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(std::lround(b.pixel(i)[0] * 65535), i);
}
