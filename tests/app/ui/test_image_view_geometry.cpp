// The image view without a window server: how a bitmap is cut into tiles and
// textures, the tile copy, the fit scale, the scroll bars and the mapping of
// view points to image pixels (the drawing itself is tested under Xvfb).
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/view/gl_errors.h"
#include "ui/view/gl_scene.h"
#include "ui/view/image_reduction.h"
#include "ui/view/image_tiles.h"
#include "ui/view/scene_widget.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/view_test_support.h"

TEST(ImageViewTiles, CutIntoPowerOfTwoTextures) {
    struct expected_tile {
        int x, y, width, height, texture_width, texture_height;
        bool sub_image;
    };
    const struct {
        int width, height;
        std::vector<expected_tile> tiles;
    } cases[] = {
        {300, 200, {{0, 0, 256, 200, 256, 256, true}, {256, 0, 44, 200, 64, 256, true}}},
        {256, 256, {{0, 0, 256, 256, 256, 256, false}}},
        {1, 1, {{0, 0, 1, 1, 1, 1, false}}},
        {257, 513,
         {{0, 0, 256, 256, 256, 256, false},
          {256, 0, 1, 256, 1, 256, false},
          {0, 256, 256, 256, 256, 256, false},
          {256, 256, 1, 256, 1, 256, false},
          {0, 512, 256, 1, 256, 1, false},
          {256, 512, 1, 1, 1, 1, false}}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        const std::vector<image_tile> tiles = plan_image_tiles(c.width, c.height);
        ASSERT_EQ(tiles.size(), c.tiles.size()) << c.width << "x" << c.height;
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const image_tile& t = tiles[k];
            const expected_tile& e = c.tiles[k];
            EXPECT_EQ(t.x, e.x);
            EXPECT_EQ(t.y, e.y);
            EXPECT_EQ(t.width, e.width);
            EXPECT_EQ(t.height, e.height);
            EXPECT_EQ(t.texture_width, e.texture_width);
            EXPECT_EQ(t.texture_height, e.texture_height);
            EXPECT_EQ(t.sub_image(), e.sub_image) << c.width << "x" << c.height << " tile " << k;
            EXPECT_FLOAT_EQ(t.s_extent, float(e.width) / float(e.texture_width));
            EXPECT_FLOAT_EQ(t.t_extent, float(e.height) / float(e.texture_height));
        }
    }
    // The two tiles of 300 x 200 fill 200/256 of their textures' height.
    const std::vector<image_tile> t = plan_image_tiles(300, 200);
    EXPECT_FLOAT_EQ(t[0].t_extent, 200.0f / 256.0f);
    EXPECT_FLOAT_EQ(t[1].s_extent, 44.0f / 64.0f);
}

TEST(ImageViewTiles, TileCopyTakesTheTilesRows) {
    auto bitmap = make_unique_colour_bitmap(300, 260);
    for (const image_tile& t : plan_image_tiles(300, 260)) {
        std::vector<unsigned char> dst(std::size_t(t.width) * t.height * 4 + 8, 0xAB);
        copy_image_tile(bitmap->get_data(), 300, t, dst.data());
        for (int r = 0; r < t.height; ++r) {
            for (int c = 0; c < t.width; ++c) {
                const unsigned char* p = &dst[(std::size_t(r) * t.width + c) * 4];
                EXPECT_EQ(qRgb(p[0], p[1], p[2]), unique_pixel_colour(t.x + c, t.y + r));
                if (testing::Test::HasFailure()) return;
            }
        }
        // Nothing written beyond the tile.
        EXPECT_EQ(dst[dst.size() - 1], 0xAB);
    }
}

TEST(ImageViewTiles, ReducedLevelsSpanBlocksOfPixels) {
    // 1101 x 603 at level 2: tiles of 1024 image pixels (256 texels) a side;
    // the last column holds 77 pixels, 19.25 texels (20 made, the last a
    // block of one pixel column), in a texture of 32.
    const std::vector<image_tile> tiles = plan_image_tiles(1101, 603, 2);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].x, 0);
    EXPECT_EQ(tiles[0].width, 1024);
    EXPECT_EQ(tiles[0].height, 603);
    EXPECT_EQ(tiles[0].texel_width, 256);
    EXPECT_EQ(tiles[0].texel_height, 151);
    EXPECT_EQ(tiles[0].texture_height, 256);
    EXPECT_FLOAT_EQ(tiles[0].s_extent, 1.0f);
    EXPECT_FLOAT_EQ(tiles[0].t_extent, 150.75f / 256.0f);
    EXPECT_TRUE(tiles[0].sub_image());
    EXPECT_EQ(tiles[1].x, 1024);
    EXPECT_EQ(tiles[1].width, 77);
    EXPECT_EQ(tiles[1].texel_width, 20);
    EXPECT_EQ(tiles[1].texture_width, 32);
    EXPECT_FLOAT_EQ(tiles[1].s_extent, 19.25f / 32.0f);
    EXPECT_EQ(image_tile_span(0), 256);
    EXPECT_EQ(image_tile_span(3), 2048);
    // Level 0 is the plain tiling.
    const std::vector<image_tile> plain = plan_image_tiles(300, 200, 0);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].texel_width, 44);
}

TEST(ImageViewTiles, LevelFollowsTheScaleWithoutEverBlurring) {
    const struct {
        float scale;
        int width, height, level;
    } cases[] = {
        {1.0f, 6000, 4000, 0},   {0.51f, 6000, 4000, 0},  {0.5f, 6000, 4000, 1},  {0.267f, 6000, 4000, 1},
        {0.25f, 6000, 4000, 2},  {0.2499f, 6000, 4000, 2}, {0.125f, 6000, 4000, 3}, {3.0f, 6000, 4000, 0},
        {1e-6f, 6000, 4000, 12}, {1e-6f, 5, 3, 2},          {0.1f, 1, 1, 0},         {0.1f, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image_level_for_scale(c.scale, c.width, c.height), c.level)
            << c.scale << " " << c.width << "x" << c.height;
    EXPECT_EQ(image_coarsest_level(6000, 4000), 12);
    EXPECT_EQ(image_coarsest_level(4, 1), 2);
    EXPECT_EQ(image_coarsest_level(1, 1), 0);
}

namespace {
// A bitmap of channel order 0 whose pixels look random (a hash of x and y).
std::unique_ptr<_bitmap_image_rgb32> geometry_noise_bitmap(int width, int height) {
    auto bitmap = make_unique_colour_bitmap(width, height);
    unsigned char* p = bitmap->get_data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 2246822519u;
            h ^= h >> 15;
            h *= 2246822519u;
            h ^= h >> 13;
            p[0] = static_cast<unsigned char>(h);
            p[1] = static_cast<unsigned char>(h >> 8);
            p[2] = static_cast<unsigned char>(h >> 16);
            p[3] = static_cast<unsigned char>(h >> 24);  // ignored
        }
    }
    return bitmap;
}

// The reduced copy at `level`, put together from its tiles: width and height
// in texels, three bytes a texel.
QByteArray geometry_reduced_picture(const _bitmap_image_rgb32& bitmap, int level, int* width, int* height) {
    const int n = 1 << level;
    *width = (bitmap.get_width() + n - 1) / n;
    *height = (bitmap.get_height() + n - 1) / n;
    QByteArray out(qsizetype(*width) * *height * 3, '\0');
    for (const image_tile& t : plan_image_tiles(bitmap.get_width(), bitmap.get_height(), level)) {
        std::vector<unsigned char> texels(std::size_t(t.texel_width) * t.texel_height * 4 + 4, 0xAB);
        reduce_image_tile(bitmap.get_data(), bitmap.get_width(), t, texels.data());
        EXPECT_EQ(texels.back(), 0xAB) << "written beyond the tile";
        for (int r = 0; r < t.texel_height; ++r) {
            for (int c = 0; c < t.texel_width; ++c) {
                const unsigned char* q = &texels[(std::size_t(r) * t.texel_width + c) * 4];
                EXPECT_EQ(q[3], 0);
                char* o = out.data() + (qsizetype(t.y / n + r) * *width + t.x / n + c) * 3;
                o[0] = char(q[0]), o[1] = char(q[1]), o[2] = char(q[2]);
            }
        }
    }
    return out;
}

// ImageMagick's box average (-scale) of the region of a PPM file, to w x h:
// three bytes a pixel (its PPM writer's; its raw "rgb:" writer rounds the
// 16-bit means to 8 bits otherwise).
QByteArray geometry_magick_scaled(const QString& ppm, QRect region, int w, int h) {
    QByteArray out;
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(region.width()).arg(region.height()).arg(region.x()).arg(region.y());
    if (!run_tool("convert", {ppm, "-crop", crop, "+repage", "-scale", QStringLiteral("%1x%2!").arg(w).arg(h), "ppm:-"},
                  &out))
        return {};
    const QByteArray header = QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    if (!out.startsWith(header)) return {};
    return out.mid(header.size());
}
}  // namespace

TEST(ImageViewTiles, ReducedCopyIsTheBoxMeanImageMagickMakes) {
    // Blocks cut short at the right and bottom edges at every level (1097 =
    // 8 x 137 + 1, 601 = 8 x 75 + 1), several tiles at levels 1 and 2. The cut
    // blocks are one pixel wide or high: ImageMagick's -scale is exact where
    // a block's pixel count is a power of two, and its steps of 1/3 or 1/5
    // may round a mean of exactly x.5 down. (Other counts: the uniform test
    // below.)
    const int W = 1097, H = 601;
    auto bitmap = geometry_noise_bitmap(W, H);
    const QString ppm = app_test_scratch("view-reduction", "noise.ppm");
    {
        QImage image(W, H, QImage::Format_RGB888);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned char* p = bitmap->get_data() + (std::size_t(y) * W + x) * 4;
                image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
            }
        ASSERT_TRUE(image.save(ppm, "PPM"));
    }
    for (int level : {1, 2, 3}) {
        const int n = 1 << level;
        int w = 0, h = 0;
        const QByteArray ours = geometry_reduced_picture(*bitmap, level, &w, &h);
        const int fw = W / n, fh = H / n;  // whole blocks
        // The whole blocks, the cut column, the cut row and the corner, each
        // reduced by ImageMagick on its own.
        const struct {
            QRect region;  // image pixels
            QRect texels;
        } parts[] = {
            {QRect(0, 0, fw * n, fh * n), QRect(0, 0, fw, fh)},
            {QRect(fw * n, 0, W - fw * n, fh * n), QRect(fw, 0, 1, fh)},
            {QRect(0, fh * n, fw * n, H - fh * n), QRect(0, fh, fw, 1)},
            {QRect(fw * n, fh * n, W - fw * n, H - fh * n), QRect(fw, fh, 1, 1)},
        };
        for (const auto& part : parts) {
            const QByteArray want = geometry_magick_scaled(ppm, part.region, part.texels.width(), part.texels.height());
            if (want.isEmpty()) GTEST_SKIP() << "ImageMagick is missing";
            ASSERT_EQ(want.size(), qsizetype(part.texels.width()) * part.texels.height() * 3);
            int bad = 0;
            for (int r = 0; r < part.texels.height(); ++r) {
                for (int c = 0; c < part.texels.width(); ++c) {
                    for (int k = 0; k < 3; ++k) {
                        const int got = static_cast<unsigned char>(
                            ours[(qsizetype(part.texels.y() + r) * w + part.texels.x() + c) * 3 + k]);
                        const int expected = static_cast<unsigned char>(want[(qsizetype(r) * part.texels.width() + c) * 3 + k]);
                        if (got != expected && bad++ == 0)
                            ADD_FAILURE() << "level " << level << " texel " << part.texels.x() + c << ", "
                                          << part.texels.y() + r << " channel " << k << ": " << got << " against "
                                          << expected;
                    }
                }
            }
            EXPECT_EQ(bad, 0) << "level " << level << " region " << part.region.x() << "," << part.region.y();
        }
    }
}

TEST(ImageViewTiles, ReducedCopyOfAUniformImageKeepsItsColour) {
    // Any block of one colour reduces to that colour exactly, whole or cut.
    auto bitmap = make_unique_colour_bitmap(37, 21);
    for (int k = 0; k < 37 * 21; ++k) {
        unsigned char* p = bitmap->get_data() + 4 * k;
        p[0] = 201, p[1] = 7, p[2] = 128, p[3] = 99;
    }
    for (int level = 1; level <= image_coarsest_level(37, 21); ++level) {
        int w = 0, h = 0;
        const QByteArray ours = geometry_reduced_picture(*bitmap, level, &w, &h);
        for (qsizetype i = 0; i < ours.size(); i += 3)
            ASSERT_EQ(qRgb(static_cast<unsigned char>(ours[i]), static_cast<unsigned char>(ours[i + 1]),
                           static_cast<unsigned char>(ours[i + 2])),
                      qRgb(201, 7, 128))
                << "level " << level;
    }
}

TEST(ImageViewTiles, ReducedCopyRoundsHalvesUpOverThePixelsPresent) {
    // A 3 x 2 image at level 1: a whole block of 2 x 2 and one cut to 1 x 2.
    auto bitmap = make_unique_colour_bitmap(3, 2);
    const unsigned char pixels[6][3] = {{0, 1, 255}, {0, 2, 255}, {0, 3, 255}, {0, 4, 255}, {0, 5, 255}, {3, 6, 254}};
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 3; ++c) bitmap->get_data()[4 * k + c] = pixels[k][c];
    const std::vector<image_tile> tiles = plan_image_tiles(3, 2, 1);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_EQ(tiles[0].texel_width, 2);
    ASSERT_EQ(tiles[0].texel_height, 1);
    unsigned char texels[8] = {};
    reduce_image_tile(bitmap->get_data(), 3, tiles[0], texels);
    // Level 1: blocks of 2 x 2 (left) and 1 x 2 (right).
    EXPECT_EQ(int(texels[0]), 0);        // 0 of 4
    EXPECT_EQ(int(texels[1]), 3);        // 1 + 2 + 4 + 5 = 12, 3
    EXPECT_EQ(int(texels[4]), 2);        // 0 + 3 = 3 over 2: 1.5 up to 2
    EXPECT_EQ(int(texels[5]), 5);        // 3 + 6 = 9 over 2: 4.5 up to 5
    EXPECT_EQ(int(texels[6]), 255);      // 509 over 2: 254.5 up to 255
    EXPECT_EQ(int(texels[7]), 0);
    ASSERT_EQ(image_coarsest_level(3, 2), 1);
    // Level 2 of a 3 x 7 image: blocks of 4 x 4 cut to 3 x 4 and 3 x 3.
    auto tall = make_unique_colour_bitmap(3, 7);
    for (int k = 0; k < 21; ++k) tall->get_data()[4 * k] = static_cast<unsigned char>(k < 6 && k % 3 == 0 ? 0 : k < 6 ? 1 : 200);
    const std::vector<image_tile> coarse = plan_image_tiles(3, 7, 2);
    ASSERT_EQ(coarse[0].texel_height, 2);
    unsigned char two[8] = {};
    reduce_image_tile(tall->get_data(), 3, coarse[0], two);
    EXPECT_EQ(int(two[0]), (1 * 4 + 200 * 6 + 6) / 12);  // first block: 4 x 3 pixels of rows 0..3
    EXPECT_EQ(int(two[4]), 200);                        // rows 4..6
}

namespace {
// A scene widget of the given size holding a scene (never shown: no OpenGL
// context, so the image waits for its upload).
struct view_fixture {
    cSceneWidget holder;
    glScene* scene;
    view_fixture(int width, int height) {
        holder.resize(width, height);
        scene = new glScene(&holder);
        holder.setScene(scene);
        holder.relayout();
    }
};
}  // namespace

TEST(ImageViewGeometry, FitScaleTakesTheSmallerRatioAndAnnouncesIt) {
    view_fixture v(400, 300);
    auto wide = make_unique_colour_bitmap(800, 100);   // 0.5 across, 3 down
    auto tall = make_unique_colour_bitmap(100, 1200);  // 4 across, 0.25 down
    auto tie = make_unique_colour_bitmap(200, 150);    // 2 and 2
    QSignalSpy fit(v.scene, &glScrollImage::chageGeometryToFit);
    v.scene->setImage(wide.get());
    ASSERT_EQ(fit.count(), 1);
    EXPECT_FLOAT_EQ(fit.at(0).at(0).toFloat(), 0.5f);
    v.scene->setImage(tall.get());
    EXPECT_FLOAT_EQ(v.scene->fitScale(), 0.25f);
    v.scene->setImage(tie.get());
    EXPECT_FLOAT_EQ(v.scene->fitScale(), 2.0f);
    EXPECT_FLOAT_EQ(v.scene->fitScaleFor(400, 3000), 0.1f);
    v.scene->clearImage();
    EXPECT_TRUE(v.scene->image().isEmpty());
    EXPECT_FLOAT_EQ(v.scene->fitScale(), 1.0f);
}

TEST(ImageViewGeometry, SmallImageIsCentredWithoutBars) {
    view_fixture v(400, 300);
    auto bitmap = make_unique_colour_bitmap(100, 50);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    EXPECT_FALSE(v.scene->isHorizontalBarVisible());
    EXPECT_FALSE(v.scene->isVerticalBarVisible());
    EXPECT_EQ(v.scene->horizontalValue(), -1);
    EXPECT_EQ(v.scene->verticalValue(), -1);
    EXPECT_EQ(v.scene->size(), QSize(400, 300));
    // Centred: the image's first pixel is drawn at (150, 125).
    EXPECT_EQ(v.scene->mapToImage(QPoint(150, 125)), QPoint(0, 0));
    EXPECT_EQ(v.scene->mapToImage(QPoint(249, 174)), QPoint(99, 49));
    // Left of and above the image: negative, not clamped.
    const QPoint corner = v.scene->mapToImage(QPoint(0, 0));
    EXPECT_EQ(corner, QPoint(-150, -125));
    EXPECT_EQ(v.scene->mapToImage(QPoint(250, 175)), QPoint(100, 50));
}

TEST(ImageViewGeometry, BarsAppearWithTheirRangesAndNeverAtTheFitScale) {
    const struct {
        int image_w, image_h;
        float scale;  // 0: the fit scale
        bool horizontal, vertical;
    } cases[] = {
        {1000, 100, 1.0f, true, false},   // too wide only
        {100, 1000, 1.0f, false, true},   // too tall only
        {1000, 1000, 1.0f, true, true},   // both
        {1000, 1000, 0.0f, false, false}, // the fit scale: none
        {1000, 100, 0.0f, false, false},
        {401, 100, 1.0f, false, false},   // within the 1-pixel frame: no range worth a bar
        {402, 100, 1.0f, true, false},
    };
    for (const auto& c : cases) {
        view_fixture v(400, 300);
        auto bitmap = make_unique_colour_bitmap(c.image_w, c.image_h);
        QSignalSpy visible(v.scene, &glScrollImage::scrollVisibleChange);
        v.scene->setImage(bitmap.get());
        const float s = c.scale == 0.0f ? v.scene->fitScale() : c.scale;
        v.scene->setScale(s);
        const std::string what = std::to_string(c.image_w) + "x" + std::to_string(c.image_h) + " at " +
                                 std::to_string(s);
        EXPECT_EQ(v.scene->isHorizontalBarVisible(), c.horizontal) << what;
        EXPECT_EQ(v.scene->isVerticalBarVisible(), c.vertical) << what;
        // The holder makes room for the bars.
        EXPECT_EQ(v.scene->width(), 400 - (c.vertical ? 15 : 0)) << what;
        EXPECT_EQ(v.scene->height(), 300 - (c.horizontal ? 15 : 0)) << what;
        if (c.horizontal) {
            // Range: the zoomed image minus the room beside the other bar, plus a
            // pixel of frame on each side.
            const int available = c.vertical ? 385 : 400;
            EXPECT_EQ(v.scene->horizontalScrollBar()->maximum(), int(c.image_w * s) - available + 2) << what;
            EXPECT_EQ(v.scene->horizontalScrollBar()->pageStep(), available) << what;
            EXPECT_EQ(v.scene->horizontalScrollBar()->geometry(), QRect(0, v.scene->height(), v.scene->width(), 15));
            bool announced = false;
            for (const auto& args : visible)
                announced |= args.at(0).toBool() && args.at(1).value<Qt::Orientation>() == Qt::Horizontal;
            EXPECT_TRUE(announced) << what;
        } else {
            EXPECT_EQ(v.scene->horizontalValue(), -1) << what;
        }
        if (c.vertical) {
            const int available = c.horizontal ? 285 : 300;
            EXPECT_EQ(v.scene->verticalScrollBar()->maximum(), int(c.image_h * s) - available + 2) << what;
            EXPECT_EQ(v.scene->verticalScrollBar()->geometry(), QRect(v.scene->width(), 0, 15, v.scene->height()));
        } else {
            EXPECT_EQ(v.scene->verticalValue(), -1) << what;
        }
    }
}

TEST(ImageViewGeometry, ZoomKeepsTheMiddleOfTheView) {
    // 1000 pixels in a 400-pixel view, the bar at 100: zooming 1 -> 2 puts
    // the bar at 2 x (100 + 200) - 200 = 400.
    view_fixture v(400, 300);
    auto bitmap = make_unique_colour_bitmap(1000, 100);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    ASSERT_TRUE(v.scene->isHorizontalBarVisible());
    ASSERT_EQ(v.scene->width(), 400);
    v.scene->horizontalScrollBar()->setValue(100);
    EXPECT_EQ(v.scene->horizontalValue(), 100);
    v.scene->setScale(2.0f);
    EXPECT_EQ(v.scene->horizontalScrollBar()->value(), 400);
    EXPECT_EQ(v.scene->horizontalValue(), 400);
    // Back to the fit scale: the bar goes and its value is -1 again.
    v.scene->setScale(v.scene->fitScale());
    EXPECT_FALSE(v.scene->isHorizontalBarVisible());
    EXPECT_EQ(v.scene->horizontalValue(), -1);
}

TEST(ImageViewGeometry, ImageBeginningToOverflowStartsCentred) {
    view_fixture v(400, 300);
    auto bitmap = make_unique_colour_bitmap(300, 200);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    ASSERT_FALSE(v.scene->isHorizontalBarVisible());
    v.scene->setScale(3.0f);
    ASSERT_TRUE(v.scene->isHorizontalBarVisible());
    ASSERT_TRUE(v.scene->isVerticalBarVisible());
    EXPECT_EQ(v.scene->horizontalValue(), v.scene->horizontalScrollBar()->maximum() / 2);
    EXPECT_EQ(v.scene->verticalValue(), v.scene->verticalScrollBar()->maximum() / 2);
    // Centred, the view's middle shows the image's middle.
    const QPoint middle = v.scene->mapToImage(QPoint(v.scene->width() / 2, v.scene->height() / 2));
    EXPECT_NEAR(middle.x(), 150, 1);
    EXPECT_NEAR(middle.y(), 100, 1);
}

TEST(ImageViewGeometry, DisabledBarsStayHiddenButKeepTheirRange) {
    view_fixture v(400, 300);
    auto bitmap = make_unique_colour_bitmap(1000, 1000);
    v.scene->setImage(bitmap.get());
    v.scene->setScrollBarsEnabled(false);
    v.scene->setScale(1.0f);
    EXPECT_FALSE(v.scene->isHorizontalBarVisible());
    EXPECT_FALSE(v.scene->isVerticalBarVisible());
    EXPECT_GT(v.scene->horizontalScrollBar()->maximum(), 0);
    v.scene->setScrollBarsEnabled(true);
    EXPECT_TRUE(v.scene->isHorizontalBarVisible());
    EXPECT_TRUE(v.scene->isVerticalBarVisible());
}

TEST(ImageViewQuad, SettersAnnounceTheirValueAndContainsIsStrict) {
    cQuad quad;
    QSignalSpy changes(&quad, &cQuad::changeQuadParams);
    quad.setWidth(30);
    quad.setHeight(20);
    quad.setX(10);
    quad.setY(5);
    ASSERT_EQ(changes.count(), 4);
    const quadChangeParam order[] = {quadWidth, quadHeight, quadX, quadY};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(changes.at(k).at(0).value<quadChangeParam>(), order[k]);
    EXPECT_EQ(int(quadWidth), 0);
    EXPECT_EQ(int(quadY), 3);
    EXPECT_EQ(quad.right(), 40);
    EXPECT_EQ(quad.bottom(), 25);
    EXPECT_TRUE(quad.contains(QPoint(11, 6)));
    EXPECT_FALSE(quad.contains(QPoint(10, 6)));
    EXPECT_FALSE(quad.contains(QPoint(40, 6)));
    EXPECT_FALSE(quad.contains(QPoint(11, 25)));
    const cQuad copy(quad);
    EXPECT_EQ(copy.width(), 30);
    EXPECT_EQ(copy.parent(), nullptr);
    quad.clear();
    EXPECT_TRUE(quad.isEmpty());
    EXPECT_EQ(changes.count(), 4);  // clearing is silent
}

TEST(ImageViewGlErrors, CodesHaveTheirNames) {
    EXPECT_STREQ(gl_error_text(0x0500), "invalid enumerant");
    EXPECT_STREQ(gl_error_text(0x0502), "invalid operation");
    EXPECT_STREQ(gl_error_text(0x0505), "out of memory");
    EXPECT_EQ(gl_error_text(0), nullptr);
    EXPECT_EQ(gl_error_text(0x1234), nullptr);
}
