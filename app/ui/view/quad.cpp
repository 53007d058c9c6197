/*
 * Stores the rectangle's four integers. Each setter emits changeQuadParams naming the value it
 * set, while copying, assignment and clear change the values silently.
 */
#include "ui/view/quad.h"

cQuad::cQuad(QObject* parent) : QObject(parent) {}

cQuad::cQuad(const cQuad& other)
    : QObject(nullptr), x_(other.x_), y_(other.y_), width_(other.width_), height_(other.height_) {}

cQuad& cQuad::operator=(const cQuad& other) {
    x_ = other.x_;
    y_ = other.y_;
    width_ = other.width_;
    height_ = other.height_;
    return *this;
}

// Emits even when the value is unchanged, so a listener that corrects the value has to compare
// before setting it again.
void cQuad::setX(int x) {
    x_ = x;
    emit changeQuadParams(quadX);
}

void cQuad::setY(int y) {
    y_ = y;
    emit changeQuadParams(quadY);
}

void cQuad::setWidth(int width) {
    width_ = width;
    emit changeQuadParams(quadWidth);
}

void cQuad::setHeight(int height) {
    height_ = height;
    emit changeQuadParams(quadHeight);
}

void cQuad::clear() {
    x_ = y_ = width_ = height_ = 0;
}

bool cQuad::contains(const QPoint& p) const {
    // Points on the border count as outside: a 10 x 10 quad at 0 contains (1, 1) to (9, 9).
    return x_ < p.x() && p.x() < x_ + width_ && y_ < p.y() && p.y() < y_ + height_;
}
