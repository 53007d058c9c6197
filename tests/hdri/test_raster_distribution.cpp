// The value distribution of a float raster: bins, cumulative table and their
// linear inverses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/hdri/raster_distribution.h>

using zel::hdri::_raster_distribution;

namespace {

// Gives count floats uniform in [0, 1) from a fixed seed, so every run sees the same raster.
std::vector<float> random_raster(std::int64_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(count));
    for (auto& x : v)
        x = u(gen);
    return v;
}

}  // namespace

TEST(RasterDistribution, ConstantHalf) {
    const std::vector<float> v(3000, 0.5f);
    // All 3000 samples of 0.5 fall in one bin, so the fraction below is 0 just under it and 1 just
    // over it, and the median lands inside that bin at 32768.5 / 65535, about 0.50001.
    const _raster_distribution d(static_cast<std::int64_t>(v.size()), v.data());
    EXPECT_EQ(d.fraction_below(0.49f), 0.0f);
    EXPECT_EQ(d.fraction_below(0.51f), 1.0f);
    EXPECT_FLOAT_EQ(d.quantile(0.5f), static_cast<float>(32768.5 / 65535.0));
    EXPECT_EQ(d.maximum(), 0.5f);
}

TEST(RasterDistribution, SamplesAboveOneLandInTheLastBin) {
    // Every sample at or above 1 counts in the last bin, whose first value is the whole share 1.0;
    // the fraction below grows linearly across that bin, reaching 0.5 at its middle, while
    // maximum() still reports 100.
    const std::vector<float> v = {1.5f, 2.0f, 7.0f, 1.0f, 100.0f};
    const _raster_distribution d(static_cast<std::int64_t>(v.size()), v.data());
    EXPECT_EQ(d.bin(65535).first, 1.0f);
    EXPECT_EQ(d.bin(65535).second, 0.0f);
    EXPECT_EQ(d.fraction_below(65534.9f / 65536.0f), 0.0f);
    EXPECT_NEAR(d.fraction_below(65535.5f / 65536.0f), 0.5f, 1e-6);
    for (float q : {1e-6f, 0.3f, 1.0f})
        EXPECT_EQ(d.quantile(q), 1.0f) << q;
    EXPECT_EQ(d.maximum(), 100.0f);
}

TEST(RasterDistribution, EndsAndHostileValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, -3, -infinity and 0 go to bin 0, which is 4 of 7 samples, and infinity goes to the last
    // bin, which is 1 of 7; NaN queries give 0, and quantile(1.5) is clamped to 1.
    const std::vector<float> v = {-3.0f, 0.0f, 0.25f, nan, inf, -inf, 0.75f};
    const _raster_distribution d(static_cast<std::int64_t>(v.size()), v.data());
    EXPECT_EQ(d.fraction_below(1.0f), 1.0f);
    EXPECT_EQ(d.quantile(0.0f), 0.0f);
    EXPECT_EQ(d.fraction_below(-1.0f), 0.0f);
    EXPECT_EQ(d.fraction_below(nan), 0.0f);
    EXPECT_EQ(d.quantile(nan), 0.0f);
    EXPECT_EQ(d.quantile(1.5f), 1.0f);
    EXPECT_EQ(d.maximum(), inf);
    // NaN and the negatives sit in bin 0, the infinity in the last bin.
    EXPECT_NEAR(d.bin(0).first, 4.0 / 7.0, 1e-6);
    EXPECT_NEAR(d.bin(65535).first, 1.0 / 7.0, 1e-6);

    // An empty raster with a null pointer is accepted: the fraction below is always 0 and every
    // quantile is 1.
    const _raster_distribution empty(0, nullptr);
    EXPECT_EQ(empty.fraction_below(0.5f), 0.0f);
    EXPECT_EQ(empty.quantile(0.5f), 1.0f);
}

TEST(RasterDistribution, QuantileInvertsFractionBelow) {
    const std::vector<float> v = random_raster(4'000'000, 7);
    const _raster_distribution d(static_cast<std::int64_t>(v.size()), v.data());
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.001f, 0.999f);
    // Each x maps to bin x * 65536, and the round trip through fraction_below and quantile must
    // come back within a relative error of 2e-5.
    for (int i = 0; i < 2000; ++i) {
        const float x = u(gen);
        const int bin = static_cast<int>(x * 65536.0f);
        if (d.bin(bin).first == 0.0f)
            continue;  // an empty bin has no inverse inside it
        const float back = d.quantile(d.fraction_below(x));
        EXPECT_NEAR(back, x, 2e-5 * x) << x;
    }
}

TEST(RasterDistribution, SameTableWithOneAndEightThreads) {
    // The table compared covers both values of every bin plus the maximum, built from 3,000,017
    // samples, and must be exactly equal with one and with eight threads.
    const std::vector<float> v = random_raster(3'000'017, 3);
    auto table = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const _raster_distribution d(static_cast<std::int64_t>(v.size()), v.data());
        std::vector<float> t;
        for (int i = 0; i < _raster_distribution::bins; ++i) {
            t.push_back(d.bin(i).first);
            t.push_back(d.bin(i).second);
        }
        t.push_back(d.maximum());
        return t;
    };
    EXPECT_EQ(table(1), table(8));
}
