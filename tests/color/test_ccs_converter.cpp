/*
 * Tests the colour-system converters across all eight systems. The fixture registers the
 * converters and initialises the locus data once, before any test reads G_CONV_MAP or the hue
 * table. Random colours are drawn well inside the gamut in Qor and converted into each source
 * system, so every test starts from the same kind of input. Each registered path is checked
 * against a hand-written route table, composed paths are compared bit for bit with hop-by-hop
 * conversion, and round trips, fixed edge cases, aliasing, the planar and interleaved entry
 * points, and invalid system numbers are then exercised in turn.
 */
#include <gtest/gtest.h>

#include <zel/color/ccs_converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>

#include "color/cie1931_observer.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zel::color;
namespace locus = zel::utils::locus;

namespace {

constexpr float CONVERTER_NAN = std::numeric_limits<float>::quiet_NaN();
// Indexed by system number, so its order is taken to follow the CCS_ constants; the rows and
// columns of the route table below use the same order.
const char* const NAMES[CCS_COUNT] = {"XYZ", "DEF", "Qor", "Bch", "qor", "bch", "ef", "ch"};

class Converters : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the converter map and the hue table exist
    // for every test and for the sampling and comparison helpers that read them.
    static void SetUpTestSuite() {
        zel::utils::detect_cpu_features();
        register_converters();
        locus::init();
    }
};

// Three-component systems carry a brightness (B or b) as component 0; two-component ones (ef, ch)
// hold only chromatic coordinates.
bool has_brightness(int sys) {
    return ccs_component_count(sys) == 3;
}
// In these systems the last component is a hue angle, which same_value compares modulo a full
// turn.
bool is_polar(int sys) {
    return sys == CCS_Bch || sys == CCS_bch || sys == CCS_ch;
}

// Gives the shortest angular distance. Example: a = 3.1, b = -3.1 gives d = 6.2, which lies above
// π, so d becomes 6.2 - 2π ≈ -0.083 and the result is 0.083.
float angle_diff(float a, float b) {
    // fmod keeps the sign of the dividend, so d lies in (-2π, 2π) and a single correction step on
    // either side brings it into [-π, π].
    double d = std::fmod(static_cast<double>(a) - b, 2.0 * M_PI);
    if (d > M_PI)
        d -= 2.0 * M_PI;
    if (d < -M_PI)
        d += 2.0 * M_PI;
    return static_cast<float>(std::fabs(d));
}

// Compares two values of one system: linear components relative to the
// value's size, chromatic coordinates absolutely, hues as angles.
::testing::AssertionResult same_value(const _color& a, const _color& b, float tol) {
    if (a.system != b.system)
        return ::testing::AssertionFailure() << "systems " << a.system << " / " << b.system;
    const int sys = a.system;
    const int n = ccs_component_count(sys);
    for (int i = 0; i < n; ++i) {
        const float x = a.components[i], y = b.components[i];
        float diff;
        float scale = 1.0f;
        // Cartesian systems use one scale for all three components: the largest magnitude, floored
        // at 1e-30 so that black does not give a zero scale.
        if (sys == CCS_XYZ || sys == CCS_DEF) {
            scale = std::max({std::fabs(a.components[0]), std::fabs(a.components[1]),
                              std::fabs(a.components[2]), 1e-30f});
            diff = std::fabs(x - y);
        } else if (n == 3 && i == 0) {
            scale = std::max(std::fabs(x), 1e-30f);
            diff = std::fabs(x - y);
        } else if (is_polar(sys) && i == n - 1) {
            diff = angle_diff(x, y);
        } else {
            diff = std::fabs(x - y);
        }
        // Written as a negated <= so that a NaN difference fails. Two NaN components therefore
        // never count as the same value.
        if (!(diff <= tol * scale))
            return ::testing::AssertionFailure()
                   << NAMES[sys] << " component " << i << ": " << x << " vs " << y;
    }
    return ::testing::AssertionSuccess();
}

std::string show(const _color& c) {
    return std::string(NAMES[c.system]) + "(" + std::to_string(c.components[0]) + ", " +
           std::to_string(c.components[1]) + ", " + std::to_string(c.components[2]) + ")";
}

// Colours well inside the gamut (radius 2 % .. 97 % of the boundary, so hue
// and chroma are well defined and nothing is clipped), brightness 1e-3..1e3.
std::vector<_color> sample_qor(int count, unsigned seed) {
    // A fixed seed makes each call return the same colours, so failures can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const locus::_hue_table& table = locus::get_hue_table();
    std::vector<_color> out;
    for (int i = 0; i < count; ++i) {
        // Log-uniform brightness: an exponent uniform in [-3, 3) spreads the samples evenly across
        // six decades.
        const float B = std::pow(10.0f, -3.0f + 6.0f * u(rng));
        const float h = static_cast<float>(-M_PI + 2.0 * M_PI * u(rng));
        // u lies in [0, 1), so the radius stays within [0.02, 0.97) of the boundary radius at that
        // hue.
        const float r = table.max_chroma(h) * (0.02f + 0.95f * u(rng));
        out.emplace_back(CCS_Qor, B, r * std::cos(h), r * std::sin(h));
    }
    return out;
}

// The route of every pair: the systems passed through, from and to included.
std::vector<int> expected_route(int from, int to) {
    // Short aliases keep the table rows readable. In it, an empty list means a single direct hop.
    enum { X = CCS_XYZ, D = CCS_DEF, Q = CCS_Qor, BC = CCS_Bch, q = CCS_qor, bc = CCS_bch,
           E = CCS_ef, C = CCS_ch };
    // Intermediate systems of each pair; -1 marks the empty path.
    static const std::vector<int> via[CCS_COUNT][CCS_COUNT] = {
        /* XYZ */ {{-1}, {}, {D}, {D, Q}, {D, Q}, {D, Q, BC}, {D, Q}, {D, Q, BC}},
        /* DEF */ {{}, {-1}, {}, {Q}, {Q}, {Q, BC}, {Q}, {Q, BC}},
        /* Qor */ {{D}, {}, {-1}, {}, {}, {BC}, {}, {BC}},
        /* Bch */ {{Q, D}, {Q}, {}, {-1}, {Q}, {}, {Q}, {}},
        /* qor */ {{Q, D}, {Q}, {}, {Q}, {-1}, {}, {}, {bc}},
        /* bch */ {{BC, Q, D}, {BC, Q}, {BC}, {}, {}, {-1}, {q}, {}},
        /* ef  */ {{Q, D}, {Q}, {}, {Q}, {}, {q}, {-1}, {}},
        /* ch  */ {{BC, Q, D}, {BC, Q}, {BC}, {}, {bc}, {}, {}, {-1}},
    };
    // Example: via[XYZ][Bch] is {D, Q}, which gives the route XYZ, DEF, Qor, Bch.
    const std::vector<int>& mid = via[from][to];
    // The -1 sentinel appears only on the diagonal: converting a system to itself has no hops.
    if (mid.size() == 1 && mid[0] == -1)
        return {from};
    std::vector<int> route = {from};
    route.insert(route.end(), mid.begin(), mid.end());
    route.push_back(to);
    return route;
}

}  // namespace

TEST_F(Converters, RouteTableOfEveryPair) {
    ASSERT_NE(G_CONV_MAP, nullptr);
    // 8 × 8 entries, so same-system pairs must be registered too.
    EXPECT_EQ(G_CONV_MAP->size(), 64u);
    for (int a = 0; a < CCS_COUNT; ++a) {
        for (int b = 0; b < CCS_COUNT; ++b) {
            SCOPED_TRACE(std::string(NAMES[a]) + " -> " + NAMES[b]);
            const auto it = G_CONV_MAP->find({a, b});
            ASSERT_NE(it, G_CONV_MAP->end());
            const _ccs_path& path = it->second;
            std::vector<int> route = {a};
            // The route is rebuilt from the step targets, and each step must start where the
            // previous one ended.
            for (const _ccs2ccs_itf* step : path.steps) {
                EXPECT_EQ(step->source_system(), route.back());
                route.push_back(step->target_system());
            }
            EXPECT_EQ(route, expected_route(a, b));
            // Only paths between the two-component systems (ef and ch, each to itself included)
            // work on two planes. Any path that touches a system with brightness needs three.
            const bool two = (a == CCS_ef || a == CCS_ch) && (b == CCS_ef || b == CCS_ch);
            EXPECT_EQ(path.planes, two ? 2 : 3);
        }
    }
}

// A composed path gives exactly what converting system by system along its
// route gives, for single values and for planes.
TEST_F(Converters, ComposedRouteEqualsStepByStep) {
    // A single reference of 0.5 is enough here, because the comparison is between two ways of
    // computing the same path.
    const std::vector<_color> qor = sample_qor(37, 1);
    const float t = 0.5f;
    for (int a = 0; a < CCS_COUNT; ++a) {
        for (int b = 0; b < CCS_COUNT; ++b) {
            SCOPED_TRACE(std::string(NAMES[a]) + " -> " + NAMES[b]);
            const std::vector<int> route = expected_route(a, b);
            const _ccs_converter whole(a, b);
            std::vector<float> p0, p1, p2, s0, s1, s2;
            for (const _color& q : qor) {
                // Each sample is first converted into the source system a, so every source system
                // gets valid inputs.
                _color src(a, 0, 0, 0);
                convert_color(q, src, t);

                _color composed(b, 0, 0, 0);
                convert_color(src, composed, t);

                _color stepped = src;
                for (std::size_t k = 1; k < route.size(); ++k) {
                    const _ccs_converter hop(route[k - 1], route[k]);
                    // Each hop must itself be a single registered step, so the comparison really
                    // is against step-by-step conversion.
                    ASSERT_EQ(G_CONV_MAP->at({route[k - 1], route[k]}).steps.size(), 1u);
                    // A stride of sizeof(_color) with a count of 1 converts the one record in
                    // place.
                    hop.convert_interleaved(stepped.components, sizeof(_color),
                                            stepped.components, sizeof(_color), 1, t);
                    stepped.system = route[k];
                }
                EXPECT_EQ(composed.system, b);
                // A tolerance of 0 demands exact equality, so composing the hops may not change
                // any rounding.
                EXPECT_TRUE(same_value(composed, stepped, 0.0f))
                    << show(src) << ": " << show(composed) << " vs " << show(stepped);

                p0.push_back(src.components[0]);
                p1.push_back(src.components[1]);
                p2.push_back(src.components[2]);
            }
            // Planes: the whole path at once against hop by hop in place.
            const int n = static_cast<int>(qor.size());
            // The hop-by-hop chain works in place on the copies, while p0..p2 stay as the input of
            // the whole path.
            s0 = p0, s1 = p1, s2 = p2;
            std::vector<float> d0(n), d1(n), d2(n);
            whole.convert_planar(p0.data(), p1.data(), p2.data(), d0.data(), d1.data(), d2.data(),
                                 n, t);
            // When a equals b the route has one entry, so no hop runs and s0..s2 keep the source
            // values.
            for (std::size_t k = 1; k < route.size(); ++k) {
                const _ccs_converter hop(route[k - 1], route[k]);
                hop.convert_planar(s0.data(), s1.data(), s2.data(), s0.data(), s1.data(),
                                   s2.data(), n, t);
            }
            for (int i = 0; i < n; ++i) {
                const _color x(b, d0[i], d1[i], d2[i]);
                const _color y(b, s0[i], s1[i], s2[i]);
                EXPECT_TRUE(same_value(x, y, 0.0f)) << show(x) << " vs " << show(y);
            }
        }
    }
}

// A -> B -> A returns the value. Where B has no brightness the chromatic
// part comes back and the brightness becomes the reference t.
TEST_F(Converters, RoundTripsOfEveryPair) {
    // Three references, below, near and above typical brightness, test the lin-log steps at
    // different offsets.
    const std::vector<_color> qor = sample_qor(500, 2);
    for (float t : {0.5f, 0.02f, 40.0f}) {
        for (int a = 0; a < CCS_COUNT; ++a) {
            for (int b = 0; b < CCS_COUNT; ++b) {
                SCOPED_TRACE(std::string(NAMES[a]) + " -> " + NAMES[b] + " -> " + NAMES[a] +
                             " t=" + std::to_string(t));
                for (const _color& q : qor) {
                    _color src(a, 0, 0, 0);
                    convert_color(q, src, t);
                    _color there(b, 0, 0, 0);
                    convert_color(src, there, t);
                    _color back(a, 0, 0, 0);
                    convert_color(there, back, t);
                    // Nothing is lost when b keeps a brightness or when a never had one, so the
                    // full value must come back. Otherwise the chromatic part is compared through
                    // ef, and the brightness must equal t. Example: Qor → ef → Qor returns B = t.
                    if (has_brightness(b) || !has_brightness(a)) {
                        ASSERT_TRUE(same_value(src, back, 1e-5f)) << show(src) << " " << show(back);
                    } else {
                        const _color ef0 = _color::init_ef(src, t);
                        const _color ef1 = _color::init_ef(back, t);
                        ASSERT_TRUE(same_value(ef0, ef1, 1e-5f)) << show(ef0) << " " << show(ef1);
                        const _color B = _color::init_Qor(back, t);
                        ASSERT_NEAR(B.components[0], t, 1e-5f * t) << show(back);
                    }
                }
            }
        }
    }
}

// Brightness is checked relative to its size and the Cartesian chroma absolutely, both to 1e-5,
// over 20000 samples.
TEST_F(Converters, BchRoundTripWithinOneHundredThousandth) {
    for (const _color& q : sample_qor(20000, 3)) {
        const _color bch = _color::init_Bch(q, -1.0f);
        const _color back = _color::init_Qor(bch, -1.0f);
        ASSERT_NEAR(back.components[0], q.components[0], 1e-5f * q.components[0]);
        ASSERT_NEAR(back.components[1], q.components[1], 1e-5f) << show(q);
        ASSERT_NEAR(back.components[2], q.components[2], 1e-5f) << show(q);
    }
}

// expected holds up to three components. NaN entries are skipped, and tol is scaled by max(1,
// |expected|).
struct EdgeCase {
    const char* what;
    _color from;
    int to;
    float t;
    float expected[3];
    float tol;
};

TEST_F(Converters, EdgeCases) {
    const locus::_hue_table& table = locus::get_hue_table();
    // g is the divisor that the small-chroma case expects: an ef radius of 0.05 gives a ch chroma
    // of 0.05 / g.
    const float g = locus::get_mean_chroma();
    const float h1 = 1.2f;
    // M1 is the boundary radius at hue h1. ch chroma 1, or anything above it, maps onto this
    // radius.
    const float M1 = table.max_chroma(h1);
    // The cases show clamping rules. DEF (0, 3e30, 4e30) has length 5e30 and direction (0.6, 0.8),
    // which is scaled to the 0.96 limit: (0.576, 0.768). Qor radius 1.27 from (0.9, 0.9) is
    // brought back to 1 when going to DEF, giving 0.7071 each. Qor B = 1 with t = 2 gives b = 1 +
    // ln(0.5) = 0.5.
    const EdgeCase cases[] = {
        {"D65 white to Qor", {CCS_XYZ, 0.95047f, 1.0f, 1.08883f}, CCS_Qor, -1, {1.41616f, 0, 0}, 2e-5f},
        {"D65 white to ch", {CCS_XYZ, 0.95047f, 1.0f, 1.08883f}, CCS_ch, -1, {0, CONVERTER_NAN, 0}, 2e-5f},
        {"DEF white axis to XYZ", {CCS_DEF, 1, 0, 0}, CCS_XYZ, -1, {0.6711598f, 0.7061342f, 0.7688592f}, 1e-7f},
        {"black to Qor", {CCS_DEF, 0, 0, 0}, CCS_Qor, -1, {0, 0, 0}, 0},
        {"shorter than FLT_MIN", {CCS_DEF, 1e-39f, 0, 0}, CCS_Qor, -1, {0, 0, 0}, 0},
        {"tiny but normal length", {CCS_DEF, 3e-30f, 4e-30f, 0}, CCS_Qor, -1, {5e-30f, 0.8f, 0}, 1e-6f},
        {"huge length", {CCS_DEF, 0, 3e30f, 4e30f}, CCS_Qor, -1, {5e30f, 0.576f, 0.768f}, 1e-6f},
        {"pure E beyond the limit", {CCS_DEF, 0, 1, 0}, CCS_Qor, -1, {1, 0.96f, 0}, 1e-7f},
        {"outside the disc", {CCS_Qor, 2, 0.6f, 0.8f}, CCS_DEF, -1, {0, 1.2f, 1.6f}, 1e-6f},
        {"beyond the disc", {CCS_Qor, 1, 0.9f, 0.9f}, CCS_DEF, -1, {0, 0.7071068f, 0.7071068f}, 1e-6f},
        {"huge chroma", {CCS_Qor, 1, 3e20f, 4e20f}, CCS_DEF, -1, {0, 0.6f, 0.8f}, 1e-6f},
        {"ef gets t", {CCS_ef, 0.1f, 0.2f}, CCS_Qor, 5, {5, 0.1f, 0.2f}, 0},
        {"ef gets b = 1", {CCS_ef, 0.1f, 0.2f}, CCS_qor, 5, {1, 0.1f, 0.2f}, 0},
        {"ef gets b = 1 whatever t", {CCS_ef, 0.1f, 0.2f}, CCS_qor, 0.01f, {1, 0.1f, 0.2f}, 0},
        {"ch gets t", {CCS_ch, 0.3f, 1.0f}, CCS_Bch, 7, {7, 0.3f, 1.0f}, 0},
        {"B to b below t", {CCS_Qor, 1, 0.1f, 0.2f}, CCS_qor, 2, {0.5f, 0.1f, 0.2f}, 1e-7f},
        {"b to B above t", {CCS_bch, 2, 0.1f, 0.2f}, CCS_Bch, 2, {2 * 2.7182817f, 0.1f, 0.2f}, 1e-6f},
        {"white to ch", {CCS_ef, 0, 0}, CCS_ch, -1, {0, 0, 0}, 0},
        {"chroma 1 is the boundary", {CCS_ch, 1, h1}, CCS_ef, -1, {M1 * std::cos(h1), M1 * std::sin(h1), 0}, 1e-6f},
        {"chroma above 1 too", {CCS_ch, 3.5f, h1}, CCS_ef, -1, {M1 * std::cos(h1), M1 * std::sin(h1), 0}, 1e-6f},
        {"radius above 1 counts as 1", {CCS_ef, 3, 4}, CCS_ch, -1, {1, std::atan2(4.0f, 3.0f), 0}, 1e-6f},
        {"beyond the boundary", {CCS_ef, 0.95f, 0}, CCS_ch, -1, {1, 0, 0}, 0},
        {"small chroma is linear", {CCS_ef, 0.05f, 0}, CCS_ch, -1, {0.05f / g, 0, 0}, 1e-6f},
    };
    for (const EdgeCase& c : cases) {
        _color out(c.to, 0, 0, 0);
        convert_color(c.from, out, c.t);
        EXPECT_EQ(out.system, c.to) << c.what;
        for (int i = 0; i < ccs_component_count(c.to); ++i) {
            // White has no defined hue, so any angle is accepted there.
            if (std::isnan(c.expected[i]))
                continue;  // the hue of white is anything
            // The tolerance is relative above magnitude 1 and absolute below it.
            const float scale = std::max(1.0f, std::fabs(c.expected[i]));
            EXPECT_NEAR(out.components[i], c.expected[i], c.tol * scale)
                << c.what << ": component " << i << " of " << show(out);
        }
    }
}

// A same-system conversion must pass negative, NaN and huge values through untouched.
TEST_F(Converters, SameSystemCopiesUnchanged) {
    for (int s = 0; s < CCS_COUNT; ++s) {
        const _color v(s, -3.25f, CONVERTER_NAN, 1e30f);
        _color out(s, 0, 0, 0);
        convert_color(v, out, 0.5f);
        EXPECT_EQ(out.components[0], -3.25f) << NAMES[s];
        EXPECT_TRUE(std::isnan(out.components[1])) << NAMES[s];
        // Two-component systems have no third component to compare.
        if (ccs_component_count(s) == 3) {
            EXPECT_EQ(out.components[2], 1e30f) << NAMES[s];
        }
    }
}

TEST_F(Converters, LocusEndsLieOnTheBoundary) {
    // The first and last records of the observer table are the two ends of the spectral locus.
    for (int rec : {0, CIE1931_RECORDS - 1}) {
        const float* r = CIE1931_2DEG_OBSERVER[rec];
        // Each record holds the wavelength first (printed as nm below) and then the three values
        // used as X, Y, Z.
        const _color ch = _color::init_ch(_color(CCS_XYZ, r[1], r[2], r[3]), -1.0f);
        EXPECT_NEAR(ch.components[0], 1.0f, 2e-3f) << r[0] << " nm";
    }
}

TEST_F(Converters, ConvertingConstructorsAndAssign) {
    const _color q(CCS_Qor, 2.0f, 0.1f, -0.2f);
    // With B = 2 and t = 0.5, b = 1 + ln(2 / 0.5) = 1 + ln 4.
    const _color b = _color::init_bch(q, 0.5f);
    EXPECT_EQ(b.system, CCS_bch);
    EXPECT_NEAR(b.components[0], 1.0f + std::log(4.0f), 1e-6f);
    EXPECT_EQ(_color::init_XYZ(q, -1).system, CCS_XYZ);
    EXPECT_EQ(_color::init_DEF(q, -1).system, CCS_DEF);
    EXPECT_EQ(_color::init_Qor(b, 0.5f).system, CCS_Qor);
    EXPECT_EQ(_color::init_Bch(q, -1).system, CCS_Bch);
    EXPECT_EQ(_color::init_qor(q, 0.5f).system, CCS_qor);
    EXPECT_EQ(_color::init_ef(q, -1).system, CCS_ef);
    EXPECT_EQ(_color::init_ch(q, -1).system, CCS_ch);

    _color v(CCS_Qor, 0, 0, 0);
    // assign_converted converts b into v's own system, Qor, with the reference 0.5 that produced
    // b, so q must come back.
    v.assign_converted(b, 0.5f);
    EXPECT_EQ(v.system, CCS_Qor);
    EXPECT_TRUE(same_value(v, q, 1e-5f)) << show(v);

    // Source and destination may be the same value.
    _color same = q;
    same.system = CCS_Qor;
    // The call must give the right result when the source and destination alias the same object.
    convert_color(same, same, -1.0f);
    EXPECT_TRUE(same_value(same, q, 0.0f));

    const _color d;
    EXPECT_EQ(d.system, CCS_DEF);
}

TEST_F(Converters, UnknownSystemsAreLogicErrors) {
    // System numbers outside 0..7 fail the map lookup in the constructor, which throws a logic
    // error carrying the failed assertion text.
    const std::pair<int, int> bad[] = {{0, 8}, {-1, 2}, {8, 8}, {3, 100}};
    for (auto [from, to] : bad) {
        try {
            _ccs_converter c(from, to);
            FAIL() << from << " -> " << to;
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Assertion 'iter != G_CONV_MAP->end()'");
        }
    }
    // The destination system 9 is invalid even though the source is valid, so the lookup fails the
    // same way.
    _color out(9, 0, 0, 0);
    EXPECT_THROW(convert_color(_color(CCS_Qor, 1, 0, 0), out, -1), zel::_nvserror_logic);
    EXPECT_THROW(_color::init_ch(_color(42, 1, 0, 0), -1), zel::_nvserror_logic);
}

// Planes, records and colour arrays, with two-component targets that keep
// only two planes or two floats per record.
TEST_F(Converters, PlanarAndInterleavedForms) {
    const std::vector<_color> qor = sample_qor(11, 4);
    const int n = static_cast<int>(qor.size());
    std::vector<float> B(n), e(n), f(n);
    for (int i = 0; i < n; ++i) {
        B[i] = qor[i].components[0];
        e[i] = qor[i].components[1];
        f[i] = qor[i].components[2];
    }
    // The reference value is computed from the same Qor sample with t = 0.5; the tests below pass
    // other references only where the source already has a brightness or the target has none, or
    // they check the result directly.
    auto expect = [&](int to, int i, float x, float y, float z, const char* what) {
        const _color want = [&] {
            _color w(to, 0, 0, 0);
            convert_color(qor[i], w, 0.5f);
            return w;
        }();
        _color got(to, x, y, z);
        if (ccs_component_count(to) == 2)
            got.components[2] = 0;
        EXPECT_TRUE(same_value(got, want, 1e-6f)) << what << " " << i << ": " << show(got);
    };

    {  // Qor planes -> ef into two planes: a scratch third plane is used.
        const _ccs_converter c(CCS_Qor, CCS_ef);
        std::vector<float> d0(n), d1(n);
        // A two-component target takes a null third destination plane.
        c.convert_planar(B.data(), e.data(), f.data(), d0.data(), d1.data(), nullptr, n, 0.5f);
        for (int i = 0; i < n; ++i)
            expect(CCS_ef, i, d0[i], d1[i], 0, "planar Qor->ef");
        EXPECT_EQ(B[0], qor[0].components[0]);  // the source stays
    }
    {  // ef -> ch on two planes only, separate and in place.
        const _ccs_converter c(CCS_ef, CCS_ch);
        std::vector<float> d0(n), d1(n), s0(e), s1(f);
        // Both the source and destination third planes are null, because ef and ch use two planes
        // only.
        c.convert_planar(e.data(), f.data(), nullptr, d0.data(), d1.data(), nullptr, n, -1);
        c.convert_planar(s0.data(), s1.data(), nullptr, s0.data(), s1.data(), nullptr, n, -1);
        for (int i = 0; i < n; ++i) {
            expect(CCS_ch, i, d0[i], d1[i], 0, "planar ef->ch");
            EXPECT_EQ(s0[i], d0[i]);
            EXPECT_EQ(s1[i], d1[i]);
        }
    }
    {  // Qor planes in place -> DEF (vector path when available).
        const _ccs_converter c(CCS_Qor, CCS_DEF);
        std::vector<float> p0(B), p1(e), p2(f);
        c.convert_planar(p0.data(), p1.data(), p2.data(), p0.data(), p1.data(), p2.data(), n, -1);
        for (int i = 0; i < n; ++i)
            expect(CCS_DEF, i, p0[i], p1[i], p2[i], "planar in place Qor->DEF");
    }
    {  // Colour array -> ef planes (third plane null).
        const _ccs_converter c(CCS_Qor, CCS_ef);
        std::vector<float> d0(n), d1(n);
        c.convert_colors_to_planar(qor.data(), d0.data(), d1.data(), nullptr, n, -1);
        for (int i = 0; i < n; ++i)
            expect(CCS_ef, i, d0[i], d1[i], 0, "colors Qor->ef");
    }
    {  // Qor planes -> ef records of two floats, exactly sized.
        const _ccs_converter c(CCS_Qor, CCS_ef);
        std::vector<float> rec(2 * n);
        // An 8-byte stride means records of exactly two floats; 16 bytes below leaves a fourth
        // float per record that must stay 99.
        c.convert_planar_to_interleaved(B.data(), e.data(), f.data(), rec.data(), 8, n, -1);
        for (int i = 0; i < n; ++i)
            expect(CCS_ef, i, rec[2 * i], rec[2 * i + 1], 0, "planar->records Qor->ef");
    }
    {  // Qor planes -> Bch records of four floats.
        const _ccs_converter c(CCS_Qor, CCS_Bch);
        std::vector<float> rec(4 * n, 99.0f);
        c.convert_planar_to_interleaved(B.data(), e.data(), f.data(), rec.data(), 16, n, -1);
        for (int i = 0; i < n; ++i) {
            expect(CCS_Bch, i, rec[4 * i], rec[4 * i + 1], rec[4 * i + 2], "planar->records Qor->Bch");
            EXPECT_EQ(rec[4 * i + 3], 99.0f);
        }
    }
    {  // ef records (two floats, exactly sized) -> Qor records of three floats.
        const _ccs_converter c(CCS_ef, CCS_Qor);
        std::vector<float> src(2 * n);
        for (int i = 0; i < n; ++i) {
            src[2 * i] = e[i];
            src[2 * i + 1] = f[i];
        }
        std::vector<float> dst(3 * n);
        // A brightness-less source gets B = t = 0.25, and the chromatic coordinates are copied
        // exactly.
        c.convert_interleaved(src.data(), 8, dst.data(), 12, n, 0.25f);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(dst[3 * i], 0.25f);
            EXPECT_EQ(dst[3 * i + 1], e[i]);
            EXPECT_EQ(dst[3 * i + 2], f[i]);
        }
        // And back into two-float records through a scratch buffer.
        const _ccs_converter back(CCS_Qor, CCS_ef);
        std::vector<float> two(2 * n);
        // Going back drops the brightness and must restore the two-float records exactly.
        back.convert_interleaved(dst.data(), 12, two.data(), 8, n, -1);
        EXPECT_EQ(two, src);
    }
    {  // bch records converted in place to qor (records of 16 bytes).
        std::vector<_color> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = _color::init_bch(qor[i], 0.5f);
        const _ccs_converter c(CCS_bch, CCS_qor);
        // Source and destination strides are equal and the pointers are the same, so each record
        // is overwritten after it is read.
        c.convert_interleaved(v[0].components, 16, v[0].components, 16, n, 0.5f);
        for (int i = 0; i < n; ++i)
            expect(CCS_qor, i, v[i].components[0], v[i].components[1], v[i].components[2],
                   "records in place bch->qor");
    }
    {  // Records -> planes.
        const _ccs_converter c(CCS_Qor, CCS_XYZ);
        std::vector<float> rec(3 * n), d0(n), d1(n), d2(n);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                rec[3 * i + k] = qor[i].components[k];
        c.convert_interleaved_to_planar(rec.data(), 12, d0.data(), d1.data(), d2.data(), n, -1);
        for (int i = 0; i < n; ++i)
            expect(CCS_XYZ, i, d0[i], d1[i], d2[i], "records->planar Qor->XYZ");
    }
    {  // Nothing to do.
        const _ccs_converter c(CCS_XYZ, CCS_ch);
        // A count of zero must not dereference any of the null pointers.
        c.convert_planar(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1);
        c.convert_interleaved(nullptr, 12, nullptr, 12, 0, -1);
        c.convert_colors_to_planar(nullptr, nullptr, nullptr, nullptr, 0, -1);
    }
}

TEST_F(Converters, MissingThirdPlaneIsALogicError) {
    const _ccs_converter c(CCS_ef, CCS_Qor);
    std::vector<float> a(4, 0.1f), b(4, 0.1f);
    // ef → Qor has to write a brightness into the third plane, so a null third destination plane
    // is rejected.
    EXPECT_THROW(c.convert_planar(a.data(), b.data(), nullptr, a.data(), b.data(), nullptr, 4, 1),
                 zel::_nvserror_logic);
}
