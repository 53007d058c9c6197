// test-display: xvfb
// The image view on a real window with Mesa's software OpenGL: the picture
// read back from the view's framebuffer, pixel for pixel, at several zooms,
// centred and scrolled; clicks naming the pixel shown under the pointer; the
// image surviving a restyled frame and theme colours; cursors, drag scrolling
// and the override cursor across enter and leave. The HighDensity tests run on
// a screen of two device pixels to a logical one, where the scale still
// counts screen pixels.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/gui_test_support.h"
#include "app/ui/view_test_support.h"
#include "ui/view/gl_functions.h"
#include "ui/view/gl_scene.h"
#include "ui/view/scene_widget.h"

namespace {

// A top-level frame holding the scene widget and its scene, shown at a fixed
// place and size.
struct image_shown_view {
    QWidget frame;
    cSceneWidget* holder;
    glScene* scene;
    explicit image_shown_view(QSize size = QSize(661, 501)) {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        holder = new cSceneWidget;
        layout->addWidget(holder);
        scene = new glScene(holder);
        holder->setScene(scene);
        frame.setGeometry(QRect(QPoint(40, 40), size));
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
};

constexpr QRgb view_rgb(QRgb c) { return c & 0xFFFFFFu; }

// The colour the view gives image pixel p of a w x h unique-colour image
// when it draws `level`: the pixel's own at level 0, zoomed out the mean of
// the 2^level x 2^level block that holds it (over the pixels inside the
// image), rounded to nearest with halves up. The means of the last image
// and level asked for are kept.
QRgb view_block_mean(QPoint p, int level, int w, int h) {
    if (level == 0) return unique_pixel_colour(p.x(), p.y());
    static int kept_w = 0, kept_h = 0, kept_level = -1;
    static std::vector<QRgb> means;
    const int n = 1 << level;
    const int bw = (w + n - 1) / n, bh = (h + n - 1) / n;
    if (kept_w != w || kept_h != h || kept_level != level) {
        means.assign(std::size_t(bw) * bh, 0);
        for (int by = 0; by < bh; ++by) {
            for (int bx = 0; bx < bw; ++bx) {
                long sum[3] = {0, 0, 0};
                long count = 0;
                for (int y = by * n; y < std::min(by * n + n, h); ++y) {
                    for (int x = bx * n; x < std::min(bx * n + n, w); ++x) {
                        const QRgb c = unique_pixel_colour(x, y);
                        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
                        ++count;
                    }
                }
                means[std::size_t(by) * bw + bx] = qRgb(int((sum[0] + count / 2) / count),
                                                        int((sum[1] + count / 2) / count),
                                                        int((sum[2] + count / 2) / count));
            }
        }
        kept_w = w, kept_h = h, kept_level = level;
    }
    return means[std::size_t(p.y() / n) * bw + p.x() / n];
}

// Whether the view shows `got` where mapToImage names `p`: the colour of
// that image pixel (zoomed out, of its block at the level drawn), or the
// clear colour outside the image. Where the pixel centre lies exactly on the
// edge between two image pixels (every pixel at the scales 1/2 and 1/4 at
// level 0), the rasterizer's rounding picks one of the two, so the one before
// it is accepted too.
bool shows(const glScene* scene, QPoint p, bool x_edge, bool y_edge, QRgb got, QRgb clear) {
    const int w = scene->image().width(), h = scene->image().height();
    const int level = scene->image().levelFor(scene->scale());
    for (int dy = 0; dy <= (y_edge ? 1 : 0); ++dy) {
        for (int dx = 0; dx <= (x_edge ? 1 : 0); ++dx) {
            const QPoint q = p - QPoint(dx, dy);
            const bool inside = q.x() >= 0 && q.y() >= 0 && q.x() < w && q.y() < h;
            if (view_rgb(inside ? view_block_mean(q, level, w, h) : clear) == view_rgb(got)) return true;
        }
    }
    return false;
}

// Every pixel of the frame (a device pixel) against what the mapping
// predicts. Returns the number of mismatches and describes the first.
int frame_mismatches(glScene* scene, const QImage& frame, QRgb clear, std::string* first) {
    int bad = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            bool x_edge = false, y_edge = false;
            const QPoint p = scene->mapDevicePixelToImage(QPoint(x, y), &x_edge, &y_edge);
            const QRgb got = view_rgb(frame.pixel(x, y));
            if (shows(scene, p, x_edge, y_edge, got, clear)) continue;
            if (bad++ == 0 && first != nullptr) {
                const QPoint shown = pixel_of_unique_colour(got);
                *first = "view (" + std::to_string(x) + ", " + std::to_string(y) + ") maps to (" +
                         std::to_string(p.x()) + ", " + std::to_string(p.y()) + ") but shows " +
                         (got == view_rgb(clear) ? std::string("the background")
                                            : "(" + std::to_string(shown.x()) + ", " + std::to_string(shown.y()) + ")");
            }
        }
    }
    return bad;
}

constexpr QRgb view_theme_dark = view_rgb(qRgb(62, 60, 59));

// The tests named HighDensity run with QT_SCALE_FACTOR=2 (see
// tests/CMakeLists.txt): two device pixels to a logical one each way.
void expect_double_density(const glScene* scene) {
    ASSERT_EQ(scene->devicePixelRatioF(), 2.0) << "to be run with QT_SCALE_FACTOR=2";
    ASSERT_EQ(scene->deviceSize(), scene->size() * 2);
}

// A left click at a logical point that may lie between two logical pixels
// (as pointer positions on a high-density screen do).
void click_at(QWidget* w, QPointF at) {
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The image's extent in a frame: the rectangle of the pixels that are not
// the background.
QRect drawn_extent(const QImage& frame, QRgb clear) {
    QRect box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (view_rgb(frame.pixel(x, y)) != view_rgb(clear)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

TEST(ImageView, RunsOnMesaSoftwareRendering) {
    image_shown_view v;
    v.scene->makeCurrent();
    const auto* renderer =
        reinterpret_cast<const char*>(QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
    v.scene->doneCurrent();
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
    EXPECT_NE(v.scene->glVersion(), nullptr);
}

namespace {
// The frame, pixel for pixel, at several zooms, centred and scrolled; the
// scale counts device pixels, and so does the level of the reduced copy.
// `view` is the view's size in logical pixels.
void picture_sits_where_the_mapping_says(QSize view, const char* screenshot) {
    image_shown_view v(view);
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(600, 520);  // 3 x 3 tiles, the last ones partial
    v.scene->setImage(bitmap.get());
    const struct {
        float scale;
        int level;
    } zooms[] = {{0.25f, 2}, {0.5f, 1}, {1.0f, 0}, {2.0f, 0}, {3.0f, 0}};
    for (const auto& [s, level] : zooms) {
        v.scene->setScale(s);
        EXPECT_EQ(v.scene->image().levelFor(v.scene->scale()), level) << s;
        // The image and the bars' ranges in device pixels.
        const QSize device = v.scene->deviceSize();
        if (v.scene->isHorizontalBarVisible()) {
            EXPECT_EQ(v.scene->horizontalScrollBar()->maximum(), int(600 * s) - device.width() + 2) << s;
            EXPECT_EQ(v.scene->horizontalScrollBar()->pageStep(), device.width()) << s;
        }
        if (v.scene->isVerticalBarVisible()) {
            EXPECT_EQ(v.scene->verticalScrollBar()->maximum(), int(520 * s) - device.height() + 2) << s;
        }
        // Centred first, then the bars at their ends and in between.
        std::vector<std::pair<int, int>> positions = {{-2, -2}, {0, 0}, {-1, -1}, {37, 11}};
        for (auto [hpos, vpos] : positions) {
            QScrollBar* hb = v.scene->horizontalScrollBar();
            QScrollBar* vb = v.scene->verticalScrollBar();
            auto place = [](QScrollBar* bar, int pos) {
                if (bar == nullptr || bar->isHidden()) return;
                bar->setValue(pos == -2 ? bar->maximum() / 2 : pos == -1 ? bar->maximum() : pos);
            };
            place(hb, hpos);
            place(vb, vpos);
            const QImage frame = v.scene->grabFramebuffer();
            ASSERT_EQ(frame.size(), v.scene->deviceSize());
            std::string first;
            const int bad = frame_mismatches(v.scene, frame, view_theme_dark, &first);
            EXPECT_EQ(bad, 0) << "scale " << s << ", bars " << v.scene->horizontalValue() << ", "
                              << v.scene->verticalValue() << ": " << first;
            if (hpos == -2 && !v.scene->isHorizontalBarVisible() && !v.scene->isVerticalBarVisible()) {
                // Centred, the image covers its size times the scale.
                const QRect box = drawn_extent(frame, view_theme_dark);
                EXPECT_EQ(box.width(), int(600 * s)) << s;
                EXPECT_EQ(box.height(), int(520 * s)) << s;
            }
            if (s == 1.0f && hpos == 37) save_screenshot(&v.frame, screenshot);
        }
    }
}
}  // namespace

TEST(ImageView, PictureSitsWhereTheMappingSaysAtEveryZoom) {
    picture_sits_where_the_mapping_says(QSize(661, 501), "image_view_1to1_scrolled");
}

TEST(ImageViewHighDensity, PictureSitsWhereTheMappingSaysAtEveryZoom) {
    {
        image_shown_view v;
        ASSERT_NO_FATAL_FAILURE(expect_double_density(v.scene));
    }
    // As many device pixels as above.
    picture_sits_where_the_mapping_says(QSize(331, 251), "image_view_high_density_1to1_scrolled");
}

TEST(ImageViewHighDensity, ActualPixelsShowsOneImagePixelOnOneScreenPixel) {
    image_shown_view v;
    ASSERT_NO_FATAL_FAILURE(expect_double_density(v.scene));
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_display_bitmap(120, 90, checker_pixel_colour);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    QImage frame = v.scene->grabFramebuffer();
    save_screenshot(&v.frame, "image_view_high_density_checker_1to1");
    QRect box = drawn_extent(frame, view_theme_dark);
    // The top-left corner magnified eight times, to be looked at: squares of
    // one screen pixel.
    const QImage corner = frame.copy(QRect(box.topLeft() - QPoint(4, 4), QSize(40, 30)));
    corner.scaled(corner.size() * 8)
        .save(QStringLiteral(GLINMERE_TEST_OUTPUT_DIR "/image_view_high_density_checker_1to1_magnified.png"));
    ASSERT_EQ(box.size(), QSize(120, 90));
    int wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            if (view_rgb(frame.pixel(box.left() + x, box.top() + y)) != view_rgb(checker_pixel_colour(x, y))) ++wrong;
    EXPECT_EQ(wrong, 0);
    // At 1/2 each screen pixel covers a block of 2 x 2 image pixels, and shows
    // its mean (the reduced copy of level 1), not one of its pixels.
    v.scene->setScale(0.5f);
    frame = v.scene->grabFramebuffer();
    box = drawn_extent(frame, view_theme_dark);
    ASSERT_EQ(box.size(), QSize(60, 45));
    wrong = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (std::abs(qGray(frame.pixel(x, y)) - 128) > 1) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(ImageViewHighDensity, FitScaleFillsTheViewsScreenPixels) {
    image_shown_view v;
    ASSERT_NO_FATAL_FAILURE(expect_double_density(v.scene));
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(2601, 1403);
    QSignalSpy fit(v.scene, &glScrollImage::chageGeometryToFit);
    v.scene->setImage(bitmap.get());
    ASSERT_GE(fit.count(), 1);
    const float f = fit.last().at(0).toFloat();
    const QSize parent = v.holder->size() * 2;
    EXPECT_FLOAT_EQ(f, std::min(float(parent.width()) / 2601.0f, float(parent.height()) / 1403.0f));
    v.scene->setScale(f);
    EXPECT_FALSE(v.scene->isHorizontalBarVisible());
    EXPECT_FALSE(v.scene->isVerticalBarVisible());
    const QImage frame = v.scene->grabFramebuffer();
    save_screenshot(&v.frame, "image_view_high_density_fit");
    // The image spans the view's width in screen pixels: the share of its
    // pixels the frame shows is the scale.
    const QRect box = drawn_extent(frame, view_theme_dark);
    EXPECT_EQ(box.width(), parent.width());
    EXPECT_NEAR(double(box.width()) / 2601.0, double(f), 1.0 / 2601.0);
    std::string first;
    EXPECT_EQ(frame_mismatches(v.scene, frame, view_theme_dark, &first), 0) << first;
}

TEST(ImageView, CentredImageStandsWhereTheFormulaPutsIt) {
    image_shown_view v;
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(300, 200);
    v.scene->setImage(bitmap.get());
    for (float s : {1.0f, 2.0f}) {
        v.scene->setScale(s);
        ASSERT_FALSE(v.scene->isHorizontalBarVisible());
        const QImage frame = v.scene->grabFramebuffer();
        const int W = v.scene->width(), H = v.scene->height();
        const int left = int((W - 300 * s) * 0.5f);
        const int bottom_gl = int((H - 200 * s) * 0.5f);
        const int top = H - (bottom_gl + int(200 * s));
        EXPECT_EQ(view_rgb(frame.pixel(left, top)), view_rgb(unique_pixel_colour(0, 0))) << s;
        EXPECT_EQ(view_rgb(frame.pixel(left - 1, top)), view_theme_dark) << s;
        EXPECT_EQ(view_rgb(frame.pixel(left, top - 1)), view_theme_dark) << s;
        const int right = left + int(300 * s) - 1, lowest = top + int(200 * s) - 1;
        EXPECT_EQ(view_rgb(frame.pixel(right, lowest)), view_rgb(unique_pixel_colour(299, 199))) << s;
        EXPECT_EQ(view_rgb(frame.pixel(right + 1, lowest)), view_theme_dark) << s;
        EXPECT_EQ(view_rgb(frame.pixel(right, lowest + 1)), view_theme_dark) << s;
    }
}

TEST(ImageView, ScrollBarsAgreeWithTheDrawnArea) {
    image_shown_view v;  // at scale 2 with both bars the view is 646 x 486
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(600, 520);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(2.0f);
    ASSERT_TRUE(v.scene->isHorizontalBarVisible());
    ASSERT_TRUE(v.scene->isVerticalBarVisible());
    const int W = v.scene->width(), H = v.scene->height();
    ASSERT_EQ(W, 646);
    ASSERT_EQ(H, 486);
    QScrollBar* hb = v.scene->horizontalScrollBar();
    QScrollBar* vb = v.scene->verticalScrollBar();
    EXPECT_EQ(hb->pageStep(), W);
    EXPECT_EQ(vb->pageStep(), H);
    // At the start the image begins one pixel in; at the end it stops one
    // pixel short: the range is the zoomed image plus that frame.
    hb->setValue(0);
    vb->setValue(0);
    QImage frame = v.scene->grabFramebuffer();
    EXPECT_EQ(view_rgb(frame.pixel(0, 0)), view_theme_dark);
    EXPECT_EQ(view_rgb(frame.pixel(1, 1)), view_rgb(unique_pixel_colour(0, 0)));
    EXPECT_EQ(view_rgb(frame.pixel(2, 2)), view_rgb(unique_pixel_colour(0, 0)));
    EXPECT_EQ(view_rgb(frame.pixel(3, 3)), view_rgb(unique_pixel_colour(1, 1)));
    hb->setValue(hb->maximum());
    vb->setValue(vb->maximum());
    EXPECT_EQ(hb->maximum(), 1200 - W + 2);
    EXPECT_EQ(vb->maximum(), 1040 - H + 2);
    frame = v.scene->grabFramebuffer();
    EXPECT_EQ(view_rgb(frame.pixel(W - 2, H - 2)), view_rgb(unique_pixel_colour(599, 519)));
    EXPECT_EQ(view_rgb(frame.pixel(W - 1, H - 1)), view_theme_dark);
    // In between, the view's left edge shows image column (value - 1) / 2.
    hb->setValue(301);
    vb->setValue(101);
    frame = v.scene->grabFramebuffer();
    EXPECT_EQ(view_rgb(frame.pixel(0, 0)), view_rgb(unique_pixel_colour(150, 50)));
    save_screenshot(&v.frame, "image_view_zoom2_scrolled");
}

namespace {
// Clicks at logical points, whole and halfway between two (a pointer on a
// high-density screen stands on any device pixel), name the image pixel the
// frame shows at the device pixel under the pointer.
void click_names_the_pixel_shown_under_the_pointer() {
    image_shown_view v;
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(600, 520);
    v.scene->setImage(bitmap.get());
    v.scene->setToolMode(toolBrightPipette);
    QSignalSpy clicks(v.scene, &glScene::mouseLeftButtonClick);
    int inside = 0, off_edge = 0;
    for (float s : {0.5f, 1.0f, 2.0f, 3.0f}) {
        v.scene->setScale(s);
        if (QScrollBar* hb = v.scene->horizontalScrollBar(); !hb->isHidden()) hb->setValue(hb->maximum() / 3);
        if (QScrollBar* vb = v.scene->verticalScrollBar(); !vb->isHidden()) vb->setValue(vb->maximum() / 3 + 1);
        const QImage frame = v.scene->grabFramebuffer();
        for (int k = 0; k < 48; ++k) {
            const QPointF at((k * 211 + 5) % v.scene->width() + (k % 2) * 0.5,
                             (k * 137 + 3) % v.scene->height() + (k % 2) * 0.5);
            clicks.clear();
            if (k % 2 == 0)
                QTest::mouseClick(v.scene, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            else
                click_at(v.scene, at);
            ASSERT_EQ(clicks.count(), 1);
            const QPoint picked = clicks.at(0).at(0).toPoint();
            bool x_edge = false, y_edge = false;
            EXPECT_EQ(v.scene->mapToImage(at, &x_edge, &y_edge), picked);
            const QPoint device = v.scene->devicePixelAt(at);
            const QRgb shown = view_rgb(frame.pixel(device));
            if (shown != view_theme_dark) ++inside;
            if (!x_edge && !y_edge) ++off_edge;
            EXPECT_TRUE(shows(v.scene, picked, x_edge, y_edge, shown, view_theme_dark))
                << "scale " << s << " at " << at.x() << ", " << at.y() << " picked " << picked.x() << ", "
                << picked.y();
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(off_edge, 80);
    // Left of and above a centred image the pixel is negative.
    v.scene->setScale(0.5f);
    clicks.clear();
    QTest::mouseClick(v.scene, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_LT(clicks.at(0).at(0).toPoint().x(), 0);
    EXPECT_LT(clicks.at(0).at(0).toPoint().y(), 0);
}
}  // namespace

TEST(ImageView, ClickNamesThePixelShownUnderThePointer) {
    click_names_the_pixel_shown_under_the_pointer();
}

TEST(ImageViewHighDensity, ClickNamesThePixelShownUnderThePointer) {
    {
        image_shown_view v;
        ASSERT_NO_FATAL_FAILURE(expect_double_density(v.scene));
    }
    click_names_the_pixel_shown_under_the_pointer();
}

TEST(ImageView, RightPressInAPipetteModeOnlyAsksForTheMenu) {
    image_shown_view v;
    auto bitmap = make_unique_colour_bitmap(100, 100);
    v.scene->setImage(bitmap.get());
    v.scene->setToolMode(toolBrightPipette);
    QSignalSpy left(v.scene, &glScene::mouseLeftButtonClick);
    QSignalSpy right(v.scene, &glScene::mouseRightButtonClick);
    QTest::mousePress(v.scene, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mouseRelease(v.scene, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(0).toPoint(), v.scene->mapToGlobal(QPoint(20, 30)));
    EXPECT_EQ(left.count(), 0);
}

TEST(ImageView, ImageSurvivesARestyledFrameAndThemeColours) {
    image_shown_view v;
    auto bitmap = make_unique_colour_bitmap(600, 520);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    const QRgb themes[] = {qRgb(62, 60, 59), qRgb(210, 211, 212), qRgb(128, 128, 128)};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The frame switches between the system frame and its own: new
            // window flags make a new native window and OpenGL context.
            v.frame.setWindowFlags(v.frame.windowFlags() ^ Qt::FramelessWindowHint);
            v.frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.frame));
        }
        for (QRgb clear : themes) {
            v.scene->setClearColor(QColor(clear));
            const QImage frame = v.scene->grabFramebuffer();
            EXPECT_EQ(view_rgb(frame.pixel(0, frame.height() - 1)), view_rgb(clear));
            std::string first;
            EXPECT_EQ(frame_mismatches(v.scene, frame, clear, &first), 0) << "round " << round << ": " << first;
        }
    }
    save_screenshot(&v.frame, "image_view_restyled_grey");
}

TEST(ImageView, ImageSetBeforeTheFirstShowIsUploadedThen) {
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* holder = new cSceneWidget;
    layout->addWidget(holder);
    auto* scene = new glScene(holder);
    holder->setScene(scene);
    frame.setGeometry(40, 40, 400, 300);
    auto bitmap = make_unique_colour_bitmap(120, 90);
    scene->setImage(bitmap.get());
    EXPECT_TRUE(scene->image().uploadPending());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QImage picture = scene->grabFramebuffer();
    EXPECT_FALSE(scene->image().uploadPending());
    EXPECT_EQ(frame_mismatches(scene, picture, qRgb(0, 0, 0), nullptr), 0);
    // Cleared, only the background is left.
    scene->setClearColor(QColor(view_theme_dark));
    scene->clearImage();
    const QImage empty = scene->grabFramebuffer();
    EXPECT_EQ(view_rgb(empty.pixel(200, 150)), view_theme_dark);
}

TEST(ImageView, CursorFollowsTheMode) {
    image_shown_view v;
    EXPECT_EQ(v.scene->toolMode(), 0);
    EXPECT_EQ(v.scene->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(v.scene->hasMouseTracking());
    for (int mode : {1, 2, 3, 4, 5, 8, 9}) {
        v.scene->setToolMode(mode);
        EXPECT_EQ(v.scene->cursor().shape(), Qt::BitmapCursor) << mode;
        EXPECT_FALSE(v.scene->cursor().pixmap().isNull()) << mode;
        EXPECT_EQ(v.scene->cursor().hotSpot(), QPoint(16, 16)) << mode;
    }
    v.scene->setToolMode(0);
    EXPECT_EQ(v.scene->cursor().shape(), Qt::OpenHandCursor);
}

TEST(ImageView, RestoreToolModeLeavesATemporaryModeZero) {
    image_shown_view v;
    v.scene->setToolMode(toolGreyPipette);
    const bool tracking = v.scene->hasMouseTracking();
    v.scene->setToolMode(toolNone);
    EXPECT_EQ(v.scene->cursor().shape(), Qt::OpenHandCursor);
    v.scene->restoreToolMode();
    EXPECT_EQ(v.scene->toolMode(), toolGreyPipette);
    EXPECT_EQ(v.scene->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(v.scene->hasMouseTracking(), tracking);
    // A pipette click works again.
    auto bitmap = make_unique_colour_bitmap(100, 100);
    v.scene->setImage(bitmap.get());
    QSignalSpy clicks(v.scene, &glScene::mouseLeftButtonClick);
    QTest::mouseClick(v.scene, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

namespace {
// The scroll values count device pixels: a drag moves them by the pointer's
// way times the device pixel ratio, so the image follows the pointer.
void drag_scrolling_clamps_at_both_ends() {
    image_shown_view v;
    const int r = int(v.scene->devicePixelRatioF());
    auto bitmap = make_unique_colour_bitmap(600, 520);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(3.0f);
    QScrollBar* hb = v.scene->horizontalScrollBar();
    QScrollBar* vb = v.scene->verticalScrollBar();
    ASSERT_FALSE(hb->isHidden());
    ASSERT_FALSE(vb->isHidden());
    const QPoint centre(v.scene->width() / 2, v.scene->height() / 2);
    const int h0 = v.scene->horizontalValue(), v0 = v.scene->verticalValue();
    QTest::mousePress(v.scene, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(v.scene->cursor().shape(), Qt::ClosedHandCursor);
    // A small drag moves the image with the pointer.
    QTest::mouseMove(v.scene, centre + QPoint(-30, 20));
    EXPECT_EQ(v.scene->horizontalValue(), h0 + 30 * r);
    EXPECT_EQ(v.scene->verticalValue(), v0 - 20 * r);
    EXPECT_EQ(hb->value(), h0 + 30 * r);
    EXPECT_EQ(vb->value(), v0 - 20 * r);
    QTest::mouseMove(v.scene, centre + QPoint(3000, 3000));
    EXPECT_EQ(v.scene->horizontalValue(), 0);
    EXPECT_EQ(v.scene->verticalValue(), 0);
    QTest::mouseMove(v.scene, centre - QPoint(3000, 3000));
    EXPECT_EQ(v.scene->horizontalValue(), hb->maximum());
    EXPECT_EQ(v.scene->verticalValue(), vb->maximum());
    EXPECT_EQ(hb->value(), hb->maximum());
    QTest::mouseRelease(v.scene, Qt::LeftButton, Qt::NoModifier, centre - QPoint(3000, 3000));
    EXPECT_EQ(v.scene->cursor().shape(), Qt::OpenHandCursor);
    // The picture follows the values.
    std::string first;
    EXPECT_EQ(frame_mismatches(v.scene, v.scene->grabFramebuffer(), qRgb(0, 0, 0), &first), 0) << first;
}
}  // namespace

TEST(ImageView, DragScrollingClampsAtBothEnds) {
    drag_scrolling_clamps_at_both_ends();
}

TEST(ImageViewHighDensity, DragScrollingClampsAtBothEnds) {
    {
        image_shown_view v;
        ASSERT_NO_FATAL_FAILURE(expect_double_density(v.scene));
    }
    drag_scrolling_clamps_at_both_ends();
}

namespace {
struct crossing_counter : QObject {
    int enters = 0, leaves = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Enter) ++enters;
        if (e->type() == QEvent::Leave) ++leaves;
        return false;
    }
};
}  // namespace

TEST(ImageView, NoOverrideCursorIsLeftAfterEnterAndLeave) {
    image_shown_view v(QSize(400, 300));
    crossing_counter counter;
    v.scene->installEventFilter(&counter);
    const QPoint inside = v.scene->mapToGlobal(QPoint(100, 100));
    const QPoint outside = v.frame.geometry().bottomRight() + QPoint(300, 300);
    QCursor::setPos(outside);
    QTRY_VERIFY(!v.scene->underMouse());
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    for (int cycle = 0; cycle < 50; ++cycle) {
        const int enters = counter.enters, leaves = counter.leaves;
        QCursor::setPos(inside);
        QTRY_VERIFY_WITH_TIMEOUT(counter.enters > enters, 5000);
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << cycle;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), v.scene->cursor().shape());
        // A mode change while inside changes the override cursor, it does not
        // stack another one.
        v.scene->setToolMode(cycle % 2 == 0 ? toolMidtonePipette : toolNone);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), v.scene->cursor().shape());
        QCursor::setPos(outside);
        QTRY_VERIFY_WITH_TIMEOUT(counter.leaves > leaves, 5000);
        ASSERT_EQ(QApplication::overrideCursor(), nullptr) << cycle;
    }
}

TEST(ImageView, ScreenshotAtTheFitScale) {
    image_shown_view v;
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(1200, 700);
    QSignalSpy fit(v.scene, &glScrollImage::chageGeometryToFit);
    v.scene->setImage(bitmap.get());
    ASSERT_GE(fit.count(), 1);
    v.scene->setScale(fit.last().at(0).toFloat());
    EXPECT_FALSE(v.scene->isHorizontalBarVisible());
    EXPECT_FALSE(v.scene->isVerticalBarVisible());
    std::string first;
    EXPECT_EQ(frame_mismatches(v.scene, v.scene->grabFramebuffer(), view_theme_dark, &first), 0) << first;
    save_screenshot(&v.frame, "image_view_fit");
}

TEST(ImageView, ZoomedOutLargeImageShowsBlockMeansWhereTheMappingSays) {
    // Several tiles at every reduced level, and blocks cut short by the
    // image's right and bottom edges (2601 = 4 x 650 + 1, 1403 = 4 x 350 + 3).
    image_shown_view v;
    v.scene->setClearColor(QColor(view_theme_dark));
    auto bitmap = make_unique_colour_bitmap(2601, 1403);
    v.scene->setImage(bitmap.get());
    const float fit = v.scene->fitScale();
    for (float s : {0.45f, fit, 0.3f, 0.25f, 0.125f, 1.0f}) {
        v.scene->setScale(s);
        // Centred first, then (where the image overflows) the bars at their
        // ends and in between.
        std::vector<std::pair<int, int>> positions = {{-2, -2}};
        if (v.scene->isHorizontalBarVisible() || v.scene->isVerticalBarVisible())
            positions.insert(positions.end(), {{0, 0}, {-1, -1}, {37, 11}});
        for (auto [hpos, vpos] : positions) {
            auto place = [](QScrollBar* bar, int pos) {
                if (bar == nullptr || bar->isHidden()) return;
                bar->setValue(pos == -2 ? bar->maximum() / 2 : pos == -1 ? bar->maximum() : pos);
            };
            place(v.scene->horizontalScrollBar(), hpos);
            place(v.scene->verticalScrollBar(), vpos);
            const QImage frame = v.scene->grabFramebuffer();
            std::string first;
            EXPECT_EQ(frame_mismatches(v.scene, frame, view_theme_dark, &first), 0)
                << "scale " << s << " (level " << v.scene->image().levelFor(s) << "), bars "
                << v.scene->horizontalValue() << ", " << v.scene->verticalValue() << ": " << first;
        }
    }
    EXPECT_EQ(v.scene->image().levelFor(0.45f), 1);
    EXPECT_EQ(v.scene->image().levelFor(fit), 1);
    EXPECT_EQ(v.scene->image().levelFor(0.125f), 3);
    // At the fit scale a click names a pixel of the block shown under the
    // pointer.
    v.scene->setScale(fit);
    v.scene->setToolMode(toolBrightPipette);
    const QImage frame = v.scene->grabFramebuffer();
    save_screenshot(&v.frame, "image_view_fit_reduced");
    QSignalSpy clicks(v.scene, &glScene::mouseLeftButtonClick);
    int inside = 0;
    for (int k = 0; k < 24; ++k) {
        const QPoint at((k * 211 + 5) % v.scene->width(), (k * 137 + 3) % v.scene->height());
        clicks.clear();
        QTest::mouseClick(v.scene, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(clicks.count(), 1);
        const QPoint picked = clicks.at(0).at(0).toPoint();
        bool x_edge = false, y_edge = false;
        EXPECT_EQ(v.scene->mapToImage(at, &x_edge, &y_edge), picked);
        if (view_rgb(frame.pixel(at)) != view_theme_dark) ++inside;
        EXPECT_TRUE(shows(v.scene, picked, x_edge, y_edge, view_rgb(frame.pixel(at)), view_theme_dark))
            << "at " << at.x() << ", " << at.y() << " picked " << picked.x() << ", " << picked.y();
    }
    EXPECT_GT(inside, 12);
}

TEST(ImageView, FrameMakesOnlyTheTexturesItDraws) {
    image_shown_view v;
    auto bitmap = make_unique_colour_bitmap(2601, 1403);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(1.0f);
    v.scene->horizontalScrollBar()->setValue(300);
    v.scene->verticalScrollBar()->setValue(200);
    // The frames drawn on the way (a resize draws at once) made textures of
    // their own: start afresh from here.
    v.scene->makeCurrent();
    v.scene->image().releaseTextures(current_gl());
    v.scene->doneCurrent();
    EXPECT_TRUE(v.scene->image().uploadPending());
    QImage frame = v.scene->grabFramebuffer();
    EXPECT_FALSE(v.scene->image().uploadPending());
    // The level-0 tiles that some view pixel shows, from the mapping.
    const int columns = (2601 + 255) / 256;
    std::vector<bool> seen(std::size_t(columns) * ((1403 + 255) / 256), false);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QPoint p = v.scene->mapToImage(QPoint(x, y));
            if (p.x() >= 0 && p.y() >= 0 && p.x() < 2601 && p.y() < 1403)
                seen[std::size_t(p.y() / 256 * columns + p.x() / 256)] = true;
        }
    }
    auto made = [&](int level) {
        std::vector<bool> names;
        for (const cTexture* t : v.scene->image().tiles(level)) names.push_back(t->name() != 0);
        return names;
    };
    EXPECT_EQ(made(0), seen);
    EXPECT_LE(std::count(seen.begin(), seen.end(), true), 12);  // of 66
    for (int level = 1; level < v.scene->image().levelCount(); ++level) {
        const std::vector<bool> none = made(level);
        EXPECT_EQ(std::count(none.begin(), none.end(), true), 0) << level;
    }
    std::string first;
    EXPECT_EQ(frame_mismatches(v.scene, frame, qRgb(0, 0, 0), &first), 0) << first;

    // At the fit scale every tile of the reduced copy is drawn, and the
    // full-size textures made before stay.
    v.scene->setScale(v.scene->fitScale());
    const int level = v.scene->image().levelFor(v.scene->scale());
    ASSERT_EQ(level, 1);
    frame = v.scene->grabFramebuffer();
    const std::vector<bool> reduced = made(level);
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), true), 6 * 3);
    EXPECT_EQ(made(0), seen);
    EXPECT_EQ(frame_mismatches(v.scene, frame, qRgb(0, 0, 0), &first), 0) << first;

    // Back to 1:1 elsewhere: the newly shown tiles are made then.
    v.scene->setScale(1.0f);
    v.scene->horizontalScrollBar()->setValue(v.scene->horizontalScrollBar()->maximum());
    v.scene->verticalScrollBar()->setValue(v.scene->verticalScrollBar()->maximum());
    frame = v.scene->grabFramebuffer();
    EXPECT_TRUE(made(0).back());
    EXPECT_EQ(frame_mismatches(v.scene, frame, qRgb(0, 0, 0), &first), 0) << first;

    // Another image: its own tiles, none of the old textures.
    auto other = make_unique_colour_bitmap(300, 200);
    v.scene->setImage(other.get());
    ASSERT_EQ(v.scene->image().tiles().size(), 2);
    frame = v.scene->grabFramebuffer();
    EXPECT_EQ(made(0), std::vector<bool>({true, true}));
    EXPECT_EQ(frame_mismatches(v.scene, frame, qRgb(0, 0, 0), &first), 0) << first;
}

TEST(ImageView, FinishAfterEachTileDrawsTheSamePicture) {
    image_shown_view v;
    auto bitmap = make_unique_colour_bitmap(1101, 603);
    v.scene->setImage(bitmap.get());
    EXPECT_FALSE(v.scene->image().finishEachTile());
    for (float s : {1.0f, 0.45f, 0.25f}) {
        v.scene->setScale(s);
        v.scene->image().setFinishEachTile(false);
        const QImage plain = v.scene->grabFramebuffer();
        v.scene->image().setFinishEachTile(true);
        const QImage finished = v.scene->grabFramebuffer();
        EXPECT_EQ(plain, finished) << s;
        std::string first;
        EXPECT_EQ(frame_mismatches(v.scene, finished, qRgb(0, 0, 0), &first), 0) << s << ": " << first;
    }
    // Textures made with the finish on are the same too.
    v.scene->image().setFinishEachTile(true);
    v.scene->setImage(bitmap.get());
    v.scene->setScale(0.3f);
    std::string first;
    EXPECT_EQ(frame_mismatches(v.scene, v.scene->grabFramebuffer(), qRgb(0, 0, 0), &first), 0) << first;
}
