// The image view's on-image tools as state machines fed with image points,
// without a window server: the crop rectangle (clamping, edges, ratio and
// fixed size, handle hits and cursors), the noise preview area, the
// free-rotation line and its angle, the tool modes of the scene, and the
// view's context menu.
#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/ui/view_test_support.h"
#include "ui/view/gl_scene.h"
#include "ui/view/popup_menu.h"
#include "ui/view/tool_crop.h"
#include "ui/view/tool_free_rotate.h"
#include "ui/view/tool_noise.h"

namespace {

QRect rect_of(const cQuad& q) {
    return QRect(q.x(), q.y(), q.width(), q.height());
}

std::string text(const QRect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x " +
           std::to_string(r.height()) + ")";
}

// A move of the pointer over the tool, with or without the left button.
template <class Tool>
void move(Tool* tool, QPoint p, bool left = true) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, left ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    tool->mouseMove(&e, p);
}

// A crop tool as the scene sets it up in mode 7, on an image of w x h.
struct crop_fixture {
    glScene scene{nullptr};
    toolCrop* crop = scene.cropTool();
    crop_fixture(int w, int h) {
        crop->setImageSize(w, h);
        crop->setIdleCursor(QCursor(Qt::CrossCursor));
        crop->setActive(true);
    }
    void set(int x, int y, int w, int h) {
        cQuad q;
        q.setX(x);
        q.setY(y);
        q.setWidth(w);
        q.setHeight(h);
        crop->setArea(q);
    }
    void drag(QPoint from, QPoint to) {
        crop->press(from);
        move(crop, to);
        crop->release(to);
    }
    QRect area() const { return rect_of(*crop->area()); }
};

}  // namespace

TEST(CropTool, SettersAreClampedToTheImage) {
    // Image 200 x 100; the area starts at (20, 10, 50, 40) in each case.
    const struct {
        const char* what;
        std::function<void(cQuad*)> change;
        QRect expected;
    } cases[] = {
        {"x below 0", [](cQuad* q) { q->setX(-5); }, {0, 10, 50, 40}},
        {"x past the right", [](cQuad* q) { q->setX(190); }, {150, 10, 50, 40}},
        {"y below 0", [](cQuad* q) { q->setY(-1); }, {20, 0, 50, 40}},
        {"y past the bottom", [](cQuad* q) { q->setY(90); }, {20, 60, 50, 40}},
        {"width past the right", [](cQuad* q) { q->setWidth(500); }, {20, 10, 180, 40}},
        {"width negative", [](cQuad* q) { q->setWidth(-3); }, {20, 10, 0, 40}},
        {"height past the bottom", [](cQuad* q) { q->setHeight(101); }, {20, 10, 50, 90}},
        {"x 0, width W + 10", [](cQuad* q) { q->setX(0); q->setWidth(210); }, {0, 10, 200, 40}},
    };
    for (const auto& c : cases) {
        crop_fixture f(200, 100);
        f.set(20, 10, 50, 40);
        c.change(f.crop->area());
        EXPECT_EQ(f.area(), c.expected) << c.what << ": " << text(f.area());
    }
    {  // A new area replaces a wide one where it is asked for (a preset
       // applied by the crop dialog), clamped only by its own size.
        crop_fixture g(200, 100);
        g.set(0, 0, 200, 100);
        g.set(150, 60, 40, 30);
        EXPECT_EQ(g.area(), QRect(150, 60, 40, 30)) << text(g.area());
        g.set(150, 60, 80, 60);
        EXPECT_EQ(g.area(), QRect(150, 60, 50, 40)) << text(g.area());
    }
    // An area wider than the image (the image shrank under it) settles
    // instead of bouncing between the two corrections of x.
    crop_fixture f(200, 100);
    f.set(0, 0, 200, 100);
    f.crop->setImageSize(100, 50);
    f.crop->area()->setX(10);
    EXPECT_EQ(f.crop->area()->x(), 0);
    // An inactive tool (mode 0) leaves the area alone.
    f.crop->setActive(false);
    f.crop->area()->setX(-5);
    EXPECT_EQ(f.crop->area()->x(), -5);
}

TEST(CropTool, DragsMoveTheGrabbedEdgesOrDrawANewRectangle) {
    const struct {
        const char* what;
        QRect start;
        QPoint from, to;
        QRect expected;
    } cases[] = {
        // The left edge dragged past the right one: width 0 at the old right
        // edge (the new width reaches the clamp of x first).
        {"left edge past the right", {50, 20, 100, 60}, {50, 50}, {200, 50}, {150, 20, 0, 60}},
        {"left edge outwards", {50, 20, 100, 60}, {50, 50}, {30, 50}, {30, 20, 120, 60}},
        {"left edge inwards", {50, 20, 100, 60}, {50, 50}, {70, 50}, {70, 20, 80, 60}},
        {"top edge down past the bottom", {50, 20, 100, 60}, {100, 20}, {100, 95}, {50, 80, 100, 0}},
        {"top edge up", {50, 20, 100, 60}, {100, 20}, {100, 5}, {50, 5, 100, 75}},
        {"right edge", {50, 20, 100, 60}, {150, 50}, {170, 50}, {50, 20, 120, 60}},
        {"right edge past the image", {50, 20, 100, 60}, {150, 50}, {400, 50}, {50, 20, 170, 60}},
        {"bottom-right corner", {50, 20, 100, 60}, {148, 78}, {160, 90}, {50, 20, 112, 72}},
        {"moved inside", {50, 20, 100, 60}, {100, 50}, {110, 45}, {60, 15, 100, 60}},
        {"moved against the right border", {50, 20, 100, 60}, {100, 50}, {215, 50}, {120, 20, 100, 60}},
        // A new rectangle near the border starts where pressed: the old
        // rectangle's size does not push it back on the first move.
        {"new rectangle from outside", {50, 20, 100, 60}, {170, 90}, {190, 95}, {170, 90, 20, 5}},
        {"new rectangle drawn up and left", {0, 0, 0, 0}, {120, 80}, {100, 40}, {100, 40, 20, 40}},
    };
    for (const auto& c : cases) {
        crop_fixture f(220, 100);
        f.set(c.start.x(), c.start.y(), c.start.width(), c.start.height());
        QSignalSpy changing(f.crop, &toolCrop::changingQuadArea);
        f.drag(c.from, c.to);
        EXPECT_EQ(f.area(), c.expected) << c.what << ": " << text(f.area());
        EXPECT_GE(changing.count(), 1) << c.what;
    }
}

TEST(CropTool, AspectRatioAndFixedSize) {
    {  // 3:2 drawn down and right: the height follows the width.
        crop_fixture f(500, 500);
        f.crop->setAspectRatio(3, 2);
        f.crop->setKeepAspectRatio(true);
        f.drag({100, 100}, {250, 400});
        EXPECT_EQ(f.area(), QRect(100, 100, 150, 100)) << text(f.area());
    }
    {  // Drawn upwards: the bottom stays at the press.
        crop_fixture f(500, 500);
        f.crop->setAspectRatio(3, 2);
        f.crop->setKeepAspectRatio(true);
        f.drag({100, 400}, {250, 100});
        EXPECT_EQ(f.area(), QRect(100, 300, 150, 100)) << text(f.area());
    }
    {  // Turning 3:2 into 2:3 swaps the sides.
        crop_fixture f(500, 500);
        f.crop->setAspectRatio(3, 2);
        f.crop->setKeepAspectRatio(true);
        f.set(10, 20, 150, 100);
        f.crop->setAspectRatio(2, 3);
        EXPECT_EQ(f.area(), QRect(10, 20, 100, 150)) << text(f.area());
        // 1:1 after 2:1 is a square, not a swap of the 2:1 sides.
        f.crop->setAspectRatio(2, 1);
        f.crop->setAspectRatio(1, 1);
        EXPECT_EQ(f.crop->area()->width(), f.crop->area()->height()) << text(f.area());
    }
    {  // Switching the ratio on fits the height of the area there is.
        crop_fixture f(500, 500);
        f.set(10, 20, 160, 100);
        f.crop->setAspectRatio(16, 9);
        EXPECT_EQ(f.area(), QRect(10, 20, 160, 100)) << "not kept yet";
        f.crop->setKeepAspectRatio(true);
        EXPECT_EQ(f.area(), QRect(10, 20, 160, 90)) << text(f.area());
    }
    {  // Fixed size: a drag from outside gives the fixed size at its top-left.
        crop_fixture f(300, 200);
        f.crop->setFixedSize(80, 50);
        f.crop->setFixedSizeMode(true);
        f.set(0, 0, 80, 50);
        f.drag({150, 100}, {170, 130});
        EXPECT_EQ(f.area(), QRect(150, 100, 80, 50)) << text(f.area());
        EXPECT_EQ(f.crop->fixedSize(), QSize(80, 50));
        // An edge is not grabbed in fixed-size mode: the press inside moves.
        f.drag({152, 110}, {162, 115});
        EXPECT_EQ(f.area(), QRect(160, 105, 80, 50)) << text(f.area());
    }
}

TEST(CropTool, HandleHitsAndCursors) {
    // Area (100, 100, 100, 80) on a 400 x 300 image.
    enum { L = 1, R = 2, T = 4, B = 8, In = 16 };
    enum { normal, ratio, fixed };
    const struct {
        QPoint press;
        int mode;
        int hits;
        Qt::CursorShape cursor;  // Qt::BitmapCursor: the move cursor
    } cases[] = {
        {{94, 140}, normal, L, Qt::SizeHorCursor},     // 6 outside the left edge
        {{93, 140}, normal, 0, Qt::CrossCursor},       // 7 outside: the idle cursor
        {{106, 140}, normal, L | In, Qt::SizeHorCursor},
        {{107, 140}, normal, In, Qt::BitmapCursor},
        {{206, 140}, normal, R, Qt::SizeHorCursor},
        {{207, 140}, normal, 0, Qt::CrossCursor},
        {{150, 94}, normal, T, Qt::SizeVerCursor},
        {{150, 186}, normal, B, Qt::SizeVerCursor},
        {{95, 95}, normal, L | T, Qt::SizeFDiagCursor},
        {{205, 185}, normal, R | B, Qt::SizeFDiagCursor},
        {{205, 95}, normal, R | T, Qt::SizeBDiagCursor},
        {{95, 185}, normal, L | B, Qt::SizeBDiagCursor},
        {{94, 140}, ratio, L, Qt::CrossCursor},        // edges alone are not offered
        {{105, 140}, ratio, L | In, Qt::BitmapCursor},
        {{95, 95}, ratio, L | T, Qt::SizeFDiagCursor}, // corners are
        {{95, 95}, fixed, L | T, Qt::CrossCursor},     // fixed size: only moving
        {{150, 140}, fixed, In, Qt::BitmapCursor},
    };
    for (const auto& c : cases) {
        crop_fixture f(400, 300);
        f.set(100, 100, 100, 80);
        if (c.mode == ratio) f.crop->setKeepAspectRatio(true);  // no ratio set: the area stays
        if (c.mode == fixed) {
            f.crop->setFixedSize(100, 80);
            f.crop->setFixedSizeMode(true);
        }
        f.crop->press(c.press);
        const int hits = (f.crop->grabbedLeft() ? L : 0) | (f.crop->grabbedRight() ? R : 0) |
                         (f.crop->grabbedTop() ? T : 0) | (f.crop->grabbedBottom() ? B : 0) |
                         (f.crop->grabbedInside() ? In : 0);
        const std::string at = "press (" + std::to_string(c.press.x()) + ", " + std::to_string(c.press.y()) +
                               ") mode " + std::to_string(c.mode);
        EXPECT_EQ(hits, c.hits) << at;
        EXPECT_EQ(f.crop->hoverCursor().shape(), c.cursor) << at;
        EXPECT_EQ(f.scene.currentCursor().shape(), c.cursor) << at << " (the scene's cursor)";
        if (c.cursor == Qt::BitmapCursor) {
            EXPECT_EQ(f.crop->hoverCursor().pixmap().cacheKey(), f.crop->moveCursor().pixmap().cacheKey()) << at;
        }
    }
    // The move cursor is the crop-move artwork, its hot spot at the centre.
    crop_fixture f(400, 300);
    const QPixmap pixmap = f.crop->moveCursor().pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(f.crop->moveCursor().hotSpot(), QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // A pointer far left of the image is clamped to x 0, but its raw point
    // keeps it from grabbing a left edge at x 3.
    f.set(3, 100, 100, 80);
    f.crop->press({-10, 140});
    EXPECT_FALSE(f.crop->grabbedLeft());
    f.crop->press({-2, 140});
    EXPECT_TRUE(f.crop->grabbedLeft());
    // Hovering without a button leaves the grabbed edges and the area alone.
    f.crop->press({50, 50});
    move(f.crop, {3, 140}, false);
    EXPECT_FALSE(f.crop->grabbedLeft());
    EXPECT_EQ(f.crop->hoverCursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(f.area(), QRect(3, 100, 100, 80));
}

TEST(CropTool, DoubleClickInsideTriggersTheArea) {
    crop_fixture f(400, 300);
    f.set(100, 100, 100, 80);
    QSignalSpy triggered(f.crop, &toolCrop::areaTriggered);
    f.crop->press({20, 20});
    f.crop->release({20, 20});
    f.crop->doubleClick();
    EXPECT_EQ(triggered.count(), 0);
    f.crop->press({150, 140});
    f.crop->release({150, 140});
    f.crop->doubleClick();
    EXPECT_EQ(triggered.count(), 1);
}

TEST(NoiseTool, AreaIsCentredAndDraggedInsideTheImage) {
    const struct {
        int w, h;
        QRect expected;
    } sizes[] = {{80, 300, {0, 100, 80, 100}}, {300, 200, {100, 50, 100, 100}}, {101, 99, {0, 0, 100, 99}}};
    glScene scene(nullptr);
    toolNoise* noise = scene.noiseTool();
    for (const auto& c : sizes) {
        QSignalSpy changed(&noise->selection(), &cQuad::changeQuadParams);
        noise->setImageSize(c.w, c.h);
        EXPECT_EQ(rect_of(noise->area()), c.expected) << c.w << " x " << c.h;
        EXPECT_EQ(changed.count(), 0) << "placed without signals";
    }
    noise->setImageSize(300, 200);  // area (100, 50, 100, 100)
    QSignalSpy preview(noise, &toolNoise::operationPreview);
    // Against the right border: the right edge stops on it; moves outside
    // the image are ignored.
    noise->press({150, 100});
    EXPECT_TRUE(noise->isDragging());
    EXPECT_FALSE(noise->previewVisible());
    move(noise, {280, 100});
    EXPECT_EQ(rect_of(noise->area()), QRect(200, 50, 100, 100));
    move(noise, {330, 140});
    EXPECT_EQ(rect_of(noise->area()), QRect(200, 50, 100, 100));
    move(noise, {270, 10});  // up by 90: stops at the top
    EXPECT_EQ(rect_of(noise->area()), QRect(190, 0, 100, 100));
    EXPECT_EQ(scene.currentCursor().shape(), Qt::ClosedHandCursor);
    noise->release();
    EXPECT_EQ(preview.count(), 1);
    EXPECT_FALSE(noise->isDragging());
    // A press and release without moving still asks for a preview; a release
    // without a press does not.
    noise->press({200, 50});
    noise->release();
    EXPECT_EQ(preview.count(), 2);
    noise->release();
    EXPECT_EQ(preview.count(), 2);
    // A preview set without the view's context waits for it.
    auto bitmap = make_unique_colour_bitmap(100, 100);
    noise->setPreviewImage(bitmap.get());
    EXPECT_EQ(noise->preview().width(), 100);
    EXPECT_TRUE(noise->preview().uploadPending());
}

TEST(RotateTool, AngleOfTheLine) {
    const struct {
        QPoint from, to;
        enumFreeRotateMode mode;
        float angle;
    } cases[] = {
        {{0, 0}, {100, 100}, freeRotateHorizontal, 45.0f},
        {{0, 0}, {100, 100}, freeRotateVertical, -45.0f},
        {{0, 0}, {100, 100}, freeRotateAutomatic, 45.0f},  // |dx| = |dy|: the horizontal formula
        {{50, 60}, {150, 60}, freeRotateHorizontal, 0.0f},
        {{50, 60}, {60, 160}, freeRotateAutomatic, float(std::atan(-10.0f / -100.0f) * -180.0 / 3.141592653589793)},
        {{50, 60}, {150, 70}, freeRotateAutomatic, float(std::atan(-10.0f / -100.0f) * 180.0 / 3.141592653589793)},
        {{50, 60}, {50, 160}, freeRotateHorizontal, -90.0f},  // the limit, not a division by zero
        {{50, 60}, {50, 160}, freeRotateVertical, 0.0f},
        {{50, 60}, {50, 60}, freeRotateHorizontal, 0.0f},  // coinciding ends: 0, not NaN
        {{50, 60}, {50, 60}, freeRotateVertical, 0.0f},
    };
    for (const auto& c : cases) {
        toolFreeRotate tool(nullptr);
        tool.setImageSize(400, 300);
        tool.resetLine();
        tool.changedRotateMode(c.mode);
        QSignalSpy angle(&tool, &toolFreeRotate::changingRotateAngle);
        tool.press(c.from);  // a new line: the first end follows the pointer
        if (c.to != c.from) tool.moveGrabbed(c.to);
        EXPECT_FALSE(std::isnan(tool.angle()));
        EXPECT_FLOAT_EQ(tool.angle(), c.angle) << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << ","
                                               << c.to.y() << " mode " << c.mode;
        if (c.to != c.from) {
            ASSERT_EQ(angle.count(), 1);
            EXPECT_FLOAT_EQ(angle.at(0).at(0).toFloat(), c.angle);
        }
    }
    // A mode change announces the angle for the new mode.
    toolFreeRotate tool(nullptr);
    tool.setImageSize(400, 300);
    tool.press({0, 0});
    tool.moveGrabbed({100, 100});
    QSignalSpy angle(&tool, &toolFreeRotate::changingRotateAngle);
    tool.changedRotateMode(freeRotateVertical);
    ASSERT_EQ(angle.count(), 1);
    EXPECT_FLOAT_EQ(angle.at(0).at(0).toFloat(), -45.0f);
}

TEST(RotateTool, EndsAreGrabbedInsideTheirSquaresAndMovesAreClamped) {
    toolFreeRotate tool(nullptr);
    tool.setImageSize(400, 300);
    tool.resetLine();
    EXPECT_EQ(tool.firstEnd(), QPoint(100, 150));
    EXPECT_EQ(tool.secondEnd(), QPoint(300, 150));
    EXPECT_EQ(tool.grabbedEnd(), 0);
    tool.press({103, 147});  // 3 pixels off: grabbed, the line stays
    EXPECT_EQ(tool.grabbedEnd(), 1);
    EXPECT_EQ(tool.firstEnd(), QPoint(100, 150));
    tool.release();
    tool.press({297, 153});
    EXPECT_EQ(tool.grabbedEnd(), 2);
    tool.moveGrabbed({500, -5});  // clamped to the image
    EXPECT_EQ(tool.secondEnd(), QPoint(400, 0));
    tool.release();
    EXPECT_EQ(tool.grabbedEnd(), 0);
    tool.moveGrabbed({10, 10});  // nothing grabbed: nothing moves
    EXPECT_EQ(tool.secondEnd(), QPoint(400, 0));
    tool.press({104, 150});  // 4 pixels off: a new line there
    EXPECT_EQ(tool.grabbedEnd(), 1);
    EXPECT_EQ(tool.firstEnd(), QPoint(104, 150));
    EXPECT_EQ(tool.secondEnd(), QPoint(104, 150));
    tool.release();
    tool.press({-1, 20});  // outside the image: ignored
    tool.press({401, 20});
    EXPECT_EQ(tool.grabbedEnd(), 0);
    EXPECT_EQ(tool.firstEnd(), QPoint(104, 150));
}

TEST(SceneToolModes, ModesSetUpTheirToolsAndATemporaryScrollModeKeepsThem) {
    glScene scene(nullptr);
    auto bitmap = make_unique_colour_bitmap(300, 200);
    scene.setImage(bitmap.get());
    const struct {
        int mode;
        Qt::CursorShape cursor;
        bool tracking;
    } modes[] = {{toolFreeRotation, Qt::CrossCursor, true},
                 {toolCropArea, Qt::BitmapCursor, true},
                 {toolNoiseArea, Qt::OpenHandCursor, true},
                 {toolNone, Qt::OpenHandCursor, false}};
    for (const auto& m : modes) {
        scene.setToolMode(m.mode);
        EXPECT_EQ(scene.currentCursor().shape(), m.cursor) << m.mode;
        EXPECT_EQ(scene.hasMouseTracking(), m.tracking) << m.mode;
        EXPECT_EQ(scene.cropTool()->isActive(), m.mode == toolCropArea) << m.mode;
    }
    // Crop: entering clears the area; mode 0 and back keeps it.
    scene.setToolMode(toolCropArea);
    cQuad q;
    q.setX(10);
    q.setY(20);
    q.setWidth(30);
    q.setHeight(40);
    scene.cropTool()->setArea(q);
    scene.setToolMode(toolNone);
    scene.restoreToolMode();
    EXPECT_EQ(scene.toolMode(), toolCropArea);
    EXPECT_TRUE(scene.cropTool()->isActive());
    EXPECT_EQ(rect_of(*scene.cropTool()->area()), QRect(10, 20, 30, 40));
    scene.setToolMode(toolCropArea);
    EXPECT_TRUE(scene.cropTool()->area()->isEmpty());
    // Rotation: the line set up afresh on entry, kept across mode 0.
    scene.setToolMode(toolFreeRotation);
    EXPECT_EQ(scene.rotateTool()->firstEnd(), QPoint(75, 100));
    scene.rotateTool()->press({10, 10});
    scene.setToolMode(toolNone);
    scene.restoreToolMode();
    EXPECT_EQ(scene.rotateTool()->firstEnd(), QPoint(10, 10));
    // Noise: centred on entry, kept across mode 0.
    scene.setToolMode(toolNoiseArea);
    EXPECT_EQ(rect_of(scene.noiseTool()->area()), QRect(100, 50, 100, 100));
    scene.noiseTool()->press({150, 100});
    move(scene.noiseTool(), {120, 90});
    scene.noiseTool()->release();
    scene.setToolMode(toolNone);
    scene.restoreToolMode();
    EXPECT_EQ(rect_of(scene.noiseTool()->area()), QRect(70, 40, 100, 100));
    // The rotation mode reaches the tool through the scene's slot.
    scene.changedRotateMode(freeRotateVertical);
    EXPECT_EQ(scene.rotateTool()->mode(), freeRotateVertical);
    // The tools are zero-size children.
    for (QWidget* tool : {static_cast<QWidget*>(scene.cropTool()), static_cast<QWidget*>(scene.noiseTool()),
                          static_cast<QWidget*>(scene.rotateTool())}) {
        EXPECT_EQ(tool->parentWidget(), &scene);
        EXPECT_EQ(tool->size(), QSize(0, 0));
        EXPECT_FALSE(tool->testAttribute(Qt::WA_PaintOnScreen));
    }
}

TEST(ViewPopupMenu, TogglesFollowTheirSettings) {
    const QString status = QStringLiteral("Settings/Show StatusBar");
    const QString icons = QStringLiteral("Settings/Use Large Icons");
    {
        QSettings settings;
        settings.remove(status);
        settings.remove(icons);
    }
    {
        cPopupMenu menu;
        EXPECT_TRUE(menu.actionShowStatusBar()->isChecked());
        EXPECT_TRUE(menu.actionUseLargeIcons()->isChecked());
        const QStringList texts = [&] {
            QStringList t;
            for (QAction* a : menu.actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return t;
        }();
        EXPECT_EQ(texts.join('|'), QStringLiteral("Show Status Bar|Use &Large Icons|-|Zoom In|Zoom Out|Zoom to "
                                                  "Fit|Actual Pixels|-|&Fullscreen Mode"));
        EXPECT_EQ(menu.actionShowStatusBar()->statusTip(), QStringLiteral("Show or hide the status bar"));
        EXPECT_EQ(menu.actionUseLargeIcons()->statusTip(), QStringLiteral("Show large or small toolbar icons"));
        EXPECT_EQ(menu.actionFullScreen()->statusTip(), QStringLiteral("Toggle fullscreen"));
        EXPECT_EQ(menu.actionFullScreen()->shortcut(), QKeySequence(Qt::Key_F));
        EXPECT_TRUE(menu.actionShowStatusBar()->isCheckable());
        EXPECT_TRUE(menu.actionUseLargeIcons()->isCheckable());
        EXPECT_EQ(menu.operationsMenu()->parent(), nullptr);
    }
    for (const QString& key : {status, icons}) {
        QSettings().setValue(key, false);
        cPopupMenu menu;
        EXPECT_EQ(menu.actionShowStatusBar()->isChecked(), key != status);
        EXPECT_EQ(menu.actionUseLargeIcons()->isChecked(), key != icons);
        QSettings().remove(key);
    }
}

TEST(ViewPopupMenu, MainActionsHideTogetherAndOperationsAreChosen) {
    cPopupMenu menu;
    QMenu file(QStringLiteral("File"));
    QAction* open = file.addAction(QStringLiteral("Open"));
    QMenu edit(QStringLiteral("Edit")), view(QStringLiteral("View")), recipe(QStringLiteral("Recipe")),
        operations(QStringLiteral("Operations"));
    menu.addFileMenu(&file);
    menu.addEditMenu(&edit);
    menu.addViewMenu(&view);
    menu.addRecipeMenu(&recipe);
    menu.addOperationsMenu(&operations);
    ASSERT_EQ(menu.operationsMenu()->actions().size(), 5);
    menu.setMainActionsVisible(false);
    int visible = 0;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->isVisible()) ++visible;
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(menu.actions().size(), 9);
    for (QAction* a : menu.operationsMenu()->actions()) EXPECT_TRUE(a->isVisible());
    menu.setMainActionsVisible(true);
    for (QAction* a : menu.actions()) EXPECT_TRUE(a->isVisible());

    // The operations menu opens, its File submenu opens, and Open is chosen.
    int step = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (step == 0 && popup == menu.operationsMenu()) {
            menu.operationsMenu()->setActiveAction(file.menuAction());
            QTest::keyClick(popup, Qt::Key_Right);
            step = 1;
        } else if (step == 1 && popup == &file) {
            file.setActiveAction(open);
            QTest::keyClick(popup, Qt::Key_Return);
            step = 2;
        }
    });
    timer.start();
    QAction* chosen = menu.execOperations(QPoint(100, 100));
    timer.stop();
    EXPECT_EQ(chosen, open);
}
