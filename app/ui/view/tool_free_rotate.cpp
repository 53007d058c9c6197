/*
 * Keeps a two-ended line in image pixels and turns it into a rotation angle. A press grabs the end
 * whose 8 x 8 square holds the point, or else starts a new line. moveGrabbed drags the grabbed
 * end, clamped to the image, then reports the angle and asks for a repaint, and release lets go.
 * drawOnImage maps both ends into the view, with y upwards, to draw the markers and the line.
 */
#include "ui/view/tool_free_rotate.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.141592653589793;

// atan(num / den) in degrees, taken in single precision; a zero denominator
// gives the limit (+-90), and 0 / 0 gives 0.
float atan_degrees(float num, float den, double factor) {
    if (den == 0.0f) {
        if (num == 0.0f) return 0.0f;
        // The factor carries the sign: with -180, a positive numerator gives -90.
        return float(std::copysign(90.0, double(num)) * factor / 180.0);
    }
    return float(double(std::atan(num / den)) * factor / pi);
}

// Whether p lies strictly inside the 8 x 8 square around (x, y).
bool near_end(const QPoint& p, int x, int y) {
    return x - 4 < p.x() && p.x() < x + 4 && y - 4 < p.y() && p.y() < y + 4;
}
}  // namespace

toolFreeRotate::toolFreeRotate(QWidget* scene) : QWidget(scene) {
    // With zero size, the widget covers nothing of the view.
    setGeometry(0, 0, 0, 0);
    line_.setLineWidth(2.0f);
    line_.setColor(1.0f, 1.0f, 0.0f, 0.5f);
    end_marker_.setColor(1.0f, 1.0f, 0.0f, 0.5f);
}

void toolFreeRotate::setImageSize(int width, int height) {
    image_width_ = width;
    image_height_ = height;
}

void toolFreeRotate::resetLine() {
    x1_ = image_width_ / 4;
    y1_ = image_height_ / 2;
    x2_ = image_width_ * 3 / 4;
    y2_ = image_height_ / 2;
    grabbed_ = 0;
}

void toolFreeRotate::press(const QPoint& p) {
    // The bounds are inclusive, so a press on the far edge counts. The first end is tested first,
    // so it wins when both ends are within reach.
    if (p.x() < 0 || p.y() < 0 || p.x() > image_width_ || p.y() > image_height_) return;
    if (near_end(p, x1_, y1_)) {
        grabbed_ = 1;
    } else if (near_end(p, x2_, y2_)) {
        grabbed_ = 2;
    } else {
        // A new line: the first end follows the pointer, the second stays.
        x1_ = x2_ = p.x();
        y1_ = y2_ = p.y();
        grabbed_ = 1;
        // No angle signal is sent here, because coinciding ends give an angle of 0.
        emit updateImage();
    }
}

void toolFreeRotate::moveGrabbed(const QPoint& point) {
    if (grabbed_ == 0) return;
    const int x = std::clamp(point.x(), 0, image_width_);
    const int y = std::clamp(point.y(), 0, image_height_);
    if (grabbed_ == 1) {
        x1_ = x;
        y1_ = y;
    } else {
        x2_ = x;
        y2_ = y;
    }
    emit changingRotateAngle(angle());
    emit updateImage();
}

void toolFreeRotate::release() {
    grabbed_ = 0;
}

void toolFreeRotate::changedRotateMode(enumFreeRotateMode mode) {
    mode_ = mode;
    emit changingRotateAngle(angle());
}

float toolFreeRotate::angle() const {
    const float dx = float(x2_ - x1_);
    const float dy = float(y2_ - y1_);
    // In automatic mode a steeper line counts as upright, and equal spans, zero included, count as
    // level. Example: (100,100) to (200,110) gives dx 100 and dy 10, so the line is level and
    // atan(0.1) gives 5.71 degrees. With dx 10 and dy 100 the line is upright and gives -5.71.
    const int mode = mode_ == freeRotateAutomatic ? (std::fabs(dx) < std::fabs(dy) ? freeRotateVertical : freeRotateHorizontal)
                                                  : mode_;
    if (mode == freeRotateHorizontal) return atan_degrees(dy, dx, 180.0);
    if (mode == freeRotateVertical) return atan_degrees(dx, dy, -180.0);
    return 0.0f;
}

void toolFreeRotate::drawOnImage(const QPoint&, const QPointF& scroll, const QSize&, float scale) {
    const float s = scale;
    const float H = float(image_height_);
    const float sx = float(scroll.x());
    const float sy = float(scroll.y());
    // Image y grows downwards, so it is flipped here: with H 600, scale 0.5 and no scroll, y 300
    // lands at 150.
    const float ax = s * float(x1_) + sx, ay = H * s + sy - s * float(y1_);
    const float bx = s * float(x2_) + sx, by = H * s + sy - s * float(y2_);
    // The markers and the line keep their size in logical pixels.
    const float ratio = float(devicePixelRatioF());
    const float half = 4.0f * ratio;
    for (const auto& [x, y] : {std::pair{ax, ay}, std::pair{bx, by}}) {
        end_marker_.setCorners(x - half, y - half, x + half, y + half);
        end_marker_.draw();
    }
    line_.setLineWidth(2.0f * ratio);
    line_.setStart(ax, ay);
    line_.setEnd(bx, by);
    line_.draw();
}
