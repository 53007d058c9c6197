// The logarithmic brightness histogram: bins, spreading, the cumulative
// table and its inverse, and the well-exposed test of a merge source.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/hdri/rgb_histogram.h>

namespace {

using zel::hdri::_rgb_histogram;
using bitmap = zel::image::_bitmap_image_common<float>;

// Copies rgb, which must hold w * h interleaved RGB floats, into a new float bitmap so that a
// histogram can be built from known values.
std::unique_ptr<bitmap> make_histogram_bitmap(int w, int h, const std::vector<float>& rgb) {
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(
        w, h, zel::color::make_colorspace_sRGB(false));
    auto image = std::make_unique<bitmap>(std::move(meta));
    std::memcpy(image->get_buffer().data(), rgb.data(), rgb.size() * sizeof(float));
    return image;
}

// The cases fit 64 bins per octave over log2 from -16 to 0. 2^-8 gives (-8 + 16) * 64 = 512 and
// 0.5 gives 15 * 64 = 960. 1.0, 4.0 and infinity clamp to the top bin 1023. Zero, negatives, NaN
// and values at or below 2^-16 land in bin 0.
TEST(RgbHistogram, Bins) {
    struct {
        float sample;
        int bin;
    } cases[] = {{1.0f, 1023}, {4.0f, 1023}, {0.0f, 0},           {std::ldexp(1.0f, -16), 0},
                 {std::ldexp(1.0f, -8), 512}, {-1.0f, 0},          {NAN, 0},
                 {std::ldexp(1.0f, -20), 0},  {0.5f, 960},         {INFINITY, 1023}};
    for (const auto& c : cases)
        EXPECT_EQ(_rgb_histogram::bin_of(c.sample), c.bin) << c.sample;
}

TEST(RgbHistogram, TableBinsEqualLogBins) {
    // Every 3rd float over (2^-17, 2), and both sides of every bin edge.
    const char* every = std::getenv("ZEL_HISTOGRAM_EXHAUSTIVE");
    // Setting the environment variable to any value makes the scan visit every float instead of
    // every third one.
    const std::uint32_t step = every ? 1 : 3;
    int mismatches = 0;
    // The scan stops after ten mismatches, so one broken range does not flood the output.
    for (std::uint32_t bits = 0x37000000u; bits < 0x40000000u && mismatches < 10; bits += step) {
        const float x = std::bit_cast<float>(bits);
        if (_rgb_histogram::bin_of(x) != _rgb_histogram::bin_of_by_log(x)) {
            ADD_FAILURE() << x;
            ++mismatches;
        }
    }
    for (int i = 1; i < 1024; ++i) {
        // Bin i begins half a bin below its centre, at log2 = -16 + (i - 0.5) / 64.
        const float edge = std::exp2(-16.0f + (i - 0.5f) / 64.0f);
        // Starts one float below the computed edge and steps upward through five consecutive
        // floats, so both sides of the edge are compared.
        for (float x = std::nextafter(edge, 0.0f), n = 0; n < 5; ++n, x = std::nextafter(x, 2.0f))
            EXPECT_EQ(_rgb_histogram::bin_of(x), _rgb_histogram::bin_of_by_log(x)) << x;
    }
}

TEST(RgbHistogram, OneBinSpreadsUpwards) {
    _rgb_histogram h;
    const int k = 512;
    // Thirty copies of 2^-8 put all of the mass in bin 512.
    for (int i = 0; i < 30; ++i)
        h.add(std::ldexp(1.0f, -8));
    h.finish();
    EXPECT_EQ(h.fraction_below(-16.0f + k / 64.0f), 0.0f);
    EXPECT_EQ(h.fraction_below(-9.0f), 0.0f);
    // Linear from bin k to the top.
    for (int j = k; j < 1024; j += 64)
        EXPECT_NEAR(h.fraction_below(-16.0f + j / 64.0f), (j - k) / 512.0, 1e-5) << j;
    EXPECT_EQ(h.fraction_below(0.0f), 1.0f);
}

TEST(RgbHistogram, LevelAtInvertsFractionBelow) {
    std::vector<float> rgb;
    for (int i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(std::ldexp(1.0f, -12) * std::pow(2.0f, 11.0f * i / 4096.0f + c * 0.1f));
    const _rgb_histogram h(*make_histogram_bitmap(64, 64, rgb));
    for (float x = -11.9f; x < -0.5f; x += 0.37f)
        EXPECT_NEAR(h.level_at(h.fraction_below(x)), x, 1e-3) << x;
    // The extreme fractions map to the ends of the range: fraction 0 gives level -16 and fraction
    // 1 gives level 0.
    EXPECT_EQ(h.level_at(0.0f), -16.0f);
    EXPECT_EQ(h.level_at(1.0f), 0.0f);
}

TEST(RgbHistogram, MaximumAndThreadIndependence) {
    std::vector<float> rgb(300 * 200 * 3);
    std::uint32_t s = 1;
    for (float& v : rgb) {
        // A linear congruential generator. Its top 24 bits divided by 2^24 give values in [0, 1).
        s = s * 1664525u + 1013904223u;
        v = (s >> 8) / 16777216.0f;
    }
    // This single sample above 1 must still be reported by max_value, although it falls in the
    // clamped top bin.
    rgb[777] = 3.5f;
    auto image = make_histogram_bitmap(300, 200, rgb);
    std::vector<float> one, eight;
    float m1, m8;
    {
        // The limit holds only while this object lives, so the histogram is built inside the
        // block. Its cumulative table must match the eight-thread one exactly.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        const _rgb_histogram h(*image);
        one = h.cumulative();
        m1 = h.max_value();
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        const _rgb_histogram h(*image);
        eight = h.cumulative();
        m8 = h.max_value();
    }
    EXPECT_EQ(one, eight);
    EXPECT_EQ(m1, 3.5f);
    EXPECT_EQ(m8, 3.5f);
}

TEST(RgbHistogram, Errors) {
    _rgb_histogram h;
    try {
        // Finishing a histogram that was never given a sample is refused.
        h.finish();
        FAIL();
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'm_samples != 0'");
    }
    h.add(0.5f);
    h.finish();
    try {
        // Once the histogram is finished, further samples are refused.
        h.add(0.5f);
        FAIL();
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'm_samples >= 0'");
    }
    // Each of these channel numbers is refused by both fraction_below and level_at.
    for (int channel : {0, 1, 2, 4}) {
        try {
            h.fraction_below(-1.0f, channel);
            FAIL();
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Unknown channel in histogram (should never happens)");
        }
        EXPECT_THROW(h.level_at(0.5f, channel), zel::_nvserror_logic);
    }
    // A source of zero pixels.
    auto empty = std::make_unique<bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
        0, 0, zel::color::make_colorspace_sRGB(false)));
    // A bitmap of zero pixels cannot be made into a histogram.
    EXPECT_THROW(_rgb_histogram{*empty}, zel::_nvserror_logic);
}

}  // namespace

// Values with counts give the histogram of a bitmap holding each value that
// many times (values never present are ignored, also for the maximum).
TEST(RgbHistogram, CountedValuesEqualBitmapOfThem) {
    // The counts total 69 samples, which fill 23 pixels of one row. 2.5 has a count of zero, so
    // the maximum is 1.0.
    const std::vector<float> values = {0.0f, 0x1p-17f, 0x1p-16f, 0.001f, 0.25f, 0.5f, 0.999f, 1.0f, 2.5f, -0.5f};
    const std::vector<std::int64_t> counts = {5, 1, 2, 40, 7, 0, 9, 3, 0, 2};
    std::vector<float> rgb;
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::int64_t k = 0; k < counts[i]; ++k) rgb.push_back(values[i]);
    ASSERT_EQ(rgb.size() % 3, 0u);
    auto image = make_histogram_bitmap(int(rgb.size() / 3), 1, rgb);
    const _rgb_histogram direct(*image);
    // The counted constructor takes parallel arrays of values and counts, plus their length.
    const _rgb_histogram counted(values.data(), counts.data(), int(values.size()));
    EXPECT_EQ(counted.bins(), direct.bins());
    EXPECT_EQ(counted.cumulative(), direct.cumulative());
    EXPECT_EQ(counted.max_value(), 1.0f);
    EXPECT_EQ(direct.max_value(), 1.0f);
}
