// test-display: xvfb
// The overlay primitives drawn over the image in the view's model-view: a
// blended quad, a line, and the selection area's dimmed surround, read back
// from the framebuffer.
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/ui/gui_test_support.h"
#include "app/ui/view_test_support.h"
#include "ui/view/gl_primitives.h"
#include "ui/view/gl_scene.h"
#include "ui/view/scene_widget.h"
#include "ui/view/tool_selection_area.h"

namespace {

// A scene whose on-image drawing is the test's.
class overlay_scene : public glScene {
public:
    using glScene::glScene;
    std::function<void(const QPointF& scroll, float scale)> overlay;
    void drawOnImage(const QPoint&, const QPointF& scroll, const QSize&, float scale) override {
        if (overlay) overlay(scroll, scale);
    }
};

struct overlay_view {
    QWidget frame;
    overlay_scene* scene;
    std::unique_ptr<_bitmap_image_rgb32> bitmap = make_unique_colour_bitmap(200, 100);
    overlay_view() {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* holder = new cSceneWidget;
        layout->addWidget(holder);
        scene = new overlay_scene(holder);
        holder->setScene(scene);
        frame.setGeometry(40, 40, 400, 300);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        scene->setClearColor(QColor(62, 60, 59));
        scene->setImage(bitmap.get());
        // 200 x 100 centred in 400 x 300: the image's top-left pixel is at
        // view (100, 100), the model-view's origin at the image's bottom left.
    }
    // The colour of image pixel (x, y) as shown.
    QRgb shown(const QImage& frame_image, int x, int y) const { return frame_image.pixel(100 + x, 100 + y) & 0xFFFFFF; }
};

void expect_near(QRgb got, int r, int g, int b, int tolerance, const char* what) {
    EXPECT_NEAR(qRed(got), r, tolerance) << what;
    EXPECT_NEAR(qGreen(got), g, tolerance) << what;
    EXPECT_NEAR(qBlue(got), b, tolerance) << what;
}

}  // namespace

TEST(ViewOverlay, QuadBlendsAndLineDraws) {
    overlay_view v;
    glQuad quad;
    quad.setColor(1.0f, 0.0f, 0.0f, 0.5f);
    quad.setCorners(0, 50, 40, 100);  // the image's top-left 40 x 50 pixels (y upwards)
    glLine line;
    line.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    line.setStart(100, 20.5f);  // along image row 79
    line.setEnd(180, 20.5f);
    EXPECT_EQ(line.startX(), 100.0f);
    EXPECT_EQ(line.endY(), 20.5f);
    v.scene->overlay = [&](const QPointF&, float) {
        quad.draw();
        line.draw();
    };
    const QImage frame = v.scene->grabFramebuffer();
    const QRgb under = unique_pixel_colour(10, 10);
    expect_near(v.shown(frame, 10, 10), (255 + qRed(under)) / 2, qGreen(under) / 2, qBlue(under) / 2, 2, "quad");
    EXPECT_EQ(v.shown(frame, 60, 10), unique_pixel_colour(60, 10) & 0xFFFFFF);
    expect_near(v.shown(frame, 140, 79), 255, 255, 255, 0, "line");
    EXPECT_EQ(v.shown(frame, 140, 81), unique_pixel_colour(140, 81) & 0xFFFFFF);
    save_screenshot(&v.frame, "view_overlay_quad_line");
}

TEST(ViewOverlay, SelectionAreaDimsItsSurroundOnly) {
    overlay_view v;
    toolSelectionArea tool(v.scene);
    EXPECT_EQ(tool.size(), QSize(0, 0));
    tool.setImageSize(200, 100);
    v.scene->overlay = [&](const QPointF&, float scale) {
        tool.drawArea(50, 20, 60, 40, scale, QColor(0, 0, 0, 210));
    };
    const QImage frame = v.scene->grabFramebuffer();
    // Inside the area (away from its outline) the image is untouched.
    EXPECT_EQ(v.shown(frame, 80, 40), unique_pixel_colour(80, 40) & 0xFFFFFF);
    EXPECT_EQ(v.shown(frame, 52, 22), unique_pixel_colour(52, 22) & 0xFFFFFF);
    // Around it, in all eight parts, the image is dimmed to 65 %.
    const QPoint around[] = {{10, 10}, {80, 10}, {150, 10}, {10, 40}, {150, 40}, {10, 80}, {80, 80}, {190, 95}};
    for (const QPoint& p : around) {
        const QRgb c = unique_pixel_colour(p.x(), p.y());
        expect_near(v.shown(frame, p.x(), p.y()), int(qRed(c) * 0.65), int(qGreen(c) * 0.65),
                    int(qBlue(c) * 0.65), 2, "dimmed");
    }
    // Outside the image the background stays as it was.
    EXPECT_EQ(frame.pixel(50, 50) & 0xFFFFFF, qRgb(62, 60, 59) & 0xFFFFFF);
    // The frame stays opaque where it is dimmed, so the window behind does
    // not shine through.
    EXPECT_EQ(qAlpha(frame.pixel(110, 110)), 255);
    EXPECT_EQ(qAlpha(frame.pixel(180, 140)), 255);
    // The outline: a dark line along the area's left edge (image column 49 or
    // 50, as the rasterizer rounds the 1.2-pixel line).
    const QRgb left = frame.pixel(100 + 49, 100 + 40), right = frame.pixel(100 + 50, 100 + 40);
    EXPECT_LT(std::min(qRed(left) + qGreen(left) + qBlue(left), qRed(right) + qGreen(right) + qBlue(right)), 20);
    save_screenshot(&v.frame, "view_overlay_selection_area");
}
