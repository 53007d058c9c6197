// The vector exp, log and pow (core/utils/libm_avx2.h) against the C
// library's expf, logf and powf, bit for bit, over the ranges the kernels
// feed them: sweeps through the bit patterns of every binade, plus edges.
#include <gtest/gtest.h>

#include <zel/utils/cpu_features.h>

#include "core/utils/libm_avx2.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

float from_bits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Every stride-th bit pattern from first to last (both included).
std::vector<float> sweep(std::uint32_t first, std::uint32_t last, std::uint32_t stride) {
    std::vector<float> v;
    for (std::uint64_t u = first; u <= last; u += stride) v.push_back(from_bits(std::uint32_t(u)));
    v.push_back(from_bits(last));
    while (v.size() % 8) v.push_back(from_bits(last));
    return v;
}

#if ZEL_LIBM_AVX2

using namespace zel::utils::libm_avx2;

enum class fn { exp, log, pow };

// The vector results of f over v; `big` marks the pow lanes left to the
// scalar code.
__attribute__((target("avx2,fma"))) void run(fn f, const std::vector<float>& v, float y,
                                             std::vector<float>& out, std::vector<float>& big) {
    out.resize(v.size());
    big.assign(v.size(), 0.0f);
    const __m256d yd = _mm256_set1_pd(y);
    for (std::size_t i = 0; i < v.size(); i += 8) {
        const __m256 x = _mm256_loadu_ps(v.data() + i);
        __m256 r;
        if (f == fn::exp) {
            r = exp8(x);
        } else if (f == fn::log) {
            r = log8(x);
        } else {
            __m256 b;
            r = pow8(x, yd, b);
            _mm256_storeu_ps(big.data() + i, b);
        }
        _mm256_storeu_ps(out.data() + i, r);
    }
}

// The number of values where the vector result differs from the scalar one
// (the first few printed).
int differences(fn f, std::vector<float> v, float y = 0.0f, int* skipped = nullptr) {
    while (v.size() % 8) v.push_back(v.back());
    std::vector<float> out, big;
    run(f, v, y, out, big);
    int count = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (bits(big[i]) != 0) {
            if (skipped) ++*skipped;
            continue;
        }
        const float ref = f == fn::exp   ? std::exp(v[i])
                          : f == fn::log ? std::log(v[i])
                                         : std::pow(v[i], y);
        if (bits(ref) != bits(out[i]) && count++ < 5)
            ADD_FAILURE() << std::hexfloat << "x " << v[i] << " y " << y << ": library " << ref
                          << ", vector " << out[i];
    }
    return count;
}

class LibmAvx2 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zel::utils::has_avx2_fma()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
    }
};

TEST_F(LibmAvx2, ExpEqualsTheLibraryOnTheNegativeRange) {
    // -0 down to -110: through the underflow to zero, which the kernels fence
    // off below ln(2^-150) themselves.
    EXPECT_EQ(differences(fn::exp, sweep(0x80000001u, bits(-110.0f), 211)), 0);
    EXPECT_EQ(differences(fn::exp, {-0.0f, -FLT_MIN, -1e-30f, -0.5f, -1.0f, -87.5f, -88.0f,
                                    -0x1.9fe368p6f, -103.0f, -104.0f, -FLT_EPSILON, -2.0f}),
              0);
}

TEST_F(LibmAvx2, ExpEqualsTheLibraryOnThePositiveRangeBelowOverflow) {
    // +0 up to 88, where b -> B takes it (every table entry, both lane halves).
    EXPECT_EQ(differences(fn::exp, sweep(0x00000001u, bits(88.0f), 197)), 0);
    EXPECT_EQ(differences(fn::exp, {0.0f, FLT_MIN, 1e-30f, 0.5f, 1.0f, 0x1.62e43p-1f, 10.0f, 87.5f}), 0);
}

TEST_F(LibmAvx2, LogEqualsTheLibraryForNormalPositiveValues) {
    EXPECT_EQ(differences(fn::log, sweep(0x00800000u, 0x7f7fffffu, 499)), 0);
    EXPECT_EQ(differences(fn::log, {FLT_MIN, 1.0f, std::nextafter(1.0f, 0.0f), 0.5f, 2.0f,
                                    0x1.66p-1f, 0x1.67p-1f, FLT_MAX}),
              0);
}

TEST_F(LibmAvx2, PowEqualsTheLibraryFromTheSmallestNormalToOne) {
    // Exponents as the contrast gammas of the dynamic range mappings, and
    // beyond; lanes with |y log2 x| >= 126 are the scalar code's.
    for (float y : {0.0573f, 0.3f, 0.5f, 0.8571f, 0.99999f, 1.0f, 1.7f, 2.0f, 5.5f, -0.7f}) {
        SCOPED_TRACE(y);
        int skipped = 0;
        EXPECT_EQ(differences(fn::pow, sweep(0x00800000u, 0x3f800000u, 1009), y, &skipped), 0);
        if (y > -1.0f && y < 1.0f) {
            EXPECT_EQ(skipped, 0);
        }
        EXPECT_EQ(differences(fn::pow, {FLT_MIN, 1.0f, std::nextafter(1.0f, 0.0f), 0.5f, 1e-20f},
                              y),
                  0);
    }
}

#endif

}  // namespace
