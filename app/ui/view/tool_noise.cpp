/*
 * Keeps a preview square in image pixels, centred when the image size is set, and moves it with
 * left-button drags inside the image. A press inside the square starts a drag and hides the
 * preview. The release then asks for a new preview, which setPreviewImage uploads. drawOnImage
 * paints that preview before the outline and the dimmed surround.
 */
#include "ui/view/tool_noise.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>

#include <algorithm>
#include <cmath>

#include "ui/view/gl_functions.h"
#include "ui/view/gl_scene.h"

namespace {
constexpr int noise_area_side = 100;
}

toolNoise::toolNoise(QWidget* scene) : toolSelectionArea(scene), scene_(scene) {}

void toolNoise::setImageSize(int width, int height) {
    toolSelectionArea::setImageSize(width, height);
    cQuad placed;  // no connections: the area changes without signals
    placed.setWidth(std::min(width, noise_area_side));
    placed.setHeight(std::min(height, noise_area_side));
    // Example: a 250 x 80 image gives a 100 x 80 area at (75, 0).
    placed.setX((width - placed.width()) / 2);
    placed.setY((height - placed.height()) / 2);
    area_ = placed;
}

void toolNoise::setPreviewImage(const _bitmap_image_rgb32* bitmap) {
    auto* view = qobject_cast<QOpenGLWidget*>(scene_);
    // Uploading needs the view's context made current, so the context is used only when it is
    // valid.
    if (view != nullptr && view->context() != nullptr && view->context()->isValid()) {
        view->makeCurrent();
        preview_.setImage(bitmap, current_gl());
        view->doneCurrent();
    } else {
        preview_.setImage(bitmap, nullptr);  // the textures come with the first frame
    }
    emit updateImage();
}

void toolNoise::releasePreview(QOpenGLFunctions_2_1* gl) {
    preview_.releaseTextures(gl);
}

void toolNoise::setPreviewVisible(bool on) {
    preview_visible_ = on;
    emit updateImage();
}

void toolNoise::press(const QPoint& point) {
    press_x_ = last_x_ = point.x();
    press_y_ = last_y_ = point.y();
    dragging_ = area_.contains(point);
    // A press outside the area shows the preview again, and a press inside hides it for the drag.
    preview_visible_ = !dragging_;
    emit updateImage();
}

void toolNoise::mouseMove(QMouseEvent* event, const QPoint& point) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int x = point.x();
    const int y = point.y();
    // Moves outside the image leave the area where the last one put it.
    if (!(0 < x && x < image_width_ && 0 < y && y < image_height_)) return;
    if (dragging_) {
        // The area moves by the step since the last move, not since the press. It is then pushed
        // back inside the image on each axis.
        int ax = area_.x() + x - last_x_;
        int ay = area_.y() + y - last_y_;
        if (ax + area_.width() > image_width_) ax = image_width_ - area_.width();
        if (ax < 0) ax = 0;
        if (ay <= 0) ay = 0;
        if (ay + area_.height() > image_height_) ay = image_height_ - area_.height();
        area_.setX(ax);
        area_.setY(ay);
        if (auto* scene = qobject_cast<glScene*>(scene_))
            scene->setCursorShape(Qt::ClosedHandCursor);
        else if (scene_ != nullptr)
            scene_->setCursor(Qt::ClosedHandCursor);
    }
    // The last point advances even when nothing is dragged.
    last_x_ = x;
    last_y_ = y;
    emit updateImage();
}

void toolNoise::release() {
    // A press and release in place asks for a preview too; only a release
    // without a press on the area (both points still at the origin) does not.
    if (press_x_ != 0 || press_y_ != 0 || last_x_ != 0 || last_y_ != 0) {
        emit operationPreview();
        dragging_ = false;
    }
    press_x_ = press_y_ = last_x_ = last_y_ = 0;
}

void toolNoise::drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) {
    const double s = scale;
    const double H = image_height_;
    if (preview_visible_ && !preview_.isEmpty()) {
        const double h = preview_.height();
        // Image y is flipped and the preview's height is taken off, so the preview's top edge
        // meets the area's top. The floor keeps it on whole device pixels.
        const QPointF at(std::floor(area_.x() * s + scroll.x()), std::floor(H * s - h * s + scroll.y() - area_.y() * s));
        preview_.drawOnImage(offset, at, viewport, scale);
    }
    // drawArea multiplies by the scale, so the scroll is divided by it first: scale 2 and scroll x
    // 10 add 5 image pixels.
    drawArea(area_.x() + scroll.x() / s, area_.y() - scroll.y() / s, area_.width(), area_.height(), s,
             QColor(255, 255, 0));
}
