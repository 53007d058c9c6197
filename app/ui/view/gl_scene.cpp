#include "ui/view/gl_scene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace {
QCursor pipette_cursor() {
    // The hot spot is the pixmap's centre.
    return QCursor(QPixmap(QStringLiteral(":/cursor/res/cursor_white_pipette.png")));
}
}  // namespace

glScene::glScene(QWidget* parent) : glScrollImage(parent) {
    setToolMode(toolNone);
    previous_tool_mode_ = toolNone;
}

glScene::~glScene() {
    restoreOverride();
}

bool glScene::isPipetteMode(int mode) {
    return (mode >= 1 && mode <= 5) || mode == 8 || mode == 9;
}

void glScene::setToolMode(int mode) {
    previous_tool_mode_ = tool_mode_;
    tool_mode_ = mode;
    if (mode == toolNone) {
        setCursorShape(Qt::OpenHandCursor);
        setMouseTracking(false);
    } else if (isPipetteMode(mode)) {
        setToolCursor(pipette_cursor());
    }
    // The free-rotation, crop and noise modes are only stored until their
    // tools are in the view.
}

void glScene::restoreToolMode() {
    setToolMode(previous_tool_mode_);
}

QCursor glScene::modeCursor() const {
    if (tool_mode_ == toolNone) return QCursor(Qt::OpenHandCursor);
    return cursor_;
}

void glScene::setCursorShape(Qt::CursorShape shape) {
    cursor_ = QCursor(shape);
    applyCursor();
}

void glScene::setToolCursor(const QCursor& cursor) {
    cursor_ = cursor;
    applyCursor();
}

void glScene::updateCursor() {
    applyCursor();
}

void glScene::updateImage() {
    update();
}

void glScene::applyCursor() {
    setCursor(cursor_);
    if (!hasFocus() && underMouse()) {
        // Set once, then changed, so one restore on leave clears it.
        if (override_set_) {
            QApplication::changeOverrideCursor(cursor_);
        } else {
            QApplication::setOverrideCursor(cursor_);
            override_set_ = true;
        }
    } else {
        restoreOverride();
    }
}

void glScene::restoreOverride() {
    if (!override_set_) return;
    QApplication::restoreOverrideCursor();
    override_set_ = false;
}

void glScene::drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) {
    // The on-image tools of modes 6, 7 and 10 draw here.
    (void)offset;
    (void)scroll;
    (void)viewport;
    (void)scale;
}

void glScene::startDrag(const QPoint& global) {
    drag_x_ = global.x();
    drag_y_ = global.y();
    drag_horizontal_value_ = horizontal_value_;
    drag_vertical_value_ = vertical_value_;
    setCursorShape(Qt::ClosedHandCursor);
}

void glScene::dragTo(const QPoint& global) {
    // Only directions that scroll; a hidden bar's value stays -1.
    if (hbar_ != nullptr && hbar_->maximum() > 0) {
        horizontal_value_ = std::clamp(drag_horizontal_value_ + drag_x_ - global.x(), 0, hbar_->maximum());
        const QSignalBlocker quiet(hbar_);  // one repaint, below
        hbar_->setValue(horizontal_value_);
    }
    if (vbar_ != nullptr && vbar_->maximum() > 0) {
        vertical_value_ = std::clamp(drag_vertical_value_ + drag_y_ - global.y(), 0, vbar_->maximum());
        const QSignalBlocker quiet(vbar_);
        vbar_->setValue(vertical_value_);
    }
    update();
}

void glScene::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) emit mouseRightButtonClick(event->globalPosition().toPoint());
    switch (tool_mode_) {
    case toolNone:
        if (event->button() == Qt::LeftButton) startDrag(event->globalPosition().toPoint());
        break;
    case toolFreeRotation:
    case toolCropArea:
    case toolNoiseArea:
        break;  // the tools take these
    default:
        if (event->buttons() & Qt::LeftButton) emit mouseLeftButtonClick(mapToImage(event->position().toPoint()));
        break;
    }
}

void glScene::mouseMoveEvent(QMouseEvent* event) {
    if (tool_mode_ == toolNone && (event->buttons() & Qt::LeftButton)) dragTo(event->globalPosition().toPoint());
}

void glScene::mouseReleaseEvent(QMouseEvent* event) {
    glScrollImage::mouseReleaseEvent(event);
    if (tool_mode_ == toolNone) setToolCursor(modeCursor());
}

void glScene::mouseDoubleClickEvent(QMouseEvent* event) {
    if (tool_mode_ == toolNone) emit mouseDoubleClick(event);
}

void glScene::wheelEvent(QWheelEvent* event) {
    emit mouseWheel(event);
}

void glScene::enterEvent(QEnterEvent* event) {
    glScrollImage::enterEvent(event);
    applyCursor();
}

void glScene::leaveEvent(QEvent* event) {
    glScrollImage::leaveEvent(event);
    restoreOverride();
}
