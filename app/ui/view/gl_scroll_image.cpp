#include "ui/view/gl_scroll_image.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QResizeEvent>

#include <cmath>

#include "helpers/image/bitmap_image_rgb32.h"
#include "ui/view/gl_functions.h"
#include "ui/view/image_tiles.h"

glScrollImage::glScrollImage(QWidget* parent) : glContext(parent) {}

glScrollImage::~glScrollImage() {
    // The textures go in their own context; the context's farewell must not
    // reach this half-destroyed view.
    if (context() != nullptr) {
        disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
        makeCurrent();
        image_.releaseTextures(current_gl());
        doneCurrent();
    } else {
        image_.releaseTextures(nullptr);
    }
}

void glScrollImage::initializeGL() {
    glContext::initializeGL();
    // The context goes when the view moves to another window (a restyled
    // frame makes a new one): the textures go with it and are made again in
    // the new context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &glScrollImage::releaseContextResources,
            Qt::DirectConnection);
}

void glScrollImage::releaseContextResources() {
    makeCurrent();
    image_.releaseTextures(current_gl());
    doneCurrent();
}

void glScrollImage::setImage(const _bitmap_image_rgb32* bitmap) {
    if (context() != nullptr && context()->isValid()) {
        makeCurrent();
        image_.setImage(bitmap, current_gl());
        doneCurrent();
    } else {
        image_.setImage(bitmap, nullptr);  // the textures come with the first frame
    }
    setScale(scale_);
    emit chageGeometryToFit(fitScale());
}

void glScrollImage::clearImage() {
    if (context() != nullptr && context()->isValid()) {
        makeCurrent();
        image_.clear(current_gl());
        doneCurrent();
    } else {
        image_.clear(nullptr);
    }
    setScale(scale_);
}

QSize glScrollImage::deviceSize() const {
    // As the widget's framebuffer is sized.
    return size() * pixelRatio();
}

float glScrollImage::fitScaleFor(int w, int h) const {
    const QWidget* p = parentWidget();
    if (p == nullptr || w <= 0 || h <= 0) return 1.0f;
    const QSize parent = p->size() * pixelRatio();
    const float fx = float(parent.width()) / float(w);
    const float fy = float(parent.height()) / float(h);
    return fy < fx ? fy : fx;
}

float glScrollImage::fitScale() const {
    return fitScaleFor(image_.width(), image_.height());
}

void glScrollImage::setScrollBarsEnabled(bool on) {
    scroll_bars_enabled_ = on;
    setScale(scale_);
}

bool glScrollImage::isHorizontalBarVisible() const {
    return hbar_ != nullptr && !hbar_->isHidden();
}

bool glScrollImage::isVerticalBarVisible() const {
    return vbar_ != nullptr && !vbar_->isHidden();
}

void glScrollImage::setScale(float scale, bool setOnly) {
    previous_scale_ = scale_;
    scale_ = scale;
    if (setOnly) return;
    updateScrollBars();
    update();
}

void glScrollImage::horizontalScrollBarValueChanged(int value) {
    horizontal_value_ = value;
    update();
}

void glScrollImage::verticalScrollBarValueChanged(int value) {
    vertical_value_ = value;
    update();
}

void glScrollImage::updateScrollBars() {
    QWidget* p = parentWidget();
    if (p == nullptr) return;
    if (vbar_ == nullptr) {
        vbar_ = new QScrollBar(Qt::Vertical, p);
        vbar_->setCursor(Qt::ArrowCursor);
        vbar_->hide();
        connect(vbar_, &QScrollBar::valueChanged, this, &glScrollImage::verticalScrollBarValueChanged);
    }
    if (hbar_ == nullptr) {
        hbar_ = new QScrollBar(Qt::Horizontal, p);
        hbar_->setCursor(Qt::ArrowCursor);
        hbar_->hide();
        connect(hbar_, &QScrollBar::valueChanged, this, &glScrollImage::horizontalScrollBarValueChanged);
    }
    const int remembered_v = vbar_->value();
    const int remembered_h = hbar_->value();
    updateBar(Qt::Horizontal);
    updateBar(Qt::Vertical);
    vbar_->setGeometry(x() + width(), y(), scroll_bar_thickness, height());
    hbar_->setGeometry(x(), y() + height(), width(), scroll_bar_thickness);
    positionBar(Qt::Horizontal, remembered_h);
    positionBar(Qt::Vertical, remembered_v);
}

void glScrollImage::updateBar(Qt::Orientation orientation) {
    const bool horizontal = orientation == Qt::Horizontal;
    QScrollBar* bar = horizontal ? hbar_ : vbar_;
    const QWidget* p = parentWidget();
    const float w = float(image_.width());
    const float h = float(image_.height());
    const float s = scale_;
    // Device pixels throughout: the view's, the parent's and the bar's.
    const qreal ratio = pixelRatio();
    const QSize own_size = deviceSize();
    const QSize parent = p->size() * ratio;
    const int thickness = qRound(scroll_bar_thickness * ratio);
    const int own = horizontal ? own_size.width() : own_size.height();
    int available = own;
    if (!full_screen_) {
        // The other direction's bar takes its 15 pixels when the image
        // overflows the parent that way.
        if (horizontal && float(parent.height()) / h < s - 0.00001f) available = parent.width() - thickness;
        if (!horizontal && float(parent.width()) / w < s - 0.00001f) available = parent.height() - thickness;
    }
    const float range = (horizontal ? w : h) * s - float(available) + 2.0f;
    if (range - 1.0f > 2.0f && s != fitScale()) {
        bar->setMaximum(int(std::floor(range)));
        bar->setPageStep(available);
        if (scroll_bars_enabled_) {
            if (bar->isHidden()) {
                bar->show();
                emit scrollVisibleChange(true, orientation);
            }
        } else if (!bar->isHidden()) {
            bar->hide();
            emit scrollVisibleChange(false, orientation);
        }
    } else {
        bar->setMaximum(0);
        emit scrollVisibleChange(false, orientation);
        bar->hide();
        (horizontal ? horizontal_value_ : vertical_value_) = -1;
    }
}

void glScrollImage::positionBar(Qt::Orientation orientation, int remembered) {
    const bool horizontal = orientation == Qt::Horizontal;
    QScrollBar* bar = horizontal ? hbar_ : vbar_;
    if (bar->maximum() <= 0) return;  // no range: the value stays -1
    const float extent = float(horizontal ? image_.width() : image_.height());
    const QSize own_size = deviceSize();
    const float own = float(horizontal ? own_size.width() : own_size.height());
    int value;
    if (own < extent * scale_ && own > extent * previous_scale_) {
        value = bar->maximum() / 2;  // the image has just begun to overflow
    } else {
        // The point in the middle of the view stays put.
        const float ratio = previous_scale_ > 0.0f ? scale_ / previous_scale_ : 1.0f;
        value = int(std::floor(ratio * (float(remembered) + own * 0.5f) - own * 0.5f));
    }
    bar->setValue(value);
    // The bar clamps, and says nothing when its value does not change.
    (horizontal ? horizontal_value_ : vertical_value_) = bar->value();
}

void glScrollImage::centreScrollBars() {
    if (hbar_ != nullptr && hbar_->maximum() > 0) hbar_->setValue(hbar_->maximum() / 2);
    if (vbar_ != nullptr && vbar_->maximum() > 0) vbar_->setValue(vbar_->maximum() / 2);
}

glScrollImage::offsets glScrollImage::drawOffsets() const {
    offsets o;
    // The viewport is the view's own size in device pixels (set before each
    // paintGL), also while a hidden view has not had its resize events yet.
    const QSize device = deviceSize();
    const float W = float(device.width());
    const float H = float(device.height());
    const float ws = float(image_.width()) * scale_;
    const float hs = float(image_.height()) * scale_;
    const int hmax = hbar_ != nullptr ? hbar_->maximum() : 0;
    const int vmax = vbar_ != nullptr ? vbar_->maximum() : 0;
    o.ox = int((W - ws) * 0.5f);
    o.oy = int((H - hs) * 0.5f);
    // A bar standing at half its range shows the image centred.
    if (W < ws && horizontal_value_ != hmax / 2)
        o.sx = int((ws - W) * 0.5f - float(horizontal_value_) + 1.0f);
    if (H < hs && vertical_value_ != vmax / 2)
        o.sy = int(float(vertical_value_ - 1) - (hs - H) * 0.5f);
    return o;
}

void glScrollImage::renderScene() {
    if (image_.isEmpty()) return;
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    const offsets o = drawOffsets();
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_TEXTURE_2D);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    const QSize viewport = deviceSize();
    gl->glOrtho(0, viewport.width(), 0, viewport.height(), -1, 1);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glTranslatef(float(o.ox), float(o.oy), 0.0f);
    const QPoint offset(o.ox, o.oy);
    const QPointF scroll(o.sx, o.sy);
    image_.drawOnImage(offset, scroll, viewport, scale_);
    drawOnImage(offset, scroll, viewport, scale_);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
}

QPoint glScrollImage::devicePixelAt(const QPointF& p) const {
    // A logical point stands at the top-left corner of its device pixel (a
    // pointer at device pixel 7 under a ratio of 2 is at 3.5); the nudge
    // keeps a product such as 6.9999999 in its pixel.
    const qreal ratio = pixelRatio();
    return QPoint(int(std::floor(p.x() * ratio + 1e-6)), int(std::floor(p.y() * ratio + 1e-6)));
}

QPoint glScrollImage::mapToImage(const QPointF& p, bool* xOnEdge, bool* yOnEdge) const {
    return mapDevicePixelToImage(devicePixelAt(p), xOnEdge, yOnEdge);
}

QPoint glScrollImage::mapDevicePixelToImage(const QPoint& d, bool* xOnEdge, bool* yOnEdge) const {
    const offsets o = drawOffsets();
    // The centre of the device pixel, in the drawing's coordinates (y
    // upwards).
    const double u = double(d.x()) + 0.5 - o.ox;
    const double v = double(deviceSize().height() - d.y()) - 0.5 - o.oy;
    // The tiles of the level this scale draws.
    const int span = image_tile_span(image_.levelFor(scale_));
    return QPoint(glImage::mapAxis(u, image_.width(), scale_, o.sx, false, xOnEdge, span),
                  glImage::mapAxis(v, image_.height(), scale_, o.sy, true, yOnEdge, span));
}

void glScrollImage::viewResized() {
    if (!layout_in_progress_) setScale(scale_);
}

void glScrollImage::resizeEvent(QResizeEvent* event) {
    glContext::resizeEvent(event);
    if (!layout_in_progress_) emit chageGeometryToFit(fitScale());
}
