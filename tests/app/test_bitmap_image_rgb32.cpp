// The display bitmap: the byte conversion of write_scan, the channel orders,
// pixel reads, copies and its swap payload (checked with od).
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "helpers/image/bitmap_image_rgb32.h"

namespace {

// Passes width, height and an sRGB colourspace to the factory along with the channel order; the
// tests use orders 0, 1 and 2.
std::unique_ptr<_bitmap_image_rgb32> make_bitmap(int width, int height, int order) {
    return _bitmap_image_rgb32::create(
        std::make_unique<zel::image::_bitmap_image_meta>(width, height, zel::color::make_colorspace_sRGB(true)),
        order);
}

// Writes one row of (r, g, b) floats per pixel.
void write_row(_bitmap_image_rgb32& bitmap, int row, const std::vector<float>& rgb) {
    // The buffer is sized by the vector rather than by the bitmap width, so a test can hand
    // write_scan a row shorter than width times three.
    zel::image::_float_row buffer(std::int64_t(rgb.size()));
    std::copy(rgb.begin(), rgb.end(), buffer.data());
    bitmap.write_scan(row, buffer);
}

}  // namespace

// Each value is scaled by 255 and truncated, then clamped to 0..255: 0.5 gives 127.5 and becomes
// 127, and 254.99/255 becomes 254; NaN of either sign and minus infinity give 0, while 3.0 and
// infinity give 255.
TEST(BitmapImageRgb32, WriteScanTruncatesAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        unsigned char byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {-0.1f, 0}, {3.0f, 255}, {nan, 0},
                 {254.99f / 255.0f, 254}, {0.0f, 0}, {-nan, 0}, {std::numeric_limits<float>::infinity(), 255},
                 {-std::numeric_limits<float>::infinity(), 0}, {1.0f / 255.0f, 1}};
    for (const auto& c : cases) {
        auto bitmap = make_bitmap(1, 1, 0);
        write_row(*bitmap, 0, {c.value, c.value, c.value});
        const unsigned char* p = bitmap->get_data();
        EXPECT_EQ(p[0], c.byte) << c.value;
        EXPECT_EQ(p[1], c.byte) << c.value;
        EXPECT_EQ(p[2], c.byte) << c.value;
        // The fourth byte of each 32-bit pixel stays 0 whatever the input value.
        EXPECT_EQ(p[3], 0) << c.value;
    }
}

// The order only moves where the three channels sit in the stored bytes, so get_pixel must still
// return 10, 20, 30 for every order.
TEST(BitmapImageRgb32, ChannelOrdersPlaceBytesAndReadBackEqual) {
    // Channels 0, 1, 2 = 10/255, 20/255, 30/255 (plus a little, so the
    // truncation lands on the code).
    const std::vector<float> rgb = {10.2f / 255, 20.2f / 255, 30.2f / 255, 1, 0, 0.5f};
    const struct {
        int order;
        unsigned char bytes[3];
    } cases[] = {{0, {10, 20, 30}}, {1, {30, 20, 10}}, {2, {30, 10, 20}}};
    for (const auto& c : cases) {
        auto bitmap = make_bitmap(2, 1, c.order);
        EXPECT_EQ(bitmap->get_channel_order(), c.order);
        EXPECT_EQ(bitmap->get_channels(), 3);
        EXPECT_EQ(bitmap->get_type(), zel::image::IMGTYPE_BITMAP);
        write_row(*bitmap, 0, rgb);
        const unsigned char* p = bitmap->get_data();
        EXPECT_EQ(p[0], c.bytes[0]) << c.order;
        EXPECT_EQ(p[1], c.bytes[1]) << c.order;
        EXPECT_EQ(p[2], c.bytes[2]) << c.order;
        unsigned char r = 0, g = 0, b = 0;
        bitmap->get_pixel(0, 0, r, g, b);
        EXPECT_EQ(r, 10);
        EXPECT_EQ(g, 20);
        EXPECT_EQ(b, 30);
        // The second pixel checks the same conversion: 1 gives 255, 0 gives 0, and 0.5 truncates
        // to 127.
        bitmap->get_pixel(1, 0, r, g, b);
        EXPECT_EQ(r, 255);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, 127);
    }
}

TEST(BitmapImageRgb32, ShortRowFillsOnlyThePixelsItHolds) {
    auto bitmap = make_bitmap(3, 1, 0);
    // All 12 bytes (three 4-byte pixels) are set to 9 first, so any byte that write_scan touches
    // shows up in the comparison.
    std::memset(bitmap->get_data(), 9, 12);
    write_row(*bitmap, 0, {1, 1, 1, 0, 0});  // one whole pixel and a part
    // Only the first pixel changes. The two floats of the part pixel leave the second pixel's
    // bytes at 9, and the third pixel is never reached.
    const unsigned char want[12] = {255, 255, 255, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(bitmap->get_data(), want, 12), 0);
}

TEST(BitmapImageRgb32, GetPixelOutsideLeavesValues) {
    auto bitmap = make_bitmap(2, 2, 1);
    write_row(*bitmap, 0, {0, 0, 0, 0, 0, 0});
    write_row(*bitmap, 1, {0, 0, 0, 0, 0, 0});
    // Each pair lies one step outside the 2x2 bitmap on a different side; r, g and b start at 7,
    // 8, 9 so that an untouched output can be seen.
    for (const auto& xy : {std::pair{2, 0}, std::pair{0, -1}, std::pair{-1, 0}, std::pair{0, 2}}) {
        unsigned char r = 7, g = 8, b = 9;
        bitmap->get_pixel(xy.first, xy.second, r, g, b);
        EXPECT_EQ(r, 7);
        EXPECT_EQ(g, 8);
        EXPECT_EQ(b, 9);
    }
}

TEST(BitmapImageRgb32, NullBitmapAnswersNothing) {
    // These static forms take a pointer and give nullptr or 0 for a null bitmap instead of
    // dereferencing it.
    EXPECT_EQ(_bitmap_image_rgb32::get_data(nullptr), nullptr);
    EXPECT_EQ(_bitmap_image_rgb32::get_width(nullptr), 0);
    EXPECT_EQ(_bitmap_image_rgb32::get_height(nullptr), 0);
    auto bitmap = make_bitmap(3, 2, 0);
    EXPECT_EQ(_bitmap_image_rgb32::get_width(bitmap.get()), 3);
    EXPECT_EQ(_bitmap_image_rgb32::get_height(bitmap.get()), 2);
    EXPECT_EQ(_bitmap_image_rgb32::get_data(bitmap.get()), bitmap->get_data());
}

TEST(BitmapImageRgb32, CopyTakesPixelsExposureOrderAndColourSpace) {
    auto bitmap = make_bitmap(2, 1, 1);
    // The DPI tag set on the source is used to show what the copy does not take: the colourspace
    // name carries over, but the tag map does not.
    bitmap->get_meta().set_tag("DPI", zel::image::_meta_tag());
    write_row(*bitmap, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    bitmap->set_display_exposure(1.25f);
    _bitmap_image_rgb32 copy(*bitmap);
    EXPECT_EQ(copy.get_width(), 2);
    EXPECT_EQ(copy.get_height(), 1);
    EXPECT_EQ(copy.get_channel_order(), 1);
    EXPECT_EQ(copy.get_display_exposure(), 1.25f);
    // Eight bytes cover both 4-byte pixels. The distinct pointer on the next line shows that the
    // copy holds its own buffer.
    EXPECT_EQ(std::memcmp(copy.get_data(), bitmap->get_data(), 8), 0);
    EXPECT_NE(copy.get_data(), bitmap->get_data());
    EXPECT_STREQ(copy.get_meta().get_colorspace().get_name(), bitmap->get_meta().get_colorspace().get_name());
    EXPECT_EQ(copy.get_meta().get_tag_map().count("DPI"), 0u);
}

TEST(BitmapImageRgb32, TooLargeIsRefused) {
    try {
        // A width of 1 << 21 (2,097,152) with a height of 1 is rejected as too large.
        make_bitmap(1 << 21, 1, 0);
        FAIL() << "no error";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Image is too large");
    }
}

TEST(BitmapImageRgb32, SerializeWritesTheTwentyBytePayload) {
    auto bitmap = make_bitmap(2, 1, 0);
    write_row(*bitmap, 0, {1.0f, 0.5f, 0.0f, 0.2f, 0.4f, 0.6f});
    bitmap->set_display_exposure(-1.5f);
    bitmap->serialize();
    const QString file = bitmap->file_name();
    ASSERT_TRUE(QFile::exists(file));

    // od reads the file independently: three 32-bit ints, then as floats,
    // then as bytes.
    QProcess od;
    // -A d prints decimal offsets; d4, f4 and u1 print the same bytes as 32-bit ints, floats and
    // unsigned bytes, each on its own line, and only the first of these lines carries the offset.
    od.start("od", {"-A", "d", "-t", "d4", "-t", "f4", "-t", "u1", file});
    ASSERT_TRUE(od.waitForFinished(10000));
    ASSERT_EQ(od.exitCode(), 0);
    const QString text = QString::fromUtf8(od.readAllStandardOutput());
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // Offset 0: d4, f4, u1 lines of the first 16 bytes; offset 16 the rest;
    // then the end offset 20.
    ASSERT_GE(lines.size(), 7) << text.toStdString();
    // Width 2 and height 1 are the ints at offsets 0 and 4; floats[2] is the float at offset 8,
    // which holds the display exposure.
    const QStringList ints = lines[0].simplified().split(' ');
    ASSERT_EQ(ints.size(), 5) << text.toStdString();
    EXPECT_EQ(ints[0], "0000000");
    EXPECT_EQ(ints[1], "2");
    EXPECT_EQ(ints[2], "1");
    const QStringList floats = lines[1].simplified().split(' ');
    ASSERT_EQ(floats.size(), 4) << text.toStdString();
    EXPECT_EQ(floats[2].toFloat(), -1.5f);
    const QStringList bytes0 = lines[2].simplified().split(' ');
    const QStringList bytes1 = lines[5].simplified().split(' ');
    ASSERT_EQ(bytes0.size(), 16);
    ASSERT_EQ(bytes1.size(), 4);
    EXPECT_EQ(bytes0.mid(12).join(' '), "255 127 0 0");
    // The pixels start at offset 12. The second pixel is 0.2, 0.4 and 0.6 times 255, truncated to
    // 51, 102 and 153.
    EXPECT_EQ(bytes1.join(' '), "51 102 153 0");
    EXPECT_EQ(lines.last().simplified(), "0000020");

    // Released and read back.
    bitmap->free_data();
    EXPECT_EQ(bitmap->get_width(), 0);
    EXPECT_EQ(bitmap->get_height(), 0);
    EXPECT_EQ(bitmap->get_data(), nullptr);
    // The exposure is zeroed before deserialize, so reading back -1.5 shows the value came from
    // the file.
    bitmap->set_display_exposure(0);
    bitmap->deserialize();
    EXPECT_EQ(bitmap->get_width(), 2);
    EXPECT_EQ(bitmap->get_height(), 1);
    EXPECT_EQ(bitmap->get_display_exposure(), -1.5f);
    const unsigned char want[8] = {255, 127, 0, 0, 51, 102, 153, 0};
    EXPECT_EQ(std::memcmp(bitmap->get_data(), want, 8), 0);

    // The file goes with the bitmap.
    bitmap.reset();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(BitmapImageRgb32, DeserializeOfAnEmptyFileFailsAndKeepsTheBitmap) {
    auto bitmap = make_bitmap(1, 1, 0);
    write_row(*bitmap, 0, {1, 1, 1});
    try {
        // No serialize has run before this call, so deserialize has no payload to read; it throws,
        // and the width and pixel data written above must survive.
        bitmap->deserialize();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't read temporary file");
    }
    EXPECT_EQ(bitmap->get_width(), 1);
    EXPECT_EQ(bitmap->get_data()[0], 255);
}
