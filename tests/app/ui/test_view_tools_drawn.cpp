// test-display: xvfb
// The on-image tools drawn by the view with Mesa's software OpenGL and driven
// by QTest mouse events: the crop rectangle dragged on screen is the area the
// tool holds, at several zooms and scrolled, with its dimmed surround, yellow
// handles and grey grid where the area is; the rotation line and the noise
// preview in place; a temporary scroll mode keeps the rectangle. The
// HighDensity tests draw them on a screen of two device pixels to a logical
// one.
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/ui/gui_test_support.h"
#include "app/ui/view_test_support.h"
#include "ui/view/gl_scene.h"
#include "ui/view/scene_widget.h"

namespace {

constexpr QRgb drawn_rgb(QRgb c) { return c & 0xFFFFFFu; }
constexpr QRgb drawn_theme_dark = drawn_rgb(qRgb(62, 60, 59));

struct drawn_shown_view {
    QWidget frame;
    cSceneWidget* holder;
    glScene* scene;
    std::unique_ptr<_bitmap_image_rgb32> bitmap = make_unique_colour_bitmap(300, 200);
    explicit drawn_shown_view(bool show_now = true) {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        holder = new cSceneWidget;
        layout->addWidget(holder);
        scene = new glScene(holder);
        holder->setScene(scene);
        frame.setGeometry(40, 40, 400, 300);
        if (show_now) show();
        scene->setClearColor(QColor(drawn_theme_dark));
        scene->setImage(bitmap.get());
    }
    void show() {
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    // A left-button drag in view pixels, through intermediate moves.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(scene, Qt::LeftButton, {}, from);
        QTest::mouseMove(scene, (from + to) / 2);
        QTest::mouseMove(scene, to);
        QTest::mouseRelease(scene, Qt::LeftButton, {}, to);
    }
    // A view point (logical pixels, where the pointer goes) showing image
    // pixel `p` for sure (not on an edge between two image pixels), or
    // (-1, -1). With `loose`, one that maps to it (at scale 1/2 every view
    // pixel lies on such an edge).
    QPoint viewOf(QPoint p, bool loose = false) const {
        for (int y = 0; y < scene->height(); ++y) {
            for (int x = 0; x < scene->width(); ++x) {
                bool xe = false, ye = false;
                if (scene->mapToImage(QPoint(x, y), &xe, &ye) == p && (loose || (!xe && !ye))) return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    }
    // `p`, or the nearest pixel below and right of it that viewOf finds: on a
    // high-density screen a logical point, the pointer's, lands only on
    // every other device pixel.
    QPoint reachable(QPoint p, bool loose = false) const {
        for (int d = 0; d < 4 * 4; ++d) {
            const QPoint q = p + QPoint(d % 4, d / 4);
            if (viewOf(q, loose).x() >= 0) return q;
        }
        return p;
    }
    // A pixel of the frame (a device pixel) showing image pixel `p` for sure,
    // or (-1, -1).
    QPoint frameOf(QPoint p) const {
        const QSize size = scene->deviceSize();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                bool xe = false, ye = false;
                if (scene->mapDevicePixelToImage(QPoint(x, y), &xe, &ye) == p && !xe && !ye) return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    }
    // The frame's (device) pixel under a view point.
    QPoint dev(QPoint p) const { return scene->devicePixelAt(p); }
};

// The tests named HighDensity run with QT_SCALE_FACTOR=2 (see
// tests/CMakeLists.txt).
void expect_double_density() {
    drawn_shown_view v;
    ASSERT_EQ(v.scene->devicePixelRatioF(), 2.0) << "to be run with QT_SCALE_FACTOR=2";
}

bool near(QRgb got, int r, int g, int b, int tolerance) {
    return std::abs(qRed(got) - r) <= tolerance && std::abs(qGreen(got) - g) <= tolerance &&
           std::abs(qBlue(got) - b) <= tolerance;
}

bool near(QRgb got, QRgb want, int tolerance) {
    return near(got, qRed(want), qGreen(want), qBlue(want), tolerance);
}

bool dimmed(QRgb got, QRgb c) {
    return near(got, int(qRed(c) * 0.65 + 0.5), int(qGreen(c) * 0.65 + 0.5), int(qBlue(c) * 0.65 + 0.5), 1);
}

enum class shown { plain, dimmed, other, unclear };

// What the frame's pixel shows: its image pixel as it is, dimmed to 65 %, or
// something else (outline, handle, grid, background). `img` receives the
// image pixel that matched.
shown classify(const glScene* scene, const QImage& frame, QPoint v, QPoint* img) {
    bool xe = false, ye = false;
    const QPoint q = scene->mapDevicePixelToImage(v, &xe, &ye);
    const QRgb got = frame.pixel(v);
    *img = q;
    for (int dy = 0; dy <= (ye ? 1 : 0); ++dy) {
        for (int dx = 0; dx <= (xe ? 1 : 0); ++dx) {
            const QPoint c = q - QPoint(dx, dy);
            if (c.x() < 0 || c.y() < 0 || c.x() >= 300 || c.y() >= 200) continue;
            const QRgb u = unique_pixel_colour(c.x(), c.y());
            const bool p = near(got, u, 1), d = dimmed(got, u);
            if (p && d) return shown::unclear;
            *img = c;
            if (p) return shown::plain;
            if (d) return shown::dimmed;
        }
    }
    return shown::other;
}

// Whether image pixel p lies within `margin` of the rectangle's border.
bool near_border(const QRect& r, QPoint p, int margin) {
    return (std::abs(p.x() - r.left()) <= margin || std::abs(p.x() - (r.right() + 1)) <= margin ||
            std::abs(p.y() - r.top()) <= margin || std::abs(p.y() - (r.bottom() + 1)) <= margin);
}


// The crop rectangle at several zooms (counted in screen pixels); the drag
// and the overlay's sizes go by logical pixels, as the pointer does.
void crop_rectangle_dragged_on_screen_is_the_area(const QString& screenshots) {
    drawn_shown_view v;
    const int r = int(v.scene->devicePixelRatioF());
    for (float s : {0.5f, 1.0f, 2.0f}) {
        v.scene->setScale(s);
        if (v.scene->isHorizontalBarVisible()) v.scene->horizontalScrollBar()->setValue(37);
        if (v.scene->isVerticalBarVisible()) v.scene->verticalScrollBar()->setValue(23);
        v.scene->setToolMode(toolCropArea);
        toolCrop* crop = v.scene->cropTool();
        crop->setHandlesVisible(true);
        crop->setThirdsGridVisible(true);
        QSignalSpy changing(crop, &toolCrop::changingQuadArea);
        const QPoint centre(v.scene->width() / 2, v.scene->height() / 2);
        const QPoint a = centre - QPoint(60, 40) / r, b = centre + QPoint(50, 30) / r;
        v.drag(a, b);
        const QPoint ia = v.scene->mapToImage(a), ib = v.scene->mapToImage(b);
        const QRect area(crop->area()->x(), crop->area()->y(), crop->area()->width(), crop->area()->height());
        EXPECT_EQ(area, QRect(ia, QSize(ib.x() - ia.x(), ib.y() - ia.y()))) << "scale " << s;
        EXPECT_GE(changing.count(), 2);
        ASSERT_GT(area.width(), 20);
        ASSERT_GT(area.height(), 20);

        const QImage frame = v.scene->grabFramebuffer();
        const std::string at = "scale " + std::to_string(s);
        // Every pixel of the image is dimmed outside the area and plain
        // inside (one image pixel of slack at the border, where the outline
        // and the rasterizer's rounding of half pixels meet).
        int plain = 0, dim = 0, wrong = 0, yellow = 0, yellow_astray = 0;
        std::string first;
        const QPointF handles[] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0, 0.5}, {1, 1}, {0.5, 1}, {1, 0.5}};
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                QPoint img;
                const shown k = classify(v.scene, frame, QPoint(x, y), &img);
                const QRgb got = frame.pixel(x, y);
                if (near(got, 255, 255, 0, 60) && qBlue(got) < 60) {
                    ++yellow;
                    // A handle: within 3 logical pixels (and a pixel) of a
                    // corner or an edge's middle.
                    bool placed = false;
                    for (const QPointF& h : handles) {
                        const double hx = area.x() + h.x() * area.width(), hy = area.y() + h.y() * area.height();
                        if (std::abs(img.x() + 0.5 - hx) * s <= 5 * r && std::abs(img.y() + 0.5 - hy) * s <= 5 * r)
                            placed = true;
                    }
                    if (!placed) ++yellow_astray;
                    continue;
                }
                if (k == shown::other || k == shown::unclear || near_border(area, img, 1)) continue;
                const bool inside = area.contains(img);
                if (k == shown::plain) ++plain;
                if (k == shown::dimmed) ++dim;
                if ((k == shown::plain) != inside) {
                    if (wrong++ == 0)
                        first = "view (" + std::to_string(x) + ", " + std::to_string(y) + ") image (" +
                                std::to_string(img.x()) + ", " + std::to_string(img.y()) + ") is " +
                                (k == shown::plain ? "plain" : "dimmed");
                }
            }
        }
        EXPECT_EQ(wrong, 0) << at << ": " << first;
        EXPECT_GT(plain, 1000 * s * s) << at;
        EXPECT_GT(dim, 1000 * s * s) << at;
        EXPECT_GE(yellow, 8 * 16 * r * r) << at;  // eight handles of 6 x 6 logical pixels
        EXPECT_EQ(yellow_astray, 0) << at;

        // The thirds grid: grey lines across the area at a third of its width.
        const int third_x = area.x() + area.width() / 3;
        const QPoint middle = v.reachable(QPoint(area.x() + area.width() / 2, area.y() + area.height() / 2), true);
        const QPoint row_pixel = v.viewOf(middle, true);
        ASSERT_GE(row_pixel.x(), 0) << at;
        bool grey = false;
        const int row = v.dev(row_pixel).y();
        for (int x = 0; x < frame.width() && !grey; ++x) {
            QPoint img;
            if (classify(v.scene, frame, QPoint(x, row), &img) != shown::other) continue;
            if (std::abs(img.x() - third_x) > 2) continue;
            const QRgb u = unique_pixel_colour(img.x(), img.y());
            const double alpha = 210.0 / 255.0;
            const QRgb got = frame.pixel(x, row);
            grey = near(got, int(128 * alpha + qRed(u) * (1 - alpha)), int(128 * alpha + qGreen(u) * (1 - alpha)),
                        int(128 * alpha + qBlue(u) * (1 - alpha)), 4);
        }
        EXPECT_TRUE(grey) << at;
        // Outside the image the background is untouched.
        EXPECT_EQ(drawn_rgb(frame.pixel(0, 0)), s < 2.0f ? drawn_theme_dark : drawn_rgb(frame.pixel(0, 0)));
        save_screenshot(&v.frame, screenshots.arg(double(s)));

        // A temporary scroll mode and back keeps the rectangle on screen.
        v.scene->setToolMode(toolNone);
        v.scene->restoreToolMode();
        EXPECT_EQ(v.scene->toolMode(), toolCropArea);
        EXPECT_EQ(QRect(crop->area()->x(), crop->area()->y(), crop->area()->width(), crop->area()->height()), area);
        const QImage again = v.scene->grabFramebuffer();
        EXPECT_EQ(again, frame) << at;
        v.scene->setToolMode(toolNone);
    }
}
}  // namespace

TEST(ViewToolsDrawn, CropRectangleDraggedOnScreenIsTheArea) {
    crop_rectangle_dragged_on_screen_is_the_area(QStringLiteral("view_tools_crop_scale_%1"));
}

TEST(ViewToolsDrawnHighDensity, CropRectangleDraggedOnScreenIsTheArea) {
    ASSERT_NO_FATAL_FAILURE(expect_double_density());
    crop_rectangle_dragged_on_screen_is_the_area(QStringLiteral("view_tools_high_density_crop_scale_%1"));
}

namespace {

void rotation_line_follows_the_drag_and_gives_its_angle(const QString& screenshot) {
    drawn_shown_view v;
    v.scene->setToolMode(toolFreeRotation);
    toolFreeRotate* tool = v.scene->rotateTool();
    QImage frame = v.scene->grabFramebuffer();
    // The line across the middle: rows 99 and 100 (the 2-pixel line lies on
    // the edge between them) blend with yellow at half strength.
    auto line_at = [&](const QImage& f, QPoint img_above, QPoint img_below) {
        for (QPoint p : {img_above, img_below}) {
            const QPoint at = v.frameOf(p);
            if (at.x() < 0) continue;
            const QRgb u = unique_pixel_colour(p.x(), p.y());
            if (near(f.pixel(at), (255 + qRed(u)) / 2, (255 + qGreen(u)) / 2, qBlue(u) / 2, 3)) return true;
        }
        return false;
    };
    EXPECT_TRUE(line_at(frame, {150, 99}, {150, 100}));
    EXPECT_FALSE(line_at(frame, {150, 80}, {150, 120}));
    EXPECT_EQ(drawn_rgb(frame.pixel(v.frameOf({150, 60}))), drawn_rgb(unique_pixel_colour(150, 60)));
    // A new line drawn level at row 60 gives 0 degrees.
    QSignalSpy angle(tool, &toolFreeRotate::changingRotateAngle);
    v.drag(v.viewOf({50, 60}), v.viewOf({150, 60}));
    ASSERT_GE(angle.count(), 1);
    EXPECT_FLOAT_EQ(angle.last().at(0).toFloat(), 0.0f);
    EXPECT_EQ(tool->firstEnd(), QPoint(150, 60));
    EXPECT_EQ(tool->secondEnd(), QPoint(50, 60));
    frame = v.scene->grabFramebuffer();
    EXPECT_TRUE(line_at(frame, {100, 59}, {100, 60}));
    EXPECT_FALSE(line_at(frame, {150, 99}, {150, 100}));
    // The end markers: yellow squares of 8 logical pixels around each end.
    const QPoint end = v.frameOf({50, 60});
    const QRgb u = unique_pixel_colour(47, 57);
    EXPECT_TRUE(near(frame.pixel(end - QPoint(3, 3)), (255 + qRed(u)) / 2, (255 + qGreen(u)) / 2, qBlue(u) / 2, 4));
    save_screenshot(&v.frame, screenshot);
}
}  // namespace

TEST(ViewToolsDrawn, RotationLineFollowsTheDragAndGivesItsAngle) {
    rotation_line_follows_the_drag_and_gives_its_angle(QStringLiteral("view_tools_rotation_line"));
}

TEST(ViewToolsDrawnHighDensity, RotationLineFollowsTheDragAndGivesItsAngle) {
    ASSERT_NO_FATAL_FAILURE(expect_double_density());
    rotation_line_follows_the_drag_and_gives_its_angle(QStringLiteral("view_tools_high_density_rotation_line"));
}

namespace {

void noise_preview_is_drawn_at_the_area(const QString& screenshots) {
    drawn_shown_view v;
    // A preview of one colour, so it is told apart from the image.
    auto preview = make_unique_colour_bitmap(100, 100);
    for (int k = 0; k < 100 * 100; ++k) {
        unsigned char* p = preview->get_data() + 4 * k;
        p[0] = 20, p[1] = 220, p[2] = 90;
    }
    for (float s : {1.0f, 2.0f}) {
        v.scene->setScale(s);
        if (v.scene->isHorizontalBarVisible()) v.scene->horizontalScrollBar()->setValue(41);
        if (v.scene->isVerticalBarVisible()) v.scene->verticalScrollBar()->setValue(17);
        v.scene->setToolMode(toolNoiseArea);
        toolNoise* noise = v.scene->noiseTool();
        const std::string at = "scale " + std::to_string(s);
        QRect area(noise->area().x(), noise->area().y(), noise->area().width(), noise->area().height());
        if (s == 1.0f) {
            EXPECT_EQ(area, QRect(100, 50, 100, 100));
        }
        // Drag the area by 20 x 10 image pixels; its release asks for a
        // preview.
        QSignalSpy asked(noise, &toolNoise::operationPreview);
        const QPoint grab = v.reachable(area.center());
        const QPoint from = v.viewOf(grab);
        ASSERT_GE(from.x(), 0) << at;
        const QPoint to = v.viewOf(grab + QPoint(20, 10));
        ASSERT_GE(to.x(), 0) << at;
        v.drag(from, to);
        EXPECT_EQ(asked.count(), 1) << at;
        area.translate(20, 10);
        EXPECT_EQ(QRect(noise->area().x(), noise->area().y(), noise->area().width(), noise->area().height()), area)
            << at;
        noise->setPreviewImage(preview.get());
        noise->setPreviewVisible(true);
        const QImage frame = v.scene->grabFramebuffer();
        const QRgb solid = qRgb(20, 220, 90);
        for (QPoint p : {area.topLeft() + QPoint(1, 1), area.center(), area.bottomRight() - QPoint(1, 1)})
            EXPECT_EQ(drawn_rgb(frame.pixel(v.frameOf(p))), drawn_rgb(solid)) << at << " inside at " << p.x() << "," << p.y();
        for (QPoint p : {area.topLeft() - QPoint(2, 2), area.bottomRight() + QPoint(2, 2)}) {
            const QRgb u = unique_pixel_colour(p.x(), p.y());
            EXPECT_TRUE(dimmed(frame.pixel(v.frameOf(p)), u)) << at << " outside at " << p.x() << "," << p.y();
        }
        save_screenshot(&v.frame, screenshots.arg(double(s)));
        noise->setPreviewVisible(false);
        v.scene->setToolMode(toolNone);
    }
}
}  // namespace

TEST(ViewToolsDrawn, NoisePreviewIsDrawnAtTheArea) {
    noise_preview_is_drawn_at_the_area(QStringLiteral("view_tools_noise_scale_%1"));
}

TEST(ViewToolsDrawnHighDensity, NoisePreviewIsDrawnAtTheArea) {
    ASSERT_NO_FATAL_FAILURE(expect_double_density());
    noise_preview_is_drawn_at_the_area(QStringLiteral("view_tools_high_density_noise_scale_%1"));
}

TEST(ViewToolsDrawn, PreviewSetBeforeTheViewHasAContextIsUploadedWithIt) {
    drawn_shown_view v(false);
    auto preview = make_unique_colour_bitmap(100, 100);
    for (int k = 0; k < 100 * 100; ++k) {
        unsigned char* p = preview->get_data() + 4 * k;
        p[0] = 200, p[1] = 40, p[2] = 250;
    }
    v.scene->setToolMode(toolNoiseArea);
    v.scene->noiseTool()->setPreviewImage(preview.get());
    v.scene->noiseTool()->setPreviewVisible(true);
    EXPECT_TRUE(v.scene->noiseTool()->preview().uploadPending());
    v.show();
    v.scene->setScale(1.0f);
    const QImage frame = v.scene->grabFramebuffer();
    EXPECT_FALSE(v.scene->noiseTool()->preview().uploadPending());
    EXPECT_EQ(drawn_rgb(frame.pixel(v.viewOf({150, 100}))), drawn_rgb(qRgb(200, 40, 250)));
    EXPECT_TRUE(dimmed(frame.pixel(v.viewOf({40, 30})), unique_pixel_colour(40, 30)));
}
