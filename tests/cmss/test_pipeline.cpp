// test-link: lcms2
// The colour pipeline: the simplification rules, a property test of random
// element chains, the fixed-form elements against Little CMS, the chains of
// the built-in colour spaces, and the vector paths against the scalar ones.
#include <gtest/gtest.h>

#include <zel/cmss/elements.h>
#include <zel/cmss/mdlut.h>
#include <zel/cmss/transformation.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/utils/cpu_features.h>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace zel::cmss;
using zel::color::_colorspace;

namespace {

// Detects the CPU's features once, before the first test of the suite runs; the has_sse check and
// the vector-against-scalar tests below rely on this having happened.
class Pipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
};

// Lists the element names in chain order, so that a test can check the shape of a chain after
// optimize().
std::vector<std::string> pipeline_element_names(const _element_list& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->name());
    return out;
}

// Runs one element on a one-pixel buffer. Only the first in.size() floats are written and read
// back, so calls with 4 or 5 values reach the channels after the first three (a pixel holds 16
// floats, as the tests below index it).
std::vector<float> run_pipeline_element(const _transformation_op_itf& e, std::vector<float> in) {
    _pixel_buffer b(1);
    for (std::size_t i = 0; i < in.size(); ++i) b.data[i] = in[i];
    e.apply(b);
    return std::vector<float>(b.data, b.data + in.size());
}

// Wraps a list in a transformation without simplifying it; each test calls optimize() itself when
// it wants the simplified chain.
std::unique_ptr<_transformation> chain(_element_list list) {
    auto t = std::make_unique<_transformation>();
    t->append(std::move(list));
    return t;
}

// The fold expression moves each argument into the list in argument order, which is the order the
// chain applies them.
template <typename... E>
_element_list list_of(E... e) {
    _element_list l;
    (l.push_back(std::move(e)), ...);
    return l;
}

// Returns the same space after setting its state, so a state-set space can be built inside a
// call's argument list.
std::unique_ptr<_colorspace> in_state(std::unique_ptr<_colorspace> cs, int state) {
    cs->set_state(state);
    return cs;
}

}  // namespace

TEST_F(Pipeline, SimplificationRules) {
    // Two Scale3 cancel out and the identity left is dropped.
    auto t1 = chain(list_of(make_scale3_from_vector({2, 4, 8}), make_scale3_from_vector({0.5f, 0.25f, 0.125f})));
    // The factors multiply to exactly 1,1,1 because all of them are powers of two, so the merged
    // Scale3 counts as an identity and is removed.
    t1->optimize();
    EXPECT_TRUE(t1->elements().empty());

    // A diagonal matrix becomes a Scale3.
    auto t2 = chain(list_of(make_matrix3_from_values({2, 3, 4}), make_shift3({1, 0, 0})));
    t2->optimize();
    EXPECT_EQ(pipeline_element_names(t2->elements()), (std::vector<std::string>{"Scale3", "Shift3"}));
    // factor(2) is the third diagonal entry, 4.
    EXPECT_FLOAT_EQ(dynamic_cast<const _elem_scale3_itf&>(*t2->elements()[0]).factor(2), 4);

    // Matrices collapse; a following Scale3 scales the outputs, a preceding one the inputs.
    const std::vector<float> m = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    // The matrix is row-major. M·(1,1,1) = (6,15,25); a Scale3 of (2,1,1) applied afterwards
    // doubles the first output, giving (12,15,25).
    auto after = chain(list_of(make_matrix3_from_list(m), make_scale3_from_vector({2, 1, 1})));
    after->optimize();
    ASSERT_EQ(pipeline_element_names(after->elements()), std::vector<std::string>{"Matrix3"});
    EXPECT_EQ(run_pipeline_element(*after->elements()[0], {1, 1, 1}), (std::vector<float>{12, 15, 25}));
    // With the Scale3 first, the input becomes (2,1,1): rows give 2+2+3=7, 8+5+6=19, 14+8+10=32.
    auto before = chain(list_of(make_scale3_from_vector({2, 1, 1}), make_matrix3_from_list(m)));
    before->optimize();
    ASSERT_EQ(pipeline_element_names(before->elements()), std::vector<std::string>{"Matrix3"});
    EXPECT_EQ(run_pipeline_element(*before->elements()[0], {1, 1, 1}), (std::vector<float>{7, 19, 32}));
    // The two matrices multiply into one Matrix3; the Shift3 stays after it.
    auto two = chain(list_of(make_matrix3_from_list(m), make_matrix3_from_list(m), make_shift3({0, 0, 1})));
    two->optimize();
    EXPECT_EQ(pipeline_element_names(two->elements()), (std::vector<std::string>{"Matrix3", "Shift3"}));

    // Near-identities are kept.
    EXPECT_FALSE(make_scale3_from_vector({1, 1, 1.0000001f})->is_identity());
    EXPECT_FALSE(make_matrix3_from_list({1, 1e-30f, 0, 0, 1, 0, 0, 0, 1})->is_identity());
    EXPECT_TRUE(make_matrix3()->is_identity());
    // The two factories treat a wrong length differently: from_values throws a logic error on four
    // values, while from_list quietly yields the identity.
    EXPECT_THROW(make_matrix3_from_values({1, 2, 3, 4}), zel::_nvserror_logic);
    EXPECT_TRUE(make_matrix3_from_list({1, 2, 3, 4})->is_identity());
}

TEST_F(Pipeline, TransformationsBetweenStates) {
    auto linear = in_state(zel::color::make_colorspace_sRGB(false), _colorspace::STATE_LINEAR);
    auto def = in_state(zel::color::make_colorspace_sRGB(false), _colorspace::STATE_DEF);
    // Same state: empty, whatever the highlight.
    def->set_highlight(3);
    // Source and target in the same state give an empty chain, even with a highlight set.
    EXPECT_TRUE(_transformation(1, *def, *def, true).elements().empty());
    // Highlight 1 into DEF: the 0.5 is folded into the matrix.
    def->set_highlight(1);
    const _transformation up(1, *linear, *def, true);
    ASSERT_EQ(pipeline_element_names(up.elements()), std::vector<std::string>{"Matrix3"});
    def->set_highlight(0);
    const _transformation plain(1, *linear, *def, true);
    const auto a = run_pipeline_element(*up.elements()[0], {0.3f, 0.5f, 0.7f});
    const auto b = run_pipeline_element(*plain.elements()[0], {0.3f, 0.5f, 0.7f});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], 0.5f * b[i], 1e-6);

    // Qor as the source is refused; as the target only its state counts.
    auto qor = in_state(zel::color::make_colorspace_Qor(), _colorspace::STATE_LINEAR);
    // Building the transform must throw; reaching ADD_FAILURE means it did not. The exact message
    // is part of what is tested.
    try {
        _transformation(1, *qor, *def, true);
        ADD_FAILURE();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Attemp to create CMS transform from unknown colorspace");
    }
    // With Qor as the target, state 2 is accepted without a throw.
    EXPECT_NO_THROW(_transformation(1, *linear, *in_state(zel::color::make_colorspace_Qor(), 2), true));
}

TEST_F(Pipeline, BuiltInChains) {
    auto srgb = zel::color::make_colorspace_sRGB(true);
    srgb->set_state(_colorspace::STATE_DEVICE);
    EXPECT_EQ(pipeline_element_names(chain_srgb(dynamic_cast<const zel::color::_colorspace_sRGB&>(*srgb), 2, true)),
              (std::vector<std::string>{"MDCurves", "Matrix3", "Matrix3"}));
    srgb->set_state(_colorspace::STATE_DEF);
    EXPECT_EQ(pipeline_element_names(chain_srgb(dynamic_cast<const zel::color::_colorspace_sRGB&>(*srgb), 0, true)),
              (std::vector<std::string>{"Matrix3", "Matrix3", "Render_RGB", "MDCurves"}));
    EXPECT_TRUE(chain_srgb(dynamic_cast<const zel::color::_colorspace_sRGB&>(*srgb), 2, true).empty());

    // XYZ: the device and linear states are the same numbers.
    auto xyz = zel::color::make_colorspace_XYZ();
    xyz->set_state(_colorspace::STATE_DEVICE);
    EXPECT_TRUE(chain_xyz(dynamic_cast<const zel::color::_colorspace_XYZ&>(*xyz), 1, true).empty());
    // XYZ needs exactly one element to go from device to state 2.
    EXPECT_EQ(chain_xyz(dynamic_cast<const zel::color::_colorspace_XYZ&>(*xyz), 2, true).size(), 1u);

    // Linear RGB with the sRGB primaries agrees with linear sRGB.
    const float xy[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127269f, 0.3290232f};
    auto rgb = in_state(zel::color::make_colorspace_RGB_xy(xy), 1);
    auto lin = in_state(zel::color::make_colorspace_sRGB(false), 1);
    auto rgb_def = in_state(zel::color::make_colorspace_RGB_xy(xy), 2);
    _pixel_buffer p1(1), p2(1);
    // Inputs 0.2, 0.5 and 0.8, converted to state 2 through both spaces; the results must agree
    // within 2e-4.
    for (int i = 0; i < 3; ++i) p1.data[i] = p2.data[i] = 0.2f + 0.3f * i;
    _transformation(1, *rgb, *rgb_def, true).apply(p1);
    _transformation(1, *lin, *rgb_def, true).apply(p2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p1.data[i], p2.data[i], 2e-4);
}

// The XYZ space's values enter DEF without adaptation: the XYZ of D65
// (the white of sRGB) comes out neutral and equal to the space's white, the
// XYZ of D50 does not.
TEST_F(Pipeline, XyzSpaceIsD65Based) {
    auto xyz = in_state(zel::color::make_colorspace_XYZ(), _colorspace::STATE_LINEAR);
    auto def = in_state(zel::color::make_colorspace_XYZ(), _colorspace::STATE_DEF);
    const _transformation to_def(1, *xyz, *def, true);
    const zel::color::_color white = xyz->get_white();
    _pixel_buffer d65(1), d50(1);
    const float d65_xyz[3] = {0.9504706f, 1.0f, 1.0888287f}, d50_xyz[3] = {0.9642f, 1.0f, 0.8249f};
    for (int i = 0; i < 3; ++i) {
        d65.data[i] = d65_xyz[i];
        d50.data[i] = d50_xyz[i];
    }
    to_def.apply(d65);
    to_def.apply(d50);
    EXPECT_NEAR(d65.data[1], 0.0f, 1e-5f);
    EXPECT_NEAR(d65.data[2], 0.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d65.data[i], white.components[i], 1e-5f) << i;
    EXPECT_GT(std::hypot(d50.data[1], d50.data[2]), 0.05f);
    // Linear sRGB white lands on the same DEF value.
    auto srgb = in_state(zel::color::make_colorspace_sRGB(false), _colorspace::STATE_LINEAR);
    _pixel_buffer one(1);
    for (int i = 0; i < 3; ++i) one.data[i] = 1.0f;
    _transformation(1, *srgb, *def, true).apply(one);
    // Linear sRGB (1,1,1) must give the D65 XYZ's DEF value, within 1e-4.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(one.data[i], d65.data[i], 1e-4f) << i;
}

TEST_F(Pipeline, SrgbRoundTripReturnsEveryCode) {
    auto device = in_state(zel::color::make_colorspace_sRGB(true), 0);
    auto def = in_state(zel::color::make_colorspace_sRGB(true), 2);
    const _transformation in(1, *device, *def, true), out(1, *def, *device, true);
    // Runs the same round trip twice, once through the vector path and once forced to scalar.
    for (bool scalar : {false, true}) {
        zel::utils::force_scalar(scalar);
        _pixel_buffer b(256 * 3);
        // 768 pixels. Pixel 3k+r carries code k in channel r, code (37k+11) mod 256 in the next
        // channel and 255−k in the last; 37 is odd, so that middle sequence also meets every code.
        // Example: k=0, r=0 gives (0, 11/255, 1).
        for (int k = 0; k < 256; ++k)
            for (int r = 0; r < 3; ++r) {
                float* p = b.pixel(3 * k + r);
                p[r] = k / 255.0f;
                p[(r + 1) % 3] = ((k * 37 + 11) % 256) / 255.0f;
                p[(r + 2) % 3] = (255 - k) / 255.0f;
            }
        // Copies all 16 floats of each pixel; the check reads them at stride 16.
        std::vector<float> before(b.data, b.data + b.count * 16);
        in.apply(b);
        out.apply(b);
        for (int i = 0; i < b.count; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(std::lround(b.pixel(i)[c] * 255), std::lround(before[16 * i + c] * 255))
                    << "pixel " << i << " channel " << c << (scalar ? " scalar" : " vector");
    }
    // Sets force_scalar back to false so that the later tests use the vector path again.
    zel::utils::force_scalar(false);
}

TEST_F(Pipeline, ElementsAgainstLcms) {
    // lcms takes absolute XYZ and a white; our elements take XYZ divided by that white.
    const cmsCIEXYZ d50 = {0.9642, 1.0, 0.8249};
    // RelXYZ2Lab and Lab2RelXYZ against cmsXYZ2Lab / cmsLab2XYZ.
    const auto to_lab = make_relxyz2lab();
    const auto to_xyz = make_lab2relxyz();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.001f, 1.0f);
    for (int n = 0; n < 200; ++n) {
        const cmsCIEXYZ x = {u(rng) * d50.X, u(rng) * d50.Y, u(rng) * d50.Z};
        cmsCIELab lab;
        cmsXYZ2Lab(&d50, &lab, &x);
        const auto ours = run_pipeline_element(*to_lab, {float(x.X / d50.X), float(x.Y / d50.Y), float(x.Z / d50.Z)});
        // Our Lab is encoded: L/100.390625 and (a+128)/255.99609375. Reversing that is what makes
        // L=100 land on 100/100.390625, and a=b=0 on 0.50000763.
        EXPECT_NEAR(ours[0] * 100.390625, lab.L, 2e-3);
        EXPECT_NEAR(ours[1] * 255.99609375 - 128, lab.a, 2e-3);
        EXPECT_NEAR(ours[2] * 255.99609375 - 128, lab.b, 2e-3);
        cmsCIEXYZ back;
        cmsLab2XYZ(&d50, &back, &lab);
        // Our inverse runs on our own Lab; lcms's inverse runs on its own. Both results are then
        // compared in absolute XYZ.
        const auto rel = run_pipeline_element(*to_xyz, ours);
        EXPECT_NEAR(rel[0] * d50.X, back.X, 1e-5);
        EXPECT_NEAR(rel[1] * d50.Y, back.Y, 1e-5);
        EXPECT_NEAR(rel[2] * d50.Z, back.Z, 1e-5);
    }

    // Bradford D65 -> D50.
    const cmsCIEXYZ d65 = {0.9505, 1.0, 1.089};
    // lcms adapts colours linearly: the unit vectors give the matrix columns.
    double theirs[9];
    for (int j = 0; j < 3; ++j) {
        const cmsCIEXYZ unit = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
        cmsCIEXYZ col;
        // Adapting unit vector j gives column j, which is stored row-major at row*3+j to match
        // coefficients().
        ASSERT_TRUE(cmsAdaptToIlluminant(&col, &d65, &d50, &unit));
        theirs[j] = col.X, theirs[3 + j] = col.Y, theirs[6 + j] = col.Z;
    }
    const auto ours = dynamic_cast<const _elem_matrix3_itf&>(*make_bradford({0.9505f, 1, 1.089f}, {0.9642f, 1, 0.8249f}))
                          .coefficients();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-5) << i;
    const auto same = dynamic_cast<const _elem_matrix3_itf&>(*make_bradford({0.9505f, 1, 1.089f}, {0.9505f, 1, 1.089f}))
                          .coefficients();
    // With equal whites the matrix must be the identity: i%4==0 selects indices 0, 4 and 8, the
    // diagonal.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(same[i], i % 4 == 0 ? 1 : 0, 1e-6);

    // The sRGB tone curve and its inverse against lcms's parametric curve.
    const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* srgb = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* inverse = cmsReverseToneCurve(srgb);
    curve_data c;
    c.g = 2.4f, c.a = 1 / 1.055f, c.b = 0.055f / 1.055f, c.c = 1 / 12.92f, c.d = 0.04045f;
    const auto forward = make_mdcurves({c, c, c});
    auto backward = make_mdcurves({c, c, c});
    // invert() changes the element in place through the invertible interface. The inverse is then
    // held to a looser 2e-4, against 2e-6 forward.
    dynamic_cast<_transformation_invertible_op_itf&>(*backward).invert();
    for (int i = 0; i <= 1000; ++i) {
        const float x = i / 1000.0f;
        EXPECT_NEAR(run_pipeline_element(*forward, {x, x, x})[1], cmsEvalToneCurveFloat(srgb, x), 2e-6) << x;
        EXPECT_NEAR(run_pipeline_element(*backward, {x, x, x})[2], cmsEvalToneCurveFloat(inverse, x), 2e-4) << x;
    }
    // Both curves were allocated by lcms and must be freed with cmsFreeToneCurve.
    cmsFreeToneCurve(inverse);
    cmsFreeToneCurve(srgb);
}

TEST_F(Pipeline, FixedElements) {
    // 128/255.99609375, the encoded value of a=b=0.
    const float enc = 0.50000763f;
    // The white's relative XYZ (1,1,1) gives L=100 and a neutral a,b in the encoding.
    auto lab = run_pipeline_element(*make_relxyz2lab(), {1, 1, 1});
    EXPECT_NEAR(lab[0], 100 / 100.390625f, 1e-6);
    EXPECT_NEAR(lab[1], enc, 1e-6);
    EXPECT_NEAR(lab[2], enc, 1e-6);
    for (float v : run_pipeline_element(*make_lab2relxyz(), lab)) EXPECT_NEAR(v, 1, 1e-5);
    // L=0 gives black whatever a and b hold.
    EXPECT_EQ(run_pipeline_element(*make_lab2relxyz(), {0, 0.3f, 0.9f}), (std::vector<float>{0, 0, 0}));

    EXPECT_EQ(run_pipeline_element(*make_render_rgb(), {1, 0.5f, 0.2f}), (std::vector<float>{1, 0.5f, 0.2f}));
    // Out-of-range input is not clipped channel by channel: 2 and 0 come out as 0.75 and 0.5, not
    // as 1 and 0.
    EXPECT_EQ(run_pipeline_element(*make_render_rgb(), {4, 2, 0}), (std::vector<float>{1, 0.75f, 0.5f}));
    // L* is limited to 100, not below.
    EXPECT_EQ(run_pipeline_element(*make_clamplab(), {0.9f, 0.3f, 0.7f}), (std::vector<float>{0.9f, 0.3f, 0.7f}));
    EXPECT_EQ(run_pipeline_element(*make_clamplab(), {1.2f, 0.3f, 0.7f}), (std::vector<float>{100 / 100.390625f, 0.3f, 0.7f}));
    // An L this small, or a NaN L on the next line, zeroes all three channels, a and b included.
    EXPECT_EQ(run_pipeline_element(*make_clamplab(), {0.000001f, 0.3f, 0.7f}), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(run_pipeline_element(*make_clamplab(), {NAN, 0.3f, 0.7f}), (std::vector<float>{0, 0, 0}));

    // Channel 0 becomes L; channels 1 and 2 are ignored and set to the neutral encoding.
    const auto gray = run_pipeline_element(*make_gray2lab(), {0.4f, 9, 9});
    EXPECT_EQ(gray, (std::vector<float>{0.4f, enc, enc}));
    const auto neutral = run_pipeline_element(*make_lab2relxyz(), gray);
    EXPECT_NEAR(neutral[0], neutral[1], 1e-4);
    EXPECT_NEAR(neutral[2], neutral[1], 1e-4);
    // Gray scales the given white: 0.5·(0.5,1,2) = (0.25,0.5,1).
    EXPECT_EQ(run_pipeline_element(*make_gray2xyz({0.5f, 1, 2}), {0.5f, 0, 0}), (std::vector<float>{0.25f, 0.5f, 1}));
    // Channel 0 gets Y divided by the white's Y: 0.5/2 = 0.25.
    EXPECT_EQ(run_pipeline_element(*make_xyz2gray({0.9642f, 2, 0.8249f}), {0, 0.5f, 0}), (std::vector<float>{0.25f, 0.5f, 0}));
    // The first four channels become 1−x: 0→1, 0.25→0.75, 1→0, 0.5→0.5. The fifth channel passes
    // through.
    EXPECT_EQ(run_pipeline_element(*make_subtractive(4), {0, 0.25f, 1, 0.5f, 0.5f}), (std::vector<float>{1, 0.75f, 0, 0.5f, 0.5f}));
    EXPECT_TRUE(make_clampxyz({1, 1, 1})->is_identity());
    EXPECT_TRUE(make_lab2gray()->is_identity());
    // The shift touches only the first three channels; the fourth keeps 5.
    EXPECT_EQ(run_pipeline_element(*make_shift3({1, 2, 3}), {1, 1, 1, 5}), (std::vector<float>{2, 3, 4, 5}));
}

// Random chains of elements give the same pixels simplified and as built.
TEST_F(Pipeline, SimplificationKeepsResults) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u(0, 1);
    // Every kind has moderate values: scales and gammas between 0.5 and 1.5, diagonally dominant
    // matrices, small shifts, and 3×3×3 LUTs whose 27 nodes of 3 outputs lie in 0.1–0.9.
    auto random_element = [&]() -> _element_ptr {
        switch (rng() % 6) {
        case 0: return make_scale3_from_vector({0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng)});
        case 1: {
            std::vector<float> m(9);
            for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0 ? 0.8f : 0.0f) + 0.2f * u(rng);
            return make_matrix3_from_list(m);
        }
        case 2: return make_matrix3_from_values({0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng)});
        case 3: return make_shift3({0.1f * u(rng), 0.1f * u(rng), 0.1f * u(rng)});
        case 4: {
            curve_data c;
            c.g = 0.5f + u(rng);
            return make_mdcurves({c, c, c});
        }
        default: {
            clut_data t;
            t.inputs = 3;
            t.outputs = 3;
            t.grid[0] = t.grid[1] = t.grid[2] = 3;
            for (int i = 0; i < 27; ++i)
                for (int j = 0; j < 3; ++j) t.values.push_back(0.1f + 0.8f * u(rng));
            return make_mdlut(t);
        }
        }
    };
    for (int trial = 0; trial < 60; ++trial) {
        _transformation raw, simple;
        const int n = 1 + int(rng() % 7);
        // Draws a seed and reseeds before each build. Both chains are then built from the same
        // random sequence and so are identical, and the pixel values are drawn afterwards from the
        // same state.
        const unsigned seed = rng();
        rng.seed(seed);
        for (int i = 0; i < n; ++i) {
            _element_list l;
            l.push_back(random_element());
            raw.append(std::move(l));
        }
        rng.seed(seed);
        for (int i = 0; i < n; ++i) {
            _element_list l;
            l.push_back(random_element());
            simple.append(std::move(l));
        }
        simple.optimize();
        // Simplification may remove or merge elements but never adds any.
        EXPECT_LE(simple.elements().size(), raw.elements().size());
        _pixel_buffer a(64), b(64);
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c) a.pixel(i)[c] = b.pixel(i)[c] = u(rng);
        raw.apply(a);
        simple.apply(b);
        // The tolerance is relative for values above 1 and absolute below: 1e-5·max(1,|a|).
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(b.pixel(i)[c], a.pixel(i)[c], 1e-5 * std::max(1.0f, std::fabs(a.pixel(i)[c])))
                    << "trial " << trial << " pixel " << i;
    }
}

// The vector paths give exactly the scalar paths' values, NaN included.
TEST_F(Pipeline, VectorPathsMatchScalar) {
    if (!zel::utils::has_sse()) GTEST_SKIP() << "no SSE";
    std::mt19937 rng(99);
    // Inputs in −0.2 to 1.2 also exercise the paths for values outside [0,1].
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    curve_data gamma;
    gamma.g = 2.2f;
    curve_data table;
    table.kind = curve_data::SAMPLED;
    table.samples = {0, 0.1f, 0.5f, 0.6f, 1};
    clut_data t;
    t.inputs = 4;
    t.outputs = 5;
    // Grid sizes 3, 4, 5 and 6 make 360 nodes with 5 outputs each: 1800 values, the loop bound.
    for (int k = 0; k < 4; ++k) t.grid[k] = 3 + k;
    for (int i = 0; i < 3 * 4 * 5 * 6 * 5; ++i) t.values.push_back(u(rng));
    auto curves5 = make_mdcurves({gamma, table, curve_data(), gamma, table});
    // Merges a Scale3 into the five-channel curves, so the merged form is compared as well.
    dynamic_cast<_transformation_before_scale3_op_itf&>(*curves5).merge_next_scale3(1, 1, 3);
    std::vector<_element_ptr> elements;
    elements.push_back(make_matrix3_from_list({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    elements.push_back(make_mdcurves({gamma, table, gamma}));
    elements.push_back(std::move(curves5));
    elements.push_back(make_mdlut(t));
    for (const auto& e : elements) {
        _pixel_buffer v(500), s(500);
        // Every 97th float across all 16 channels is NaN, which exercises NaN handling in every
        // lane.
        for (int i = 0; i < 500 * 16; ++i) v.data[i] = s.data[i] = (i % 97 == 0) ? NAN : u(rng);
        e->apply(v);
        {
            // The guard forces the scalar path only inside this block.
            zel::utils::_force_scalar_guard scalar;
            e->apply(s);
        }
        for (int i = 0; i < 500 * 16; ++i) {
            // A NaN must stay NaN, but its payload may differ, so NaNs are checked with isnan
            // rather than compared.
            if (std::isnan(s.data[i])) {
                ASSERT_TRUE(std::isnan(v.data[i])) << e->name() << " at " << i;
                continue;
            }
            ASSERT_EQ(v.data[i], s.data[i]) << e->name() << " at " << i;
        }
    }
}

namespace {

// A transformation over a buffer longer than its stretch (and not a multiple
// of it) gives what its elements give one after the other over the whole
// buffer.
TEST_F(Pipeline, StretchesGiveWholeBufferResults) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.2f, 1.3f);
    curve_data gamma;
    gamma.g = 2.2f;
    // Builds a fresh list on each call, because append takes the list by move and the separate run
    // needs its own copy.
    auto make_list = [&] {
        _element_list list;
        list.push_back(make_matrix3_from_list({1, .2f, .1f, .3f, 1, .2f, .1f, .2f, 1}));
        list.push_back(make_render_rgb());
        list.push_back(make_mdcurves({gamma, gamma, gamma}));
        return list;
    };
    _transformation whole;
    whole.append(make_list());
    const _element_list separate = make_list();
    // Three full stretches plus 17 pixels, so the last stretch is a partial one.
    const int n = 3 * _transformation::CHUNK + 17;
    _pixel_buffer a(n), b(n);
    for (int i = 0; i < n * 16; ++i) a.data[i] = b.data[i] = (i % 89 == 0) ? NAN : u(rng);
    whole.apply(a);
    for (const auto& e : separate) e->apply(b);
    // memcmp compares bit for bit, so even the NaN outputs must match exactly.
    ASSERT_EQ(std::memcmp(a.data, b.data, sizeof(float) * 16 * std::size_t(n)), 0);
}

}  // namespace
