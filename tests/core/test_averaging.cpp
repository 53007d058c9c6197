// The channel averages: Gaussian, edge-aware and fast edge-aware, plain and
// masked, against reference outputs made by numpy/scipy
// (tests/data/averaging/make_averaging_fixtures.py), plus kernels, limits,
// hostile samples and parameters, threads, progress and cancellation.
#include <gtest/gtest.h>

#include <zel/channel.h>
#include <zel/errors.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include "core/averaging/averaging.h"

#include <oneapi/tbb/global_control.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using zel::_channel;
using channel = _channel<float>;
namespace avg = zel::image::averaging;

// Quiet NaN and infinity, used throughout as hostile samples, radii and parameters.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Detects CPU features once before any test runs, so has_sse, has_avx2_fma and the path choice
// reflect this machine.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { zel::utils::detect_cpu_features(); }
};
// Registered during static initialisation. Google Test takes ownership of the environment object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

std::string data_path(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/averaging/" + name;
}

// Reads width × height 32-bit floats stored little-endian. If the file is missing or short, the
// failure is reported, but the channel is still returned.
channel load_plane(const std::string& name, int width, int height) {
    std::ifstream in(data_path(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    channel c(width, height);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(c.size()) * 4);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(bytes.size())) << name;
    for (std::int64_t i = 0; i < c.size(); ++i) {
        // The float is assembled from explicit bytes, so the file reads the same on any host byte
        // order. For example, bytes 00 00 80 3F give u = 0x3F800000, which memcpy turns into 1.0f.
        const std::uint32_t u = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                                std::uint32_t(bytes[4 * i + 2]) << 16 |
                                std::uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(c.data() + i, &u, 4);
    }
    return c;
}

// A photo-like test plane (smooth shading, an edge, a ripple of detail).
channel make_plane(int width, int height) {
    // Each sample is a base of 1 plus shading within ±0.4. A step of 0.9 is added where x + y >
    // width / 2, plus a ripple within ±0.04, so the plane has an edge and fine detail.
    channel c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c[y][x] = 1.f + 0.4f * std::sin(x * 0.13f) * std::cos(y * 0.09f) +
                      (x + y > width / 2 ? 0.9f : 0.f) + 0.04f * std::sin(x * 1.7f + y * 2.3f);
    return c;
}

// The seven values cover negative, zero, partial, full and above-one weights. Because (7x + 3y) %
// 7 = 3y % 7, each row holds a single mask value.
channel make_mask(int width, int height) {
    const float values[] = {-0.5f, 0.f, 0.25f, 0.5f, 1.f, 1.5f, 1.f};
    channel m(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m[y][x] = values[(x * 7 + y * 3) % 7];
    return m;
}

// Compares raw bits. A NaN matches a NaN with the same bits, while −0 and +0 count as different.
bool same_bits(const channel& a, const channel& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * 4) == 0;
}

// Assumes both channels have the same size. A NaN difference leaves worst unchanged, because
// std::max compares with <.
float max_abs_diff(const channel& a, const channel& b) {
    float worst = 0.f;
    for (std::int64_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a.data()[i] - b.data()[i]));
    return worst;
}

// One filter configuration. Any kind other than "gauss" or "advanced" runs the fast edge-aware
// average. threshold is read only by the edge-aware kinds; tolerance and downsampling only by the
// fast one.
struct Filter {
    std::string kind;  // gauss, advanced, fast
    float radius = 0.f;
    float threshold = 0.f;
    float tolerance = 0.f;
    float downsampling = 0.f;

    void run(channel& out, const channel& src, const channel* mask,
             zel::_task_controller& ctrl) const {
        // A null mask selects the overload without a mask, rather than passing nullptr on to the
        // masked one.
        if (kind == "gauss")
            mask ? out.gauss_average(src, ctrl, radius, mask) : out.gauss_average(src, ctrl, radius);
        else if (kind == "advanced")
            mask ? out.advanced_average(src, ctrl, radius, threshold, mask)
                 : out.advanced_average(src, ctrl, radius, threshold);
        else
            mask ? out.fast_advanced_average(src, ctrl, radius, threshold, tolerance, downsampling,
                                             mask)
                 : out.fast_advanced_average(src, ctrl, radius, threshold, tolerance, downsampling);
    }
    // Starts from an empty 0 × 0 destination, so the filter itself has to size its output. A dummy
    // controller is used, so progress reports go nowhere.
    channel operator()(const channel& src, const channel* mask = nullptr) const {
        zel::_task_controller_dummy ctrl;
        channel out(0, 0);
        run(out, src, mask, ctrl);
        return out;
    }
};

// Runs `f` once on the vector paths and once on the scalar paths.
void on_both_paths(const std::function<void(bool sse)>& f) {
    // The first run takes the vector path only if SSE is present; otherwise both runs are scalar.
    // The guard forces scalar paths until the function returns.
    f(zel::utils::has_sse());
    zel::utils::_force_scalar_guard scalar;
    f(false);
}

// ------------------------------------------------------ reference outputs ---

struct FixtureCase {
    std::string name;
    Filter filter;
    int width = 0;
    int height = 0;
    bool masked = false;
    std::string expected;
    float tolerance = 0.f;
};

// Each non-empty line holds eleven whitespace-separated fields in the order read below. A
// malformed line is reported but still kept. A missing file yields no cases, which the caller's
// size assertion catches.
std::vector<FixtureCase> load_cases() {
    std::ifstream in(data_path("cases.txt"));
    std::vector<FixtureCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream s(line);
        FixtureCase c;
        std::string masked;
        s >> c.name >> c.filter.kind >> c.width >> c.height >> c.filter.radius >>
            c.filter.threshold >> c.filter.tolerance >> c.filter.downsampling >> masked >>
            c.expected >> c.tolerance;
        if (!s)
            ADD_FAILURE() << "bad line in cases.txt: " << line;
        // Any word other than "yes" means the case runs without a mask.
        c.masked = masked == "yes";
        cases.push_back(c);
    }
    return cases;
}

// Each case loads the plane and mask of its size plus the expected output, then checks both code
// paths against the tolerance stored with the case.
TEST(AveragingReference, EveryCaseMatchesTheNumpyOracle) {
    const std::vector<FixtureCase> cases = load_cases();
    ASSERT_GE(cases.size(), 25u);
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const channel src = load_plane("plane_" + size + ".f32", c.width, c.height);
        const channel mask = load_plane("mask_" + size + ".f32", c.width, c.height);
        const channel expected = load_plane(c.expected, c.width, c.height);
        on_both_paths([&](bool sse) {
            SCOPED_TRACE(sse ? "vector path" : "scalar path");
            const channel out = c.filter(src, c.masked ? &mask : nullptr);
            ASSERT_EQ(out.width(), c.width);
            ASSERT_EQ(out.height(), c.height);
            float worst = 0.f;
            int checked = 0;
            for (std::int64_t i = 0; i < out.size(); ++i) {
                const float e = expected.data()[i];
                // NaN entries in the expected plane are skipped, but the check below still
                // requires nearly every sample to be compared.
                if (std::isnan(e))
                    continue;  // branch decision within rounding of the tolerance
                ++checked;
                worst = std::max(worst, std::fabs(out.data()[i] - e));
            }
            // For example, a 100 × 100 plane gives 10000 * 99 / 100 = 9900, so at least 9901
            // samples must be checked.
            EXPECT_GT(checked, out.size() * 99 / 100);
            EXPECT_LE(worst, c.tolerance);
        });
    }
}

// --------------------------------------------------------------- kernels ---

TEST(AveragingKernels, GaussianHalfWidthsAndWeights) {
    // Radius 0 still gives half-width 2, with almost all weight at the centre. The kernel is
    // symmetric, so index −1 equals index 1.
    const avg::_gauss_kernel r0(0.f);
    EXPECT_EQ(r0.half_width(), 2);
    EXPECT_NEAR(r0[0], 0.96466f, 1e-5f);
    EXPECT_NEAR(r0[1], 0.01767f, 1e-5f);
    EXPECT_EQ(r0[1], r0[-1]);

    // Half-widths expected per radius: 5 → 12, 10 → 23, 100 → 216, 0.5 → 3.
    const struct { float radius; int n; } table[] = {{5.f, 12}, {10.f, 23}, {100.f, 216}, {0.5f, 3}};
    for (const auto& t : table) {
        const avg::_gauss_kernel k(t.radius);
        EXPECT_EQ(k.half_width(), t.n) << t.radius;
        double sum = 0;
        for (int i = -k.half_width(); i <= k.half_width(); ++i)
            sum += k[i];
        // The weights must sum to 1, so averaging does not change overall brightness.
        EXPECT_NEAR(sum, 1.0, 1e-5) << t.radius;
        // The first weight, at index −half_width, must sit on a 16-byte boundary for aligned
        // four-lane loads.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(k.weights() - k.half_width()) % 16, 0u);
    }

    // The 2-D kernel is separable: entry (dy, dx) is the product of the 1-D weights. A radius of 5
    // gives a side of 2 × 12 + 1 = 25.
    const avg::_gauss_kernel_2d k2(5.f);
    ASSERT_EQ(k2.size(), 25);
    double sum = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            sum += k2.row(dy)[dx];
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_EQ(k2.row(3)[-7], k2.kernel()[3] * k2.kernel()[-7]);
}

TEST(AveragingKernels, HugeRadiiAreCappedAtThePlaneWithoutOverflow) {
    for (float r : {1e6f, 3e9f, 1e30f, FLT_MAX, kInf}) {
        // The second argument caps the half-width at 40. Huge and infinite radii must not
        // overflow, and the weights come out nearly flat across the cap.
        const avg::_gauss_kernel k(r, 40);
        EXPECT_EQ(k.half_width(), 40) << r;
        // Far beyond the plane the weights are flat.
        EXPECT_NEAR(k[40] / k[0], 1.f, 1e-3f) << r;
    }
    // With the half-width capped at 3, the side is 2 × 3 + 1 = 7, even for an infinite radius.
    const avg::_gauss_kernel_2d k2(kInf, 3);
    EXPECT_EQ(k2.size(), 7);
}

// The radius must be ≥ 0. NaN fails that comparison, so it is refused along with negative values.
TEST(AveragingKernels, NegativeOrNanRadiusIsRefused) {
    for (float r : {-1.f, -kInf, kNaN}) {
        try {
            avg::_gauss_kernel k(r);
            ADD_FAILURE() << r;
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Assertion 'radius >= 0.f'");
        }
    }
}

TEST(AveragingKernels, RangeWeightTable) {
    // The scale is 1 / threshold, here 2. The table holds 185 falling entries plus a zero at index
    // 185, and neighbouring entries differ by at most 0.01.
    const avg::_range_weights t(1.f / 0.5f);
    EXPECT_EQ(t.count(), 185);
    EXPECT_EQ(t.table()[0], 1.f);
    EXPECT_EQ(t.table()[185], 0.f);
    for (int i = 1; i < 185; ++i)
        EXPECT_LE(t.table()[i - 1] - t.table()[i], 0.01f) << i;
    // This matches exp(−(d × scale)²): with d = 0.25 and scale 2, the weight is exp(−0.25). The
    // result is symmetric in d.
    EXPECT_NEAR(t(0.25f), std::exp(-0.25f), 0.011f);
    EXPECT_EQ(t(-0.25f), t(0.25f));
    // Here d × scale = 2.15, and its square 4.62 is above −ln 0.01 ≈ 4.605, so the weight is
    // exactly 0.
    EXPECT_EQ(t(2.15f * 0.5f), 0.f);  // beyond sqrt(-ln 0.01) thresholds

    // Saturation before indexing: nothing reads outside the table.
    for (float d : {kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, 1e30f})
        EXPECT_EQ(t(d), 0.f) << d;

    // A zero or denormal threshold: equal values still weigh 1.
    const avg::_range_weights sharp(1.f / 0.f);
    // An infinite scale (threshold 0) gives 1 for equal values and 0 for any difference. The cases
    // below pin that a NaN scale gives 0 even at d = 0, and a negative scale gives 1 even at d =
    // 5.
    EXPECT_EQ(sharp(0.f), 1.f);
    EXPECT_EQ(sharp(1e-6f), 0.f);
    const avg::_range_weights nan_scale(kNaN);
    EXPECT_EQ(nan_scale(0.f), 0.f);
    const avg::_range_weights negative(-3.f);
    EXPECT_EQ(negative(5.f), 1.f);

#if ZEL_AVERAGING_SSE
    // The twelve probes make three groups of four. The SSE lookup of each group must equal the
    // scalar lookup exactly, NaN and infinities included.
    const float probes[] = {0.f, 0.01f, -0.3f, 0.77f, 1.0f, kNaN, kInf, -kInf, 1e30f, -1e-30f, 0.49f, 1.073f};
    for (std::size_t i = 0; i + 4 <= std::size(probes); i += 4) {
        alignas(16) float out[4];
        _mm_store_ps(out, t.lookup4(_mm_loadu_ps(probes + i)));
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(out[j], t(probes[i + j])) << probes[i + j];
    }
#endif
}

TEST(AveragingKernels, DownsamplingPlan) {
    // Expected factor d and reduced radius. When the radius is strictly above the threshold, d is
    // the whole part of radius / threshold, capped at the plane's longer side, and the radius
    // becomes radius / d. For example, 17 and 5 give d = 3 and radius 17 / 3 ≈ 5.67. A NaN or
    // negative threshold means no reduction.
    struct { float r, t; int w, h, d; float reduced; } table[] = {
        {5.f, 5.f, 100, 100, 1, 5.f},       // strictly greater only
        {9.99f, 5.f, 100, 100, 1, 9.99f},
        {10.f, 5.f, 100, 100, 2, 5.f},
        {20.f, 5.f, 100, 100, 4, 5.f},
        {50.f, 10.f, 100, 100, 5, 10.f},
        {17.f, 5.f, 100, 100, 3, 17.f / 3.f},
        {1000.f, 5.f, 37, 29, 37, 5.f},     // held at the longer side
        {1e30f, 5.f, 37, 29, 37, 5.f},
        {0.f, 5.f, 10, 10, 1, 0.f},
        {5.f, kNaN, 10, 10, 1, 5.f},
        {5.f, -3.f, 10, 10, 1, 5.f},
    };
    for (const auto& c : table) {
        const avg::_downsampling p = avg::plan_downsampling(c.r, c.t, c.w, c.h);
        EXPECT_EQ(p.factor, c.d) << c.r << " " << c.t;
        EXPECT_NEAR(p.radius, c.reduced, 1e-5f * c.reduced) << c.r << " " << c.t;
    }
    // An infinite radius still gives a factor held at the longer side, 8, and a finite reduced
    // radius.
    const avg::_downsampling inf = avg::plan_downsampling(kInf, 5.f, 8, 6);
    EXPECT_EQ(inf.factor, 8);
    EXPECT_TRUE(std::isfinite(inf.radius));
}

// The 3 × 2 plane has rows {1, 2, 4} and {10, 20, 40}.
TEST(AveragingKernels, BilinearSampleMirrorsLeftAndClampsRight) {
    channel c(3, 2);
    const float v[] = {1.f, 2.f, 4.f, 10.f, 20.f, 40.f};
    std::memcpy(c.data(), v, sizeof v);
    const avg::_const_plane p = avg::view(std::as_const(c));
    EXPECT_EQ(avg::bilinear_sample(p, 1.f, 1.f), 20.f);
    EXPECT_FLOAT_EQ(avg::bilinear_sample(p, 0.5f, 0.f), 1.5f);
    EXPECT_FLOAT_EQ(avg::bilinear_sample(p, 2.25f, 0.f), 4.f);   // right edge clamps
    // x = −0.25 blends index −1, mirrored to index 1 (value 2), with index 0 (value 1): 0.25 × 2 +
    // 0.75 × 1 = 1.25.
    EXPECT_FLOAT_EQ(avg::bilinear_sample(p, -0.25f, 0.f), 1.25f);  // index 1 mirrored to -1
    // y = −0.5 blends row −1, mirrored to row 1 (value 10), with row 0 (value 1), giving 5.5.
    EXPECT_FLOAT_EQ(avg::bilinear_sample(p, 0.f, -0.5f), 5.5f);
    channel one(1, 1);
    one[0][0] = 7.f;
    // A one-sample plane returns its value for any coordinate, since every mirror or clamp lands
    // on it.
    EXPECT_EQ(avg::bilinear_sample(avg::view(std::as_const(one)), -0.4f, -0.4f), 7.f);
}

// ------------------------------------------------------------ behaviour ---

TEST(Averaging, ConstantPlaneStaysConstantAndOneSampleKeepsItsValue) {
    // The list covers a huge radius, a fast radius below and above the downsampling value, and a
    // tolerance of 0.
    const Filter filters[] = {
        {"gauss", 0.f}, {"gauss", 20.f}, {"gauss", 1e9f}, {"advanced", 3.f, 0.5f},
        {"fast", 0.4f, 3.f, 0.1f, 10.f}, {"fast", 50.f, 3.f, 0.1f, 10.f}, {"fast", 30.f, 3.f, 0.f, 10.f},
    };
    channel flat(45, 31);
    std::fill_n(flat.data(), flat.size(), 1.75f);
    channel one(1, 1);
    one[0][0] = -2.5f;
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        on_both_paths([&](bool) {
            const channel out = f(flat);
            for (std::int64_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out.data()[i], 1.75f, 2e-6f) << i;
            EXPECT_NEAR(f(one)[0][0], -2.5f, 1e-6f);
        });
    }
}

// The outlier differs from its neighbours by 2, which is 4 thresholds. That is past the
// zero-weight cut near 2.15 thresholds, so the centre keeps 3 and its neighbours see only ones.
TEST(Averaging, IsolatedOutlierIsKeptByTheEdgeAwareAverage) {
    channel c(21, 17);
    std::fill_n(c.data(), c.size(), 1.f);
    c[8][10] = 3.f;  // 4 thresholds of 0.5 away from every neighbour
    on_both_paths([&](bool) {
        const channel out = Filter{"advanced", 4.f, 0.5f}(c);
        EXPECT_FLOAT_EQ(out[8][10], 3.f);
        EXPECT_EQ(out[8][9], 1.f);
        EXPECT_EQ(out[0][0], 1.f);
    });
}

// A mask value ≤ 0 or NaN must leave the source bits, and 1 must give the unmasked output bits. A
// value of 0.5 must give the midpoint of the two within 1e-5.
TEST(Averaging, MaskKeepsBlendsOrReplaces) {
    const channel src = make_plane(40, 30);
    const Filter filters[] = {{"gauss", 2.f}, {"gauss", 14.f}, {"advanced", 2.f, 0.3f},
                              {"fast", 25.f, 0.3f, 0.05f, 10.f}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        const channel plain = f(src);
        channel mask(40, 30);
        for (float m : {0.f, -1.f, kNaN})
        {
            std::fill_n(mask.data(), mask.size(), m);
            EXPECT_TRUE(same_bits(f(src, &mask), src)) << m;
        }
        std::fill_n(mask.data(), mask.size(), 1.f);
        EXPECT_TRUE(same_bits(f(src, &mask), plain));
        std::fill_n(mask.data(), mask.size(), 0.5f);
        const channel half = f(src, &mask);
        for (std::int64_t i = 0; i < src.size(); ++i)
            ASSERT_NEAR(half.data()[i], 0.5f * (src.data()[i] + plain.data()[i]), 1e-5f);
    }
}

// With radius 3 and downsampling 10, no reduction takes place. A nonzero tolerance must then
// reproduce the advanced average bit for bit, and a zero tolerance within 1e-6.
TEST(Averaging, FastAverageWithoutDownsamplingIsTheAdvancedAverage) {
    const channel src = make_plane(50, 40);
    on_both_paths([&](bool) {
        const channel adv = Filter{"advanced", 3.f, 0.3f}(src);
        // Interpolated everywhere (d = 1: the guess is the sample itself).
        EXPECT_TRUE(same_bits(Filter{"fast", 3.f, 0.3f, 0.05f, 10.f}(src), adv));
        // Direct everywhere.
        EXPECT_LE(max_abs_diff(Filter{"fast", 3.f, 0.3f, 0.f, 10.f}(src), adv), 1e-6f);
    });
}

// For every filter, with and without the mask, the vector and scalar outputs may differ by at most
// 2e-5. The guard is scoped to one loop pass, so the next pass returns to the vector path.
TEST(Averaging, ScalarAndVectorPathsAgree) {
    if (!zel::utils::has_sse())
        GTEST_SKIP() << "no vector path on this processor";
    const channel src = make_plane(203, 157);
    const channel mask = make_mask(203, 157);
    const Filter filters[] = {{"gauss", 0.5f}, {"gauss", 5.f}, {"gauss", 20.f}, {"gauss", 100.f},
                              {"advanced", 0.5f, 3.f}, {"advanced", 5.f, 0.3f},
                              {"fast", 0.4f, 3.f, 0.1f, 10.f}, {"fast", 40.f, 3.f, 0.1f, 10.f},
                              {"fast", 40.f, 0.3f, 0.f, 10.f}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        for (const channel* m : {static_cast<const channel*>(nullptr), &mask}) {
            const channel vec = f(src, m);
            zel::utils::_force_scalar_guard scalar;
            const channel sca = f(src, m);
            EXPECT_LE(max_abs_diff(vec, sca), 2e-5f);
        }
    }
}

// The eight-wide path of the edge-aware sample gives the four-lane path's
// value bit for bit: every window clipping (corners, edges, windows narrower
// than four or eight taps), planes with NaN, infinite and huge samples, and
// centres away from the sample.
TEST(Averaging, EightWideBilateralSampleIsTheFourLaneOne) {
    if (!zel::utils::has_sse() || !zel::utils::has_avx2_fma())
        GTEST_SKIP() << "no eight-wide path on this processor";
    // The three sizes are a large plane, one narrower than four taps, and one only two rows high.
    // Each receives a NaN, an infinite sample and a huge negative one.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{61, 47}, {3, 9}, {13, 2}}) {
        channel src = make_plane(w, h);
        src[1][2] = NAN;
        src[h - 1][w - 1] = INFINITY;
        src[0][w / 2] = -1e30f;
        for (const float radius : {0.4f, 2.f, 10.f}) {
            // The kernel is capped at the plane's longer side, which keeps every radius's window
            // bounded.
            const zel::image::averaging::_gauss_kernel_2d kernel(radius, std::max(w, h));
            for (const float q : {1.f / 3.f, 10.f}) {
                const zel::image::averaging::_range_weights range(q);
                const auto plane = zel::image::averaging::view(std::as_const(src));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (const float shift : {0.f, 0.05f, -2.f}) {
                            // The shifts put the range centre on, near and far from the sample.
                            // The two calls differ only in the final true argument.
                            const float centre = src[y][x] + shift;
                            const float four = zel::image::averaging::bilateral_sample(plane, x, y, kernel, range, centre, true);
                            const float eight =
                                zel::image::averaging::bilateral_sample(plane, x, y, kernel, range, centre, true, true);
                            // Comparing bytes means a NaN result must also match bit for bit,
                            // which == could not check.
                            ASSERT_EQ(std::memcmp(&four, &eight, sizeof four), 0)
                                << w << "x" << h << " r " << radius << " q " << q << " at " << x << ", " << y << ": "
                                << four << " vs " << eight;
                        }
            }
        }
    }
}

// The output must not depend on how the work is split across threads. Each filter runs with one
// thread and then with up to eight, with and without the mask, and the results must match bitwise.
TEST(Averaging, OutputDoesNotDependOnTheThreadCount) {
    const channel src = make_plane(317, 211);
    const channel mask = make_mask(317, 211);
    const Filter filters[] = {{"gauss", 0.5f}, {"gauss", 5.f}, {"gauss", 20.f},
                              {"advanced", 3.f, 0.3f}, {"fast", 0.4f, 3.f, 0.1f, 10.f},
                              {"fast", 40.f, 0.3f, 0.05f, 10.f}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        for (const channel* m : {static_cast<const channel*>(nullptr), &mask}) {
            channel one(0, 0);
            {
                // This limit holds only inside the braces. The second limit lasts to the end of
                // the loop pass.
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
                one = f(src, m);
            }
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
            EXPECT_TRUE(same_bits(one, f(src, m)));
        }
    }
}

// Only the output size is checked: every hostile input must run through without error and keep the
// plane's dimensions.
TEST(Averaging, HostileSamplesAndParametersStayInBounds) {
    // NaN, infinities and extreme finite values among ordinary samples.
    channel src = make_plane(61, 43);
    const float wild[] = {kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, 1e30f, FLT_MIN, -0.f};
    for (int i = 0; i < 40; ++i)
        src[(i * 13) % 43][(i * 29) % 61] = wild[i % 8];
    channel mask = make_mask(61, 43);
    // NaN and infinite mask values sit among the ordinary ones.
    mask[5][5] = kNaN;
    mask[6][6] = kInf;
    const Filter filters[] = {
        {"gauss", 0.f}, {"gauss", 7.f}, {"gauss", 1e30f}, {"gauss", kInf},
        {"advanced", 2.f, 0.3f}, {"advanced", 2.f, 0.f}, {"advanced", 2.f, kNaN},
        {"advanced", 2.f, -1.f}, {"advanced", 2.f, 1e-42f}, {"advanced", 1e7f, 3.f},
        {"fast", 30.f, 0.3f, 0.1f, 10.f}, {"fast", 30.f, 0.3f, kNaN, 10.f},
        {"fast", 30.f, 0.3f, kInf, 10.f}, {"fast", 30.f, 0.3f, 0.1f, 0.f},
        {"fast", 30.f, 0.3f, 0.1f, -4.f}, {"fast", 30.f, 0.3f, 0.1f, kNaN},
        {"fast", 30.f, 0.3f, 0.1f, 1e-30f}, {"fast", kInf, 3.f, 0.1f, 10.f},
        {"fast", 1e30f, 3.f, 0.f, 1e-30f},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius) + " " + std::to_string(f.threshold) +
                     " " + std::to_string(f.tolerance) + " " + std::to_string(f.downsampling));
        on_both_paths([&](bool) {
            EXPECT_EQ(f(src).size(), src.size());
            EXPECT_EQ(f(src, &mask).size(), src.size());
        });
    }
}

// A radius far beyond the 23 × 19 plane makes the weights flat. Every output, checked here at
// opposite corners, then equals the plane mean computed in double.
TEST(Averaging, HugeRadiusGivesTheWholePlaneMean) {
    const channel src = make_plane(23, 19);
    double sum = 0;
    for (std::int64_t i = 0; i < src.size(); ++i)
        sum += src.data()[i];
    const float mean = static_cast<float>(sum / static_cast<double>(src.size()));
    for (float r : {500.f, 1e12f, kInf}) {
        const channel out = Filter{"gauss", r}(src);
        EXPECT_NEAR(out[0][0], mean, 1e-5f) << r;
        EXPECT_NEAR(out[18][22], mean, 1e-5f) << r;
    }
}

TEST(Averaging, ThresholdZeroAveragesOnlyEqualSamples) {
    const channel src = make_plane(30, 20);
    // Every sample differs from its neighbours, so each keeps its own value
    // (instead of 0 / 0 from an infinite scale).
    for (float h : {0.f, 1e-42f}) {
        // The thresholds tried are zero and the denormal 1e-42.
        const channel out = Filter{"advanced", 3.f, h}(src);
        for (std::int64_t i = 0; i < src.size(); ++i)
            ASSERT_FLOAT_EQ(out.data()[i], src.data()[i]) << h << " " << i;
    }
}

TEST(Averaging, InterpolationEqualsTheBilinearSampleOfEachPixel) {
    // The interpolation blends each pair of small rows across once for the
    // full-size rows that share it: every pixel must still be exactly its
    // own bilinear sample, with partial blocks at the right and bottom.
    for (int d : {2, 3, 8}) {
        SCOPED_TRACE(d);
        // For d = 3 this gives W = 23 and H = 16. Neither is a multiple of d, so blocks are
        // partial at the right and bottom.
        const int W = 7 * d + d / 2 + 1, H = 5 * d + 1;
        const int ws = avg::reduced_size(W, d), hs = avg::reduced_size(H, d);
        channel small(ws, hs);
        for (int y = 0; y < hs; ++y)
            for (int x = 0; x < ws; ++x) small[y][x] = std::sin(1.7f * x + 0.3f) * std::exp(0.2f * y);
        channel stored(W, H);
        zel::_task_controller_dummy none;
        // interpolate_into stores the whole plane, while interpolate_rows hands each row to the
        // sink. Both must equal bilinear_sample at small_coordinate of each pixel, bitwise.
        avg::interpolate_into(avg::view(std::as_const(small)), d, none, nullptr, {},
                              avg::view(stored));
        channel rows(W, H);
        // Copies each row handed over into its place in rows.
        const avg::_row_sink sink = [&](int y, const float* row) {
            std::memcpy(rows[y], row, sizeof(float) * W);
        };
        avg::interpolate_rows(avg::view(std::as_const(small)), d, none, W, H, sink);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float expected = avg::bilinear_sample(avg::view(std::as_const(small)),
                                                            avg::small_coordinate(x, d),
                                                            avg::small_coordinate(y, d));
                ASSERT_EQ(std::memcmp(&stored[y][x], &expected, 4), 0) << x << ", " << y;
                ASSERT_EQ(std::memcmp(&rows[y][x], &expected, 4), 0) << x << ", " << y;
            }
    }
}

TEST(Averaging, RowsHandedOverEqualTheStoredAverage) {
    // Full resolution (radius 0.4, 3) and downsampled (12, 40): every row
    // reaches the sink once, equal to what the stored average holds, and only
    // after the last read of the source, which the sink then overwrites.
    const int W = 157, H = 93;
    for (float radius : {0.4f, 3.0f, 12.0f, 40.0f}) {
        SCOPED_TRACE(radius);
        channel source(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                source[y][x] = std::sin(0.37f * x) * std::cos(0.23f * y) * 3.0f + 0.01f * x;
        channel stored(0, 0);
        zel::_task_controller_dummy none;
        // The stored average is the reference for the rows that gauss_average_rows hands over.
        stored.gauss_average(source, none, radius);
        std::vector<int> seen(H, 0);
        channel rows(W, H);
        const avg::_row_sink sink = [&](int y, const float* row) {
            std::memcpy(rows[y], row, sizeof(float) * W);
            // Overwriting the source row with NaN right after handing it over makes any later read
            // of it show up in rows still to come.
            for (int x = 0; x < W; ++x) source[y][x] = kNaN;  // the source is no longer read
            ++seen[y];
        };
        zel::_task_controller_dummy preparation, progress;
        // Separate dummy controllers are used for the preparation and progress stages.
        avg::gauss_average_rows(avg::view(std::as_const(source)), radius, 5.f, preparation,
                                progress, sink);
        // Each row must reach the sink exactly once.
        for (int y = 0; y < H; ++y) ASSERT_EQ(seen[y], 1) << y;
        EXPECT_EQ(std::memcmp(rows.data(), stored.data(), sizeof(float) * W * H), 0);
    }
}

// A destination that is also the source, or also the mask, must give the same bits as separate
// buffers.
TEST(Averaging, SourceOrMaskMayBeTheDestination) {
    const channel src = make_plane(40, 30);
    const channel mask = make_mask(40, 30);
    const Filter filters[] = {{"gauss", 12.f}, {"advanced", 2.f, 0.3f},
                              {"fast", 25.f, 0.3f, 0.05f, 10.f}};
    zel::_task_controller_dummy ctrl;
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind);
        channel in_place(src);
        f.run(in_place, in_place, &mask, ctrl);
        EXPECT_TRUE(same_bits(in_place, f(src, &mask)));
        channel mask_in_place(mask);
        f.run(mask_in_place, src, &mask_in_place, ctrl);
        EXPECT_TRUE(same_bits(mask_in_place, f(src, &mask)));
    }
}

// An unloaded destination is replaced by fresh output, while an unloaded source raises a logic
// error.
TEST(Averaging, ParkedDestinationIsReplacedAndParkedSourceRefused) {
    const channel src = make_plane(20, 12);
    const Filter f{"gauss", 2.f};
    zel::_task_controller_dummy ctrl;
    channel out(20, 12);
    out.buffer().unload();
    f.run(out, src, nullptr, ctrl);
    EXPECT_TRUE(same_bits(out, f(src)));

    channel parked = make_plane(20, 12);
    parked.buffer().unload();
    EXPECT_THROW(f.run(out, parked, nullptr, ctrl), zel::_nvserror_logic);
}

// A 10 × 9 mask on a 10 × 10 source is refused by all three averages.
TEST(Averaging, MaskOfAnotherSizeIsRefused) {
    const channel src = make_plane(10, 10);
    const channel mask(10, 9);
    channel out(0, 0);
    zel::_task_controller_dummy ctrl;
    EXPECT_THROW(out.gauss_average(src, ctrl, 2.f, &mask), zel::_nvserror_logic);
    EXPECT_THROW(out.advanced_average(src, ctrl, 2.f, 1.f, &mask), zel::_nvserror_logic);
    EXPECT_THROW(out.fast_advanced_average(src, ctrl, 2.f, 1.f, 0.1f, 10.f, &mask),
                 zel::_nvserror_logic);
}

// A zero width or height yields an output of the same dimensions without error. A negative radius
// is still refused on an empty plane.
TEST(Averaging, EmptyPlanes) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{9, 0}}) {
        const channel src(w, h);
        for (const Filter& f : {Filter{"gauss", 20.f}, Filter{"advanced", 2.f, 1.f},
                                Filter{"fast", 30.f, 1.f, 0.1f, 10.f}}) {
            const channel out = f(src);
            EXPECT_EQ(out.width(), w);
            EXPECT_EQ(out.height(), h);
        }
    }
    const Filter negative{"gauss", -1.f};
    EXPECT_THROW(negative(channel(0, 0)), zel::_nvserror_logic);
}

// ------------------------------------------------- progress and cancelling ---

class RecordingController : public zel::_task_controller {
public:
    // With cancel_at negative, the controller never cancels. Otherwise it raises cancellation on
    // the cancel_at-th report.
    explicit RecordingController(int cancel_at = -1) : cancel_at_(cancel_at) {}
    // Records every fraction, so the tests can check the sequence.
    void set_progress(float fraction) override {
        reports.push_back(fraction);
        if (cancel_at_ >= 0 && static_cast<int>(reports.size()) >= cancel_at_)
            zel::raise_cancelled();
    }
    std::vector<float> reports;

private:
    int cancel_at_;
};

// There must be at least one report per row (48 here). The reports never decrease, start at ≥ 0
// and end at 1.
TEST(AveragingProgress, ReportsRiseToOne) {
    const channel src = make_plane(64, 48);
    const Filter filters[] = {{"gauss", 2.f}, {"gauss", 12.f}, {"advanced", 2.f, 0.3f},
                              {"fast", 3.f, 0.3f, 0.05f, 10.f}, {"fast", 25.f, 0.3f, 0.05f, 10.f}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        RecordingController ctrl;
        channel out(0, 0);
        f.run(out, src, nullptr, ctrl);
        ASSERT_GE(ctrl.reports.size(), 48u);
        for (std::size_t i = 1; i < ctrl.reports.size(); ++i)
            ASSERT_GE(ctrl.reports[i], ctrl.reports[i - 1]) << i;
        EXPECT_NEAR(ctrl.reports.back(), 1.f, 1e-6f);
        EXPECT_GE(ctrl.reports.front(), 0.f);
    }
}

// Cancels at the third report. The raised error must carry the user-cancel message, and fewer than
// 300 reports mean the call stopped early.
TEST(AveragingProgress, CancellationStopsTheCall) {
    const channel src = make_plane(64, 300);
    const Filter filters[] = {{"gauss", 2.f}, {"gauss", 12.f}, {"advanced", 2.f, 0.3f},
                              {"fast", 25.f, 0.3f, 0.05f, 10.f}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.kind + " " + std::to_string(f.radius));
        RecordingController ctrl(3);
        channel out(0, 0);
        try {
            f.run(out, src, nullptr, ctrl);
            ADD_FAILURE() << "not cancelled";
        } catch (const zel::_nvserror_cancelled& e) {
            EXPECT_STREQ(e.what(), "Cancelled by user");
        }
        EXPECT_LT(ctrl.reports.size(), 300u);
        // The destination is already sized to the source when cancellation arrives.
        EXPECT_EQ(out.width(), 64);
        EXPECT_EQ(out.height(), 300);
    }
}

}  // namespace

// Blocks of 2 x 2, the common factor, are summed four at a time: each block
// mean equals the general one, which sums the first row's samples, then the
// second's, left to right, and divides by the block's size.
TEST(Averaging, TwoByTwoBlocksSumAsTheGeneralLoopDoes) {
    // The sizes include odd widths and heights, so the last blocks are 1 or 2 samples wide or
    // tall, down to a single 1 × 1 plane.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{16, 10}, {17, 9}, {3, 2}, {1, 1}, {2, 5}, {101, 67}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        channel source = make_plane(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x * 5 + y * 3) % 11 == 0) source[y][x] = -source[y][x] * 1e-30f;  // tiny and negative
        // For widths above 3, both values fall in one block (x = 2 and 3), and its sum passes
        // FLT_MAX.
        if (w > 2) source[0][2] = 3e38f, source[0][3 % w] = 3e38f;  // a sum beyond the float range
        on_both_paths([&](bool) {
            const int ws = avg::reduced_size(w, 2), hs = avg::reduced_size(h, 2);
            channel small(ws, hs);
            zel::_task_controller_dummy none;
            avg::box_downsample(avg::view(std::as_const(source)), 2, none, avg::view(small));
            for (int j = 0; j < hs; ++j)
                for (int i = 0; i < ws; ++i) {
                    // The reference sums in row order, then column order, and divides by n, which
                    // is 4 inside the plane and 2 or 1 on partial edges.
                    float sum = 0.f;
                    int n = 0;
                    for (int y = 2 * j; y < std::min(2 * j + 2, h); ++y)
                        for (int x = 2 * i; x < std::min(2 * i + 2, w); ++x, ++n) sum += source[y][x];
                    const float expected = sum / static_cast<float>(n);
                    // The reference uses the same summation order, so even an infinite block mean
                    // must match byte for byte.
                    ASSERT_EQ(std::memcmp(&small[j][i], &expected, sizeof(float)), 0)
                        << i << "," << j << ": " << small[j][i] << " != " << expected;
                }
        });
    }
}

// The least sample above FLT_MIN of the Gaussian average (what a working
// image's reference brightness is chosen by) is found without making the
// rows that cannot hold it: it is the least of all rows handed over, bit
// for bit, on planes with zeros, negative, tiny and infinite samples.
TEST(Averaging, LeastPositiveAverageIsTheLeastOfAllRows) {
    struct plane_case {
        const char* name;
        std::function<float(int, int)> value;
    };
    // The planes cover zeros, one dim spot, negative rows, tiny values near FLT_MIN, an infinite
    // pixel, all zeros and a flat plane.
    const std::vector<plane_case> planes = {
        {"shading", [](int x, int y) { return 1.f + 0.4f * std::sin(x * 0.13f) * std::cos(y * 0.09f); }},
        {"black corner", [](int x, int y) { return x < 20 && y < 15 ? 0.f : 0.5f + 0.001f * float(x * y % 97); }},
        {"one dim spot", [](int x, int y) { return x == 61 && y == 40 ? 1e-3f : 2.f + 0.01f * float((x + y) % 13); }},
        {"negative streak", [](int x, int y) { return y == 33 ? -0.25f : 0.75f + 0.002f * float(x % 31); }},
        {"tiny values", [](int x, int y) { return 1e-37f * float(1 + (x * 3 + y) % 5); }},
        {"infinite pixel", [](int x, int y) { return x == 7 && y == 7 ? kInf : 0.3f + 0.01f * float(y % 7); }},
        {"all zero", [](int, int) { return 0.f; }},
        {"flat", [](int, int) { return 0.125f; }},
    };
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{157, 93}, {120, 80}, {33, 200}}) {
        for (const plane_case& p : planes) {
            channel source(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) source[y][x] = p.value(x, y);
            for (const float radius : {0.4f, 3.f, 10.f, 12.f, 40.f}) {
                SCOPED_TRACE(std::string(p.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " radius " +
                             std::to_string(radius));
                // If no row value exceeds FLT_MIN, as on the all-zero plane, the minimum stays
                // +infinity, and the direct search must return the same.
                float all_rows = kInf;
                std::mutex lock;
                // The sink may be called from several threads at once, so the mutex guards the
                // running minimum. Only values above FLT_MIN count.
                const avg::_row_sink sink = [&](int, const float* row) {
                    const std::lock_guard<std::mutex> guard(lock);
                    for (int x = 0; x < w; ++x)
                        if (row[x] > FLT_MIN && row[x] < all_rows) all_rows = row[x];
                };
                // Each call gets its own preparation and progress controllers.
                zel::_task_controller_dummy a, b, c, d;
                avg::gauss_average_rows(avg::view(std::as_const(source)), radius, 5.f, a, b, sink);
                const float least = avg::gauss_average_positive_min(avg::view(std::as_const(source)), radius, 5.f, c, d);
                // Bitwise equality means the direct search must pick exactly the value the full
                // rows produce, not merely a close one.
                EXPECT_EQ(std::memcmp(&least, &all_rows, sizeof(float)), 0) << least << " != " << all_rows;
            }
        }
    }
}
