/*
 * Turns the view's tool mode into cursors, on-image tool drawing and mouse handling. The
 * constructor makes the crop, noise and free-rotation tools with the scene as parent, and routes
 * their updateImage signals to a repaint. Each mouse event is dispatched on tool_mode_: mode 0
 * drags the scroll bars, modes 6, 7 and 10 hand image coordinates to their tool, and the other
 * modes emit the clicked image pixel. A cursor goes to the widget, and also to the application
 * override while the pointer is over an unfocused view; restoreOverride drops that override on
 * leave and on destruction.
 */
#include "ui/view/gl_scene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPixmap>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/view/gl_functions.h"

namespace {
QCursor pipette_cursor() {
    // The hot spot is the pixmap's centre.
    return QCursor(QPixmap(QStringLiteral(":/cursor/res/cursor_white_pipette.png")));
}

QCursor crop_cursor() {
    return QCursor(QPixmap(QStringLiteral(":/cursor/res/cursor_crop.png")));
}
}  // namespace

glScene::glScene(QWidget* parent) : glScrollImage(parent) {
    crop_ = new toolCrop(this);
    noise_ = new toolNoise(this);
    rotate_ = new toolFreeRotate(this);
    connect(crop_, &toolSelectionArea::updateImage, this, &glScene::updateImage);
    connect(noise_, &toolSelectionArea::updateImage, this, &glScene::updateImage);
    connect(rotate_, &toolFreeRotate::updateImage, this, &glScene::updateImage);
    // enterToolMode records the old mode as the previous one, so the next line pins it to 0, and a
    // restore from here stays in mode 0.
    setToolMode(toolNone);
    previous_tool_mode_ = toolNone;
}

glScene::~glScene() {
    // An override cursor this view set would otherwise outlive it.
    restoreOverride();
    // The preview's textures go in the view's context, before the view and
    // its context go.
    if (context() != nullptr) {
        // Disconnected first, so the context's later aboutToBeDestroyed cannot call
        // releaseToolTextures on a half-destroyed scene.
        disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &glScene::releaseToolTextures);
        makeCurrent();
        noise_->releasePreview(current_gl());
        doneCurrent();
    } else {
        noise_->releasePreview(nullptr);
    }
}

void glScene::initializeGL() {
    glScrollImage::initializeGL();
    // A direct connection deletes the preview's textures synchronously, while the old context
    // still exists.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &glScene::releaseToolTextures,
            Qt::DirectConnection);
}

void glScene::releaseToolTextures() {
    makeCurrent();
    noise_->releasePreview(current_gl());
    doneCurrent();
}

// Modes 1 to 5, 8 and 9 are pipettes; 0, 6, 7, 10 and any other number are not.
bool glScene::isPipetteMode(int mode) {
    return (mode >= 1 && mode <= 5) || mode == 8 || mode == 9;
}

void glScene::setToolMode(int mode) {
    enterToolMode(mode, true);
}

void glScene::restoreToolMode() {
    enterToolMode(previous_tool_mode_, false);
}

void glScene::enterToolMode(int mode, bool setUp) {
    // The old mode becomes the previous one even on a restore. Example: mode 7, then
    // setToolMode(0), gives previous 7 and current 0; restoreToolMode then gives previous 0 and
    // current 7, so repeated restores swap between the two.
    previous_tool_mode_ = tool_mode_;
    tool_mode_ = mode;
    const int w = image_.width();
    const int h = image_.height();
    // The crop rectangle answers (and is clamped) only in its own mode.
    if (mode != toolCropArea) crop_->setActive(false);
    if (mode == toolNone) {
        setCursorShape(Qt::OpenHandCursor);
        setMouseTracking(false);
    } else if (isPipetteMode(mode)) {
        setToolCursor(pipette_cursor());
    } else if (mode == toolFreeRotation) {
        setCursorShape(Qt::CrossCursor);
        // The image size is renewed on every entry; the line and the bars are reset only on a
        // fresh one.
        rotate_->setImageSize(w, h);
        if (setUp) {
            centreScrollBars();
            rotate_->resetLine();
        }
        setMouseTracking(true);
        update();
    } else if (mode == toolCropArea) {
        const QCursor cursor = crop_cursor();
        setToolCursor(cursor);
        // Only a fresh entry clears the rectangle; the size and activation are renewed on every
        // entry, so a restored rectangle meets the current image.
        if (setUp) crop_->resetArea();
        crop_->setIdleCursor(cursor);
        crop_->setImageSize(w, h);
        crop_->setActive(true);
        setMouseTracking(true);
        update();
    } else if (mode == toolNoiseArea) {
        setCursorShape(Qt::OpenHandCursor);
        if (setUp) {
            // Unlike the other two tools, the noise area takes the image size only on a fresh
            // entry.
            noise_->setImageSize(w, h);
            centreScrollBars();
        }
        setMouseTracking(true);
        update();
    }
}

void glScene::changedRotateMode(enumFreeRotateMode mode) {
    rotate_->changedRotateMode(mode);
}

// Modes without a cursor of their own get cursor_ back unchanged.
QCursor glScene::modeCursor() const {
    switch (tool_mode_) {
    case toolNone:
    case toolNoiseArea:
        return QCursor(Qt::OpenHandCursor);
    case toolFreeRotation:
        return QCursor(Qt::CrossCursor);
    case toolCropArea:
        return crop_cursor();
    default:
        return isPipetteMode(tool_mode_) ? pipette_cursor() : cursor_;
    }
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
    // The application override is used only while the pointer is over this view without focus;
    // otherwise only the widget cursor stays and any override from this view is removed.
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
    // Guarded by override_set_, so any number of calls pops at most once per setOverrideCursor.
    if (!override_set_) return;
    QApplication::restoreOverrideCursor();
    override_set_ = false;
}

void glScene::holdImage() {
    // The noise preview's bitmap is held with the image, so the owner may free both after this
    // call.
    glScrollImage::holdImage();
    noise_->holdPreview();
}

void glScene::drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) {
    // Only the tool of the current mode draws over the image; mode 0 and the pipettes add nothing.
    switch (tool_mode_) {
    case toolFreeRotation:
        rotate_->drawOnImage(offset, scroll, viewport, scale);
        break;
    case toolCropArea:
        crop_->drawOnImage(offset, scroll, viewport, scale);
        break;
    case toolNoiseArea:
        noise_->drawOnImage(offset, scroll, viewport, scale);
        break;
    default:
        break;
    }
}

void glScene::startDrag(const QPointF& global) {
    drag_start_ = global;
    // Each move adds to the values at press time, so the image follows the pointer's whole travel
    // since the press and rounding does not pile up move by move.
    drag_horizontal_value_ = horizontal_value_;
    drag_vertical_value_ = vertical_value_;
    setCursorShape(Qt::ClosedHandCursor);
}

void glScene::dragTo(const QPointF& global) {
    // The scroll values count device pixels: the image follows the pointer.
    const QPointF moved = (drag_start_ - global) * pixelRatio();
    // Example: the pointer moves 10 logical pixels left at ratio 2, so moved.x is 20 and the
    // horizontal value grows by 20, clamped to 0..maximum.
    const int dx = int(std::lround(moved.x()));
    const int dy = int(std::lround(moved.y()));
    // Only directions that scroll; a hidden bar's value stays -1.
    if (hbar_ != nullptr && hbar_->maximum() > 0) {
        horizontal_value_ = std::clamp(drag_horizontal_value_ + dx, 0, hbar_->maximum());
        const QSignalBlocker quiet(hbar_);  // one repaint, below
        hbar_->setValue(horizontal_value_);
    }
    if (vbar_ != nullptr && vbar_->maximum() > 0) {
        vertical_value_ = std::clamp(drag_vertical_value_ + dy, 0, vbar_->maximum());
        const QSignalBlocker quiet(vbar_);
        vbar_->setValue(vertical_value_);
    }
    // One repaint for both axes, since the bars' signals were blocked.
    update();
}

void glScene::mousePressEvent(QMouseEvent* event) {
    // The right button is reported in every mode, with the global position, before the mode's own
    // handling.
    if (event->button() == Qt::RightButton) emit mouseRightButtonClick(event->globalPosition().toPoint());
    const bool left = event->button() == Qt::LeftButton;
    const QPointF global = event->globalPosition();
    switch (tool_mode_) {
    case toolNone:
        if (left) startDrag(global);
        break;
    // The tools take the left button only: a right click opens the context
    // menu and leaves the line and the rectangle as they were.
    case toolFreeRotation:
        if (left) rotate_->press(mapToImage(event->position()));
        break;
    case toolCropArea:
        if (left) crop_->press(mapToImage(event->position()));
        break;
    case toolNoiseArea:
        if (left) {
            const QPoint p = mapToImage(event->position());
            // A press inside the noise area works the tool; a press outside it scrolls the view.
            if (noise_->containsPoint(p.x(), p.y()))
                noise_->press(p);
            else
                startDrag(global);
        }
        break;
    default:
        // Every other mode reports the image pixel under the pointer, found by mapToImage from the
        // logical position.
        if (event->buttons() & Qt::LeftButton) emit mouseLeftButtonClick(mapToImage(event->position()));
        break;
    }
}

void glScene::mouseMoveEvent(QMouseEvent* event) {
    // A move carries no single button, so the held buttons are tested.
    const bool left = (event->buttons() & Qt::LeftButton) != 0;
    switch (tool_mode_) {
    case toolNone:
        if (left) dragTo(event->globalPosition());
        break;
    case toolFreeRotation:
        if (left) rotate_->moveGrabbed(mapToImage(event->position()));
        break;
    case toolCropArea:
        // The crop tool gets every move, buttons held or not; its mode turned mouse tracking on.
        crop_->mouseMove(event, mapToImage(event->position()));
        break;
    case toolNoiseArea:
        // While the noise tool drags, it takes the move; otherwise a left drag scrolls.
        if (noise_->isDragging())
            noise_->mouseMove(event, mapToImage(event->position()));
        else if (left)
            dragTo(event->globalPosition());
        break;
    default:
        break;
    }
}

void glScene::mouseReleaseEvent(QMouseEvent* event) {
    glScrollImage::mouseReleaseEvent(event);
    const bool left = event->button() == Qt::LeftButton;
    switch (tool_mode_) {
    case toolNone:
        // Back to the open hand after the closed hand that startDrag set.
        setToolCursor(modeCursor());
        break;
    case toolFreeRotation:
        if (left) rotate_->release();
        setToolCursor(modeCursor());
        break;
    case toolCropArea:
        // The crop tool takes the release of any button; rotation and noise act on the left one
        // only.
        crop_->release(mapToImage(event->position()));
        break;
    case toolNoiseArea:
        if (left) {
            noise_->release();
            setToolCursor(modeCursor());
        }
        break;
    default:
        break;
    }
}

void glScene::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only mode 0 reports a double click; the crop tool gets its own, and other modes ignore it.
    if (tool_mode_ == toolNone) emit mouseDoubleClick(event);
    if (tool_mode_ == toolCropArea) crop_->doubleClick();
}

void glScene::wheelEvent(QWheelEvent* event) {
    // Forwarded in every mode; the view does not scroll on the wheel itself.
    emit mouseWheel(event);
}

void glScene::enterEvent(QEnterEvent* event) {
    glScrollImage::enterEvent(event);
    // Puts the override cursor in place as the pointer arrives over an unfocused view.
    applyCursor();
}

void glScene::leaveEvent(QEvent* event) {
    glScrollImage::leaveEvent(event);
    // The override is dropped as soon as the pointer leaves the view.
    restoreOverride();
}
