// Bitmaps: sample conversions, layout, concurrent row writes, the "rgb24"
// form and the size limits.
#include <gtest/gtest.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tag_object.h>
#include <zel/threads.h>
#include <zel/utils/base64.h>
#include <zel/utils/cpu_features.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "color/icc_test_profiles.h"

using namespace zel::image;

namespace {

// Registers the colour converters and detects processor features once, before any test runs.
// has_sse and the choice of path depend on this detection.
class converters_environment : public ::testing::Environment {
public:
    void SetUp() override {
        zel::color::register_converters();
        zel::utils::detect_cpu_features();
    }
};
// Registering during static initialisation puts the environment in place before the tests start.
// Google Test takes ownership of the object.
const auto* const converters = ::testing::AddGlobalTestEnvironment(new converters_environment);

// Metadata in built-in sRGB, which gives three channels per pixel.
std::unique_ptr<_bitmap_image_meta> rgb_meta(int width, int height) {
    return std::make_unique<_bitmap_image_meta>(width, height,
                                                zel::color::make_colorspace_sRGB(true));
}

// Metadata with a minimal ICC profile of the given data colour space signature. The signature
// decides the channel count, as the channel test shows.
std::unique_ptr<_bitmap_image_meta> icc_meta(int width, int height, const char* data_colorspace) {
    return std::make_unique<_bitmap_image_meta>(
        width, height, zel::color::make_colorspace_ICC(icc_test::minimal_profile(data_colorspace)));
}

_float_row row_of(std::initializer_list<float> values) {
    _float_row row(static_cast<std::int64_t>(values.size()));
    std::int64_t i = 0;
    for (float v : values) row[i++] = v;
    return row;
}

// Returns the message of a runtime error, the message prefixed with "other: " for any other
// standard exception, or "<nothing raised>" when f returns normally.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "<nothing raised>";
}

const float qnan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// One row of a 2 x 1 RGB image: six values written, the codes stored and the
// values read back.
struct write_case {
    float value;
    int code8;
    int code16;
};
// The expected codes are value * 255 or value * 65535, rounded to nearest with halves up and
// clamped to the range, and NaN maps to the top code. For 1/255 the 16-bit code is 65535 / 255 =
// 257. For 0.4/255 it is 0.4 * 257 = 102.8, which rounds to 103.
const write_case write_cases[] = {
    {0.0f, 0, 0},
    {1.0f, 255, 65535},
    {0.999f, 255, 65469},  // 254.745 and 65469.465: nearest code
    {0.5f, 128, 32768},    // 127.5 and 32767.5: halves round up
    {0.25f, 64, 16384},    // 63.75 and 16383.75
    {1.0f / 255.0f, 1, 257},
    {0.4f / 255.0f, 0, 103},  // 0.4 of an 8-bit step rounds down
    {2.0f, 255, 65535},
    {inf, 255, 65535},
    {-0.5f, 0, 0},
    {-inf, 0, 0},
    {-0.001f, 0, 0},
    {qnan, 255, 65535},
};

// Picks the expected column for the sample type. Only the two specialisations exist, so any other
// type fails to link.
template <typename T>
int code_of(const write_case& c);
template <>
int code_of<unsigned char>(const write_case& c) {
    return c.code8;
}
template <>
int code_of<unsigned short>(const write_case& c) {
    return c.code16;
}

// Runs a check on the vector path (where the processor has one) and on the
// scalar path.
template <typename F>
void on_both_paths(F&& check) {
    {
        // The first run takes whatever path the processor allows, so on a machine without SSE both
        // runs use the scalar path.
        SCOPED_TRACE(zel::utils::has_sse() ? "vector path" : "scalar path (no SSE)");
        check();
    }
    // The guard forces the scalar path for the rest of this function, which covers the second run.
    zel::utils::_force_scalar_guard scalar;
    SCOPED_TRACE("scalar path");
    check();
}

template <typename T>
void check_integer_writes(double top) {
    // A row long enough for the vector body and a scalar tail.
    const int width = 13;
    // Thirteen pixels give 39 samples per row.
    const std::int64_t n = 3 * width;
    _bitmap_image_common<T> image(rgb_meta(width, 1));
    // The same image is reused for every case. Each write covers the whole row, so no code from an
    // earlier case survives.
    for (const write_case& c : write_cases) {
        SCOPED_TRACE(c.value);
        _float_row row(n);
        for (std::int64_t i = 0; i < n; ++i) row[i] = c.value;
        image.write_scan(0, row);
        for (std::int64_t i = 0; i < n; ++i)
            ASSERT_EQ(int(image.get_buffer()[i]), code_of<T>(c)) << i;
        _float_row back(n);
        image.read_scan(0, back);
        // Reading divides the code by the top code, so 0.5 comes back as 128 / 255.
        for (std::int64_t i = 0; i < n; ++i) ASSERT_NEAR(back[i], code_of<T>(c) / top, 1e-7) << i;
    }
}

}  // namespace

TEST(BitmapImage, IntegerWritesRoundToNearestAndClamp) {
    on_both_paths([] {
        check_integer_writes<unsigned char>(255.0);
        check_integer_writes<unsigned short>(65535.0);
    });
}

template <typename T>
void check_paths_agree() {
    // Values around every rounding edge, beyond the range and not finite.
    const int width = 4001;
    // 4001 pixels give 12003 samples.
    const std::int64_t n = 3 * std::int64_t(width);
    _float_row row(n);
    const float specials[] = {qnan, inf, -inf, -0.0f, 0.0f, 1e30f, -1e30f, 1.0f, 0.5f};
    for (std::int64_t i = 0; i < n; ++i)
        row[i] = i % 50 == 0 ? specials[(i / 50) % 9] : float(i - 200) / float(n - 1000);
    _bitmap_image_common<T> vector_image(rgb_meta(width, 1)), scalar_image(rgb_meta(width, 1));
    _float_row vector_back(n), scalar_back(n);
    vector_image.write_scan(0, row);
    vector_image.read_scan(0, vector_back);
    {
        zel::utils::_force_scalar_guard scalar;
        scalar_image.write_scan(0, row);
        scalar_image.read_scan(0, scalar_back);
    }
    for (std::int64_t i = 0; i < n; ++i) {
        // Both the codes and the read-back floats must match exactly, not within a tolerance.
        ASSERT_EQ(vector_image.get_buffer()[i], scalar_image.get_buffer()[i]) << i << " " << row[i];
        ASSERT_EQ(vector_back[i], scalar_back[i]) << i;
    }
}

TEST(BitmapImage, VectorAndScalarPathsGiveIdenticalSamples) {
    // Without SSE both images would take the scalar path, and the comparison would prove nothing.
    if (!zel::utils::has_sse()) GTEST_SKIP() << "no vector path on this processor";
    check_paths_agree<unsigned char>();
    check_paths_agree<unsigned short>();
}

TEST(BitmapImage, FloatSamplesAreCopiedBothWays) {
    _bitmap_image_common<float> image(rgb_meta(2, 1));
    // A float bitmap stores out-of-range values such as 2.0, -0.5 and 1e30 unchanged.
    const float values[6] = {1.0f, 0.999f, 2.0f, -0.5f, qnan, 1e30f};
    image.write_scan(0, row_of({values[0], values[1], values[2], values[3], values[4], values[5]}));
    _float_row back(6);
    image.read_scan(0, back);
    for (int i = 0; i < 6; ++i) {
        // NaN never compares equal to itself, so it is checked with isnan.
        if (std::isnan(values[i])) {
            EXPECT_TRUE(std::isnan(image.get_buffer()[i]));
            EXPECT_TRUE(std::isnan(back[i]));
        } else {
            EXPECT_EQ(image.get_buffer()[i], values[i]);
            EXPECT_EQ(back[i], values[i]);
        }
    }
    EXPECT_TRUE(image.is_float());
}

TEST(BitmapImage, ReadsScaleByTheTopCode) {
    on_both_paths([] {
        _bitmap_image_common<unsigned char> img8(rgb_meta(1, 1));
        img8.get_buffer()[0] = 0;
        img8.get_buffer()[1] = 255;
        img8.get_buffer()[2] = 51;
        _float_row r8(3);
        img8.read_scan(0, r8);
        EXPECT_EQ(r8[0], 0.0f);
        EXPECT_EQ(r8[1], 1.0f);
        // 51 / 255 and 13107 / 65535 are both exactly one fifth, so each float result lies within
        // rounding of 0.2f.
        EXPECT_NEAR(r8[2], 0.2f, 1e-7);
        EXPECT_FALSE(img8.is_float());

        _bitmap_image_common<unsigned short> img16(rgb_meta(1, 1));
        img16.get_buffer()[0] = 0;
        img16.get_buffer()[1] = 65535;
        img16.get_buffer()[2] = 13107;
        _float_row r16(3);
        img16.read_scan(0, r16);
        EXPECT_EQ(r16[0], 0.0f);
        EXPECT_EQ(r16[1], 1.0f);
        EXPECT_NEAR(r16[2], 0.2f, 1e-7);
        EXPECT_FALSE(img16.is_float());
    });
}

template <typename T>
void check_every_code_round_trips(int codes) {
    // One row of every code, then write -> read -> write into the next row.
    const int width = codes / 3 + 1;
    _bitmap_image_common<T> image(rgb_meta(width, 2));
    const std::int64_t n = std::int64_t(width) * 3;
    for (std::int64_t i = 0; i < n; ++i) image.get_buffer()[i] = static_cast<T>(i % codes);
    _float_row row(n);
    image.read_scan(0, row);
    // Writing back the floats that were read must reproduce every code, and reading that row must
    // give the same floats. Read and write are therefore exact inverses on codes.
    image.write_scan(1, row);
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(image.get_buffer()[n + i], image.get_buffer()[i]) << i;
    _float_row again(n);
    image.read_scan(1, again);
    for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(again[i], row[i]) << i;
}

TEST(BitmapImage, EveryIntegerCodeSurvivesWriteReadWrite) {
    on_both_paths([] {
        check_every_code_round_trips<unsigned char>(256);
        check_every_code_round_trips<unsigned short>(65536);
    });
}

TEST(BitmapImage, SamplesAreInterleavedRowMajor) {
    // 3 x 2 RGB: channel k of pixel (x, y) at (y * 3 + x) * 3 + k.
    _bitmap_image_common<unsigned char> image(rgb_meta(3, 2));
    EXPECT_EQ(image.get_buffer().count(), 18);
    for (int y = 0; y < 2; ++y) {
        _float_row row(9);
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = float(y * 100 + x * 10 + k) / 255.0f;
        image.write_scan(y, row);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(image.get_buffer()[(y * 3 + x) * 3 + k], y * 100 + x * 10 + k);
}

TEST(BitmapImage, ChannelCountComesFromTheColourSpace) {
    const struct {
        const char* data_colorspace;
        int channels;
    } cases[] = {{"GRAY", 1}, {"2CLR", 2}, {"RGB ", 3}, {"CMYK", 4}, {"FCLR", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_colorspace);
        _bitmap_image_common<unsigned short> image(icc_meta(5, 4, c.data_colorspace));
        EXPECT_EQ(image.get_channels(), c.channels);
        // The buffer holds the channel count times the 5 * 4 = 20 pixels.
        EXPECT_EQ(image.get_buffer().count(), std::int64_t(c.channels) * 20);
        EXPECT_EQ(image.get_type(), IMGTYPE_BITMAP);
        EXPECT_EQ(image.get_meta().get_width(), 5);
        EXPECT_EQ(image.get_meta().get_height(), 4);
        EXPECT_EQ(image.get_meta_ptr(), &image.get_meta());
    }
}

TEST(BitmapImage, MetadataOwnsAndExposesItsColourSpace) {
    auto cs = zel::color::make_colorspace_sRGB(false);
    const zel::color::_colorspace* raw = cs.get();
    auto meta = std::make_unique<_bitmap_image_meta>(2, 2, std::move(cs));
    // The metadata keeps the very colour space object passed in, and the image keeps that
    // metadata. A state set before the image is built is therefore seen through the image.
    EXPECT_EQ(&meta->get_colorspace(), raw);
    meta->get_colorspace().set_state(zel::color::_colorspace::STATE_DEVICE);
    const _bitmap_image_common<float> image(std::move(meta));
    EXPECT_EQ(&image.get_meta().get_colorspace(), raw);
    EXPECT_EQ(image.get_meta().get_colorspace().get_state(), zel::color::_colorspace::STATE_DEVICE);
}

TEST(BitmapImage, DifferentRowsAreWrittenConcurrently) {
    const int width = 257, height = 600;
    _bitmap_image_common<unsigned short> image(rgb_meta(width, height));
    const std::int64_t n = std::int64_t(width) * 3;
    // parallel_for hands each task a half-open range of rows. Each task has its own row buffer,
    // and no two tasks write the same row.
    zel::threads::parallel_for(0, height, [&](int begin, int end) {
        _float_row row(n);
        for (int y = begin; y < end; ++y) {
            // Each code (y * 7 + i) divided by 65535 must come back exactly. The largest is 599 *
            // 7 + 770 = 4963, so the modulo never wraps.
            for (std::int64_t i = 0; i < n; ++i) row[i] = float((y * 7 + i) % 65536) / 65535.0f;
            image.write_scan(y, row);
        }
    });
    for (int y = 0; y < height; ++y)
        for (std::int64_t i = 0; i < n; ++i)
            ASSERT_EQ(image.get_buffer()[y * n + i], (y * 7 + i) % 65536) << y << " " << i;
}

TEST(BitmapImage, Rgb24FormOfATwoByOneImage) {
    _bitmap_image_uint8 image(rgb_meta(2, 1));
    image.write_scan(0, row_of({1.0f, 0.0f, 0.5f, 10 / 255.0f, 20 / 255.0f, 30 / 255.0f}));
    EXPECT_EQ(image.get_type_name(), "rgb24");
    // The rgb24 form is the width and the height as four big-endian bytes each, followed by the
    // samples. Here 1.0, 0.0 and 0.5 become 0xff, 0x00 and 0x80, and 10, 20 and 30 out of 255
    // become 0x0a, 0x14 and 0x1e.
    const std::string bytes = image.serialize();
    EXPECT_EQ(bytes, std::string("\x00\x00\x00\x02\x00\x00\x00\x01\xff\x00\x80\x0a\x14\x1e", 14));

    // The object tag carries the type name, a size of one and the serialised bytes in base64.
    const zel::image::_meta_tag tag = zel::image::object_to_meta_tag(image);
    EXPECT_EQ(tag.get_type(), "meta::type::object::rgb24");
    EXPECT_EQ(tag.get_size(), 1);
    EXPECT_EQ(zel::utils::base64_decode(tag.get_data()), bytes);
}

TEST(BitmapImage, Rgb24SizesAreBigEndianAndRowsHaveNoGaps) {
    _bitmap_image_uint8 image(rgb_meta(300, 2));
    for (std::int64_t i = 0; i < 1800; ++i)
        image.get_buffer()[i] = static_cast<unsigned char>(i * 13);
    const std::string bytes = image.serialize();
    ASSERT_EQ(bytes.size(), 8u + 1800u);
    // 300 is 0x012c. The 1800 samples of both rows follow with no padding between them.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x01\x2c\x00\x00\x00\x02", 8));
    for (std::size_t i = 0; i < 1800; ++i)
        ASSERT_EQ(static_cast<unsigned char>(bytes[8 + i]), static_cast<unsigned char>(i * 13));
}

TEST(BitmapImage, SerialisingAnImageWithoutThreeChannelsIsRefused) {
    for (const char* cs : {"GRAY", "2CLR", "CMYK"}) {
        SCOPED_TRACE(cs);
        _bitmap_image_uint8 image(icc_meta(2, 1, cs));
        // Only three-channel images can take the rgb24 form.
        EXPECT_EQ(error_of([&] { image.serialize(); }), "Can't serialize non-24bit image");
    }
}

// Each refused case is over 1048576 pixels on a side or over 2^31 pixels in all. 46341 * 46341 =
// 2147488281 is just over 2^31 = 2147483648, and 65536 * 32769 exceeds 2^31 by 65536. Zero sizes
// are allowed.
TEST(BitmapImage, ImagesBeyondTheSizeLimitsAreRefused) {
    const struct {
        int width, height;
        bool refused;
    } cases[] = {
        {1048577, 1, true}, {1, 1048577, true},  {65536, 32769, true}, {46341, 46341, true},
        {0, 0, false},      {0, 1048576, false}, {5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string error =
            error_of([&] { _bitmap_image_common<float> image(rgb_meta(c.width, c.height)); });
        EXPECT_EQ(error, c.refused ? "Image is too large" : "<nothing raised>");
    }
    // The limits themselves, without allocating.
    EXPECT_EQ(error_of([] { check_image_size(1048576, 2048); }), "<nothing raised>");
    // 1048576 * 2048 is exactly 2^31 and is accepted; one more row goes past it.
    EXPECT_EQ(error_of([] { check_image_size(1048576, 2049); }), "Image is too large");
    EXPECT_EQ(error_of([] { check_image_size(std::int64_t(1) << 40, 1); }), "Image is too large");
}

TEST(BitmapImage, NegativeSizesFailAnAssertion) {
    try {
        // A negative size fails an assertion, which is a logic error, rather than raising the
        // runtime "too large" error.
        _bitmap_image_common<float> image(rgb_meta(-1, 4));
        FAIL();
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion '( width >= 0 ) && ( height >= 0 )'");
    }
}

namespace {
// A 16-bit bitmap that reports the RAW image type, as the RAW raster does.
class raw_like : public _bitmap_image_common<unsigned short> {
public:
    // Passes IMGTYPE_RAW, so the reported type differs while the buffer and conversions stay those
    // of a 16-bit bitmap.
    explicit raw_like(std::unique_ptr<_generic_image_meta> meta)
        : _bitmap_image_common<unsigned short>(std::move(meta), IMGTYPE_RAW) {}
};
}  // namespace

TEST(BitmapImage, DerivedRasterReportsItsOwnType) {
    raw_like image(rgb_meta(2, 2));
    EXPECT_EQ(image.get_type(), IMGTYPE_RAW);
    const _generic_image& generic = image;
    // The derived raster still works both as a bitmap source and as a bitmap destination.
    EXPECT_NE(dynamic_cast<const _bitmap_image_source*>(&generic), nullptr);
    EXPECT_NE(dynamic_cast<const _bitmap_image_dest*>(&generic), nullptr);
    image.write_scan(1, row_of({1, 0, 0, 0, 0, 1}));
    // Row 1 of a two-pixel-wide image starts at sample 2 * 3 = 6, and 1.0 becomes 65535.
    EXPECT_EQ(image.get_buffer()[6], 65535);
}

TEST(BitmapImage, ParkedSamplesComeBackUnchanged) {
    _bitmap_image_common<float> image(rgb_meta(4, 4));
    for (std::int64_t i = 0; i < 48; ++i) image.get_buffer()[i] = float(i) * 0.5f;
    // unload drops the sample memory, which shows as a null data pointer. load brings it back with
    // the same contents.
    image.get_buffer().unload();
    EXPECT_EQ(image.get_buffer().data(), nullptr);
    image.get_buffer().load();
    _float_row row(12);
    image.read_scan(3, row);
    // Row 3 of a 4 x 4 image starts at sample 36, which held 36 * 0.5.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(row[i], float(36 + i) * 0.5f);
}
