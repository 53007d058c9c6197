/*
 * Checks the thumbnail helpers. thumbnail_size fits the longer side into 256 while keeping the
 * aspect ratio, never enlarges, and keeps each side at least 1. thumbnail_from_bitmap fills a
 * bitmap of that size by nearest-pixel sampling, and thumbnail_from_internal throws for a plain
 * bitmap.
 */
#include <gtest/gtest.h>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/thumbnail_image.h>

#include <utility>

TEST(Thumbnail, Sizes) {
    const struct {
        // Source width and height, then the expected thumbnail width and height; 5000 x 10 scales
        // the short side to 0.512, which is kept at 1.
        int w, h, tw, th;
    } cases[] = {{4000, 3000, 256, 192}, {3000, 4000, 192, 256}, {1000, 3, 256, 1}, {200, 100, 200, 100},
                 {256, 256, 256, 256}, {300, 300, 256, 256}, {1, 1, 1, 1},       {5000, 10, 256, 1},
                 {3, 1000, 1, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(zel::io::thumbnail_size(c.w, c.h), std::make_pair(c.tw, c.th)) << c.w << "x" << c.h;
}

TEST(Thumbnail, FromBitmapSamplesNearestPixels) {
    const int w = 300, h = 2;
    zel::image::_bitmap_image_uint8 src(
        std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(true)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) src.get_buffer().data()[(y * w + x) * 3 + c] = static_cast<unsigned char>(x + c + 7 * y);
    // A 300 x 2 source scales to 256 x 1, because 2 * 256 / 300 is below one row.
    const auto t = zel::io::thumbnail_from_bitmap(src);
    ASSERT_EQ(t->get_meta().get_width(), 256);
    ASSERT_EQ(t->get_meta().get_height(), 1);
    // Column j samples source column floor(j * 300 / 256): j = 0..5 give 0..5, and j = 6 gives
    // 1800 / 256 = 7.03, so 7, the first skipped column.
    const int expected_columns[] = {0, 1, 2, 3, 4, 5, 7};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(t->get_buffer().data()[j * 3], static_cast<unsigned char>(expected_columns[j]));
    // The last column, 255, maps to floor(255 * 300 / 256) = 298, and its third channel adds c =
    // 2.
    EXPECT_EQ(t->get_buffer().data()[255 * 3 + 2], static_cast<unsigned char>(298 + 2));
}

TEST(Thumbnail, FromInternalRefusesBitmaps) {
    zel::image::_bitmap_image_uint8 src(
        std::make_unique<zel::image::_bitmap_image_meta>(2, 2, zel::color::make_colorspace_sRGB(true)));
    EXPECT_THROW(zel::io::thumbnail_from_internal(0, src), zel::_nvserror_runtime);
}
