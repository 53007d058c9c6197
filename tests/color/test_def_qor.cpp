#include <gtest/gtest.h>

#include "color/def_qor.h"

#include <zel/color/ccs_converter.h>
#include <zel/utils/cpu_features.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace zel::color;

namespace {

constexpr float QOR_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float QOR_INF = std::numeric_limits<float>::infinity();

struct Planes {
    std::vector<float> p0, p1, p2;
    int size() const { return static_cast<int>(p0.size()); }
};

// Wide-ranging DEF values: every sign, magnitudes 1e-35 .. 1e35, exact zeros,
// and the awkward floats, in an odd count so the last group is partial.
Planes hostile_def(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ex(-35.0f, 35.0f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 39);
    const float specials[] = {0.0f, -0.0f, QOR_NAN, QOR_INF, -QOR_INF, FLT_MAX, -FLT_MAX,
                              FLT_MIN, 1e-45f, 1e-20f, 1e19f, 2e19f};
    Planes p;
    for (int i = 0; i < n; ++i) {
        float v[3];
        const float scale = std::pow(10.0f, ex(rng));
        for (float& x : v) {
            const int k = pick(rng);
            if (k == 0)
                x = specials[rng() % (sizeof specials / sizeof specials[0])];
            else if (k == 1)
                x = 0.0f;
            else
                x = u(rng) * scale;
        }
        p.p0.push_back(v[0]);
        p.p1.push_back(v[1]);
        p.p2.push_back(v[2]);
    }
    return p;
}

// Values an image holds: D mostly positive, E and F up to four times it (so
// that many lie beyond the chromatic limit), some black pixels.
Planes image_def(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ex(-6.0f, 6.0f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Planes p;
    for (int i = 0; i < n; ++i) {
        const float D = std::pow(10.0f, ex(rng)) * (i % 11 == 0 ? -0.1f : 1.0f);
        p.p0.push_back(i % 97 == 0 ? 0.0f : D);
        p.p1.push_back(i % 97 == 0 ? 0.0f : u(rng) * std::fabs(D) * 4.0f);
        p.p2.push_back(i % 97 == 0 ? 0.0f : u(rng) * std::fabs(D) * 4.0f);
    }
    return p;
}

// Qor values: brightness over many decades, chroma inside and outside the
// unit disc, plus the awkward floats.
Planes hostile_qor(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ex(-30.0f, 38.0f);
    std::uniform_real_distribution<float> u(-1.6f, 1.6f);
    const float specials[] = {QOR_NAN, QOR_INF, -QOR_INF, 3e19f, 1e30f, 0.0f};
    Planes p;
    for (int i = 0; i < n; ++i) {
        p.p0.push_back(i % 31 == 0 ? specials[i % 6] : std::pow(10.0f, ex(rng)));
        p.p1.push_back(i % 37 == 0 ? specials[(i / 37) % 6] : u(rng));
        p.p2.push_back(i % 41 == 0 ? specials[(i / 41) % 6] : u(rng));
    }
    return p;
}

// Finite results agree to a few units in the last place: a brightness
// relative to itself, chromatic coordinates (|e|, |f| <= 1) absolutely, DEF
// components relative to the largest of the three. Non-finite results agree
// in kind.
enum class Out { Qor, DEF };

void expect_close(const Planes& a, const Planes& b, Out out, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    const float rel = 4e-7f;
    int failures = 0;
    for (int i = 0; i < a.size() && failures < 10; ++i) {
        const float x[3] = {a.p0[i], a.p1[i], a.p2[i]};
        const float y[3] = {b.p0[i], b.p1[i], b.p2[i]};
        const float largest = std::max({std::fabs(y[0]), std::fabs(y[1]), std::fabs(y[2])});
        for (int k = 0; k < 3; ++k) {
            bool ok;
            if (std::isnan(y[k]))
                ok = std::isnan(x[k]);
            else if (std::isinf(y[k]))
                ok = x[k] == y[k];
            else if (out == Out::Qor)
                ok = std::fabs(x[k] - y[k]) <= rel * (k == 0 ? std::fabs(y[0]) : 1.0f);
            else
                ok = std::fabs(x[k] - y[k]) <= rel * largest;
            if (!ok) {
                ++failures;
                ADD_FAILURE() << what << " value " << i << " component " << k << ": " << x[k]
                              << " vs " << y[k];
            }
        }
    }
}

class DefQor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::utils::detect_cpu_features();
        register_converters();
    }
    void SetUp() override {
        if (!detail::sse_kernels_built() || !zel::utils::has_sse())
            GTEST_SKIP() << "no SSE on this machine or build";
    }
};

}  // namespace

TEST_F(DefQor, VectorEqualsScalarFromDEF) {
    for (const Planes& in : {hostile_def(10003, 1), image_def(4097, 2)}) {
        Planes s = in, v = in;
        const detail::_def2qor_limits lim;
        detail::def_to_qor_scalar(s.p0.data(), s.p1.data(), s.p2.data(), s.size(), lim);
        detail::def_to_qor_vector(v.p0.data(), v.p1.data(), v.p2.data(), v.size(), lim);
        expect_close(v, s, Out::Qor, "DEF->Qor");
    }
}

TEST_F(DefQor, VectorEqualsScalarFromQor) {
    Planes in = hostile_qor(10003, 3);
    Planes s = in, v = in;
    detail::qor_to_def_scalar(s.p0.data(), s.p1.data(), s.p2.data(), s.size());
    detail::qor_to_def_vector(v.p0.data(), v.p1.data(), v.p2.data(), v.size());
    expect_close(v, s, Out::DEF, "Qor->DEF");
}

// Through the converter objects: SSE on and forced off give the same planes,
// and a row split into pieces gives what the whole row gives.
TEST_F(DefQor, ConverterPathsAgree) {
    const Planes in = image_def(1001, 4);
    for (auto [from, to] : {std::pair{CCS_DEF, CCS_Qor}, std::pair{CCS_Qor, CCS_DEF},
                            std::pair{CCS_XYZ, CCS_ef}}) {
        const _ccs_converter c(from, to);
        Planes vec = in, sc = in, pieces = in;
        c.convert_planar(vec.p0.data(), vec.p1.data(), vec.p2.data(), vec.p0.data(),
                         vec.p1.data(), vec.p2.data(), vec.size(), 0.5f);
        {
            zel::utils::_force_scalar_guard scalar;
            EXPECT_FALSE(zel::utils::has_sse());
            c.convert_planar(sc.p0.data(), sc.p1.data(), sc.p2.data(), sc.p0.data(), sc.p1.data(),
                             sc.p2.data(), sc.size(), 0.5f);
        }
        EXPECT_TRUE(zel::utils::has_sse());
        for (int start = 0; start < pieces.size(); start += 13) {
            const int n = std::min(13, pieces.size() - start);
            c.convert_planar(pieces.p0.data() + start, pieces.p1.data() + start,
                             pieces.p2.data() + start, pieces.p0.data() + start,
                             pieces.p1.data() + start, pieces.p2.data() + start, n, 0.5f);
        }
        const Out kind = to == CCS_Qor ? Out::Qor : Out::DEF;
        expect_close(vec, sc, kind, "vector vs scalar");
        expect_close(pieces, sc, kind, "pieces vs scalar");
    }
}

// The per-value form is the reference for both: spot values.
TEST(DefQorValue, SpotValues) {
    const detail::_def2qor_limits lim;
    float a = 0.0f, b = 3.0f, c = 4.0f;
    detail::def_to_qor_value(a, b, c, lim);  // |(E, F)| = B: pulled onto 0.96
    EXPECT_FLOAT_EQ(a, 5.0f);
    EXPECT_FLOAT_EQ(b, 0.576f);
    EXPECT_FLOAT_EQ(c, 0.768f);
    a = 3.0f, b = 0.0f, c = 4.0f;  // m = 0.64: unchanged
    detail::def_to_qor_value(a, b, c, lim);
    EXPECT_FLOAT_EQ(a, 5.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(c, 0.8f);
    a = QOR_NAN, b = 1.0f, c = 0.0f;  // non-finite values pass through
    detail::def_to_qor_value(a, b, c, lim);
    EXPECT_TRUE(std::isnan(a));
    a = 2.0f, b = 0.6f, c = 0.8f;
    detail::qor_to_def_value(a, b, c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, 1.2f);
    EXPECT_FLOAT_EQ(c, 1.6f);
    a = FLT_MAX, b = 1.5f, c = 0.0f;  // no overflow on the way
    detail::qor_to_def_value(a, b, c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, FLT_MAX);
    EXPECT_EQ(c, 0.0f);
}
