// The vector paths of the dynamic range mapping's kernels against the
// per-value code they replace, bit for bit: the local-contrast tone move,
// the lin-log gamma, the 2-D grid lookup and the plane maximum. Inputs cover
// the ranges the kernels meet (lin-log values from deep shadow to the top of
// the range, chromaticities inside and around the grid) and hostile values
// (zeros of both signs, denormals, NaN, infinities, FLT_MAX), at lengths that
// leave every possible tail after the groups of eight.
#include <gtest/gtest.h>

#include <zel/channel.h>
#include <zel/transformation/grid.h>
#include <zel/utils/cpu_features.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "transform/detail/local_contrast_tone.h"
#include "transform/grid/grid_lookup.h"
#include "transform/tone/gamma_row.h"
#include "transform/tone/wand_support.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Lin-log values: a sweep through (0, 1] by bit pattern (every binade), the
// logarithmic part up to 90, and hostile values, shuffled so that groups of
// eight mix them.
std::vector<float> linlog_values(unsigned seed) {
    std::vector<float> v;
    for (std::uint32_t u = 0x00800000u; u <= 0x3f800000u; u += 0x2f1e3u) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        v.push_back(f);
    }
    for (float x = 1.0f; x < 90.0f; x += 0.37f) v.push_back(x);
    const float hostile[] = {0.0f,   -0.0f,         FLT_MIN,  FLT_MIN / 4, -FLT_MIN, 1.0f,
                             kNaN,   kInf,          -kInf,    FLT_MAX,     -FLT_MAX, -1.0f,
                             1e-30f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)};
    for (int r = 0; r < 20; ++r) v.insert(v.end(), std::begin(hostile), std::end(hostile));
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Runs row(n) on every length n = 1..19 at the front, and on the whole array.
template <typename Row>
void for_lengths(std::size_t size, Row&& row) {
    for (int n = 1; n < 20; ++n) row(0, n);
    row(0, static_cast<int>(size));
}

void expect_same_bits(const std::vector<float>& vector, const std::vector<float>& scalar,
                      int n) {
    int reported = 0;
    for (int i = 0; i < n; ++i)
        if (bits(vector[i]) != bits(scalar[i]) && reported++ < 5)
            ADD_FAILURE() << std::hexfloat << "at " << i << ": vector " << vector[i]
                          << ", per value " << scalar[i];
}

TEST(VectorPaths, ToneRowEqualsTheToneOfEachPixel) {
    namespace lc = zel::transformation::local_contrast;
    const std::vector<float> a = linlog_values(1), b = linlog_values(2);
    for (float gamma : {0.0f, 0.4f, 0.8571f, 1.0f, 1.3f, 2.0f, 100.0f})
        for (float bmax : {lc::tone_bmax(0.18), lc::tone_bmax(1e30), 1.5f}) {
            SCOPED_TRACE(testing::Message() << "gamma " << gamma << " bmax " << bmax);
            for_lengths(a.size(), [&](int, int n) {
                std::vector<float> out(b.begin(), b.begin() + n), ref(n);
                for (int i = 0; i < n; ++i) ref[i] = lc::tone(a[i], b[i], gamma, bmax);
                lc::tone_row(out.data(), a.data(), n, gamma, bmax);
                expect_same_bits(out, ref, n);
            });
        }
}

TEST(VectorPaths, GammaRowEqualsTheGammaOfEachValue) {
    namespace tg = zel::transformation::tone_gamma;
    const std::vector<float> b = linlog_values(3);
    const float bmax = static_cast<float>(std::log(static_cast<double>(FLT_MAX)) + 1.0);
    // Gammas of the mappings, large ones (results below the float range go
    // to the per-value code) and the exponents powf treats apart.
    for (float gamma : {0.0573f, 0.3f, 0.62f, 1.0f, 1.7f, 2.5f, 40.0f, -0.7f, 0.0f, kNaN, kInf})
        for (float top : {bmax, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "gamma " << gamma << " bmax " << top);
            for_lengths(b.size(), [&](int, int n) {
                std::vector<float> out(b.begin(), b.begin() + n), ref(n);
                for (int i = 0; i < n; ++i) ref[i] = tg::gamma_target(b[i], gamma, top);
                tg::gamma_row(out.data(), n, gamma, top);
                expect_same_bits(out, ref, n);
            });
        }
}

// A smooth, non-linear mapping of the chromatic plane.
class _swirl final : public zel::transformation::grid::_converter_itf<zel::transformation::grid::_point_2d> {
public:
    zel::transformation::grid::_point_2d convert(
        const zel::transformation::grid::_point_2d& p) const override {
        return {0.8f * p.e - 0.3f * p.f * p.f + 0.01f, 0.7f * p.f + 0.2f * std::sin(3.0f * p.e)};
    }
};

TEST(VectorPaths, GridLookupRowEqualsTheLookupOfEachPixel) {
    using namespace zel::transformation::grid;
    std::vector<float> e, f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> inside(-1.6f, 1.6f);
    for (int i = 0; i < 5000; ++i) {
        e.push_back(inside(rng));
        f.push_back(inside(rng));
    }
    const float hostile[] = {kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, -1.0f, 1.0f, 0.0f, -0.0f,
                             1e-30f, 2.0f, -2.0f, 1.0f + 1.0f / 7, -1.0f - 1.0f / 7, 1e9f};
    for (float x : hostile)
        for (float y : hostile) {
            e.push_back(x);
            f.push_back(y);
        }
    std::shuffle(e.begin(), e.end(), rng);
    const _swirl swirl;
    for (int N : {1, 7, 100}) {
        SCOPED_TRACE(N);
        const _grid<_point_2d> grid(N, swirl);
        for_lengths(e.size(), [&](int, int n) {
            std::vector<float> ve(e.begin(), e.begin() + n), vf(f.begin(), f.begin() + n);
            std::vector<float> re(n), rf(n);
            for (int i = 0; i < n; ++i) {
                const _point_2d p = grid.lookup({e[i], f[i]});
                re[i] = p.e;
                rf[i] = p.f;
            }
            lookup_row(grid, ve.data(), vf.data(), n);
            expect_same_bits(ve, re, n);
            expect_same_bits(vf, rf, n);
        });
    }
}

TEST(VectorPaths, PlaneMaximumIsTheFirstLargestValueOfEachRowInOrder) {
    // Row by row the maximum is the value "if (p > m) m = p" keeps: NaN
    // never, and of +0 and -0 the one met first.
    struct row_case {
        std::vector<float> values;
        float expected;
    };
    const std::vector<row_case> cases = {
        {{-0.0f, 0.0f, -1, -2, -3, -4, -5, -6, -7}, -0.0f},
        {{0.0f, -0.0f, -1, -2, -3, -4, -5, -6, -7}, 0.0f},
        {{-1, -2, -3, -4, -5, -0.0f, 0.0f, -0.0f, 0.0f, -3}, -0.0f},
        {{-1, -2, -3, -4, 0.0f, -0.0f, -6, -7, -8}, 0.0f},
        {{kNaN, kNaN, kNaN, kNaN, kNaN}, -FLT_MAX},
        {{kNaN, 3, kNaN, 7.5f, kNaN, 2, kNaN, 1, 7.5f, kNaN}, 7.5f},
        {{-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf}, -FLT_MAX},
        {{1, 2, 3, 4, 5, 6, 7, 8, kInf}, kInf},
    };
    for (const row_case& c : cases) {
        zel::_channel<float> plane(static_cast<int>(c.values.size()), 1);
        std::memcpy(plane[0], c.values.data(), sizeof(float) * c.values.size());
        EXPECT_EQ(bits(zel::transformation::wand::plane_max(plane)), bits(c.expected));
    }
}

}  // namespace
