// Overlay primitives of the image view, drawn in view coordinates: a colour
// mix-in, a line and a filled, blended quad.
#pragma once

#include "ui/view/gl_object.h"

// RGBA colour in floats, handed to glColor4f by each primitive's draw; by default it is opaque
// black.
class glColor {
public:
    virtual ~glColor() = default;
    void setColor(float r, float g, float b, float a) {
        red_ = r;
        green_ = g;
        blue_ = b;
        alpha_ = a;
    }
    float red() const { return red_; }
    float green() const { return green_; }
    float blue() const { return blue_; }
    float alpha() const { return alpha_; }

protected:
    float red_ = 0.0f;
    float green_ = 0.0f;
    float blue_ = 0.0f;
    float alpha_ = 1.0f;
};

class glLine : public glObject, public glColor {
public:
    void setLineWidth(float width) { width_ = width; }
    void setStart(float x, float y) {
        x1_ = x;
        y1_ = y;
    }
    void setEnd(float x, float y) {
        x2_ = x;
        y2_ = y;
    }
    float lineWidth() const { return width_; }
    float startX() const { return x1_; }
    float startY() const { return y1_; }
    float endX() const { return x2_; }
    float endY() const { return y2_; }
    void draw() override;

private:
    // Width in pixels handed to glLineWidth; 1 until set.
    float width_ = 1.0f;
    float x1_ = 0.0f, y1_ = 0.0f, x2_ = 0.0f, y2_ = 0.0f;
};

class glQuad : public glObject, public glColor {
public:
    // The corners are kept as given, not sorted: (x1, y1) becomes the bottom-left and (x2, y2) the
    // top-right, and the quad's four vertices are issued in that order. A caller passing them the
    // other way round gets left greater than right.
    void setCorners(float x1, float y1, float x2, float y2) {
        left_ = x1;
        bottom_ = y1;
        right_ = x2;
        top_ = y2;
    }
    float left() const { return left_; }
    float right() const { return right_; }
    float bottom() const { return bottom_; }
    float top() const { return top_; }
    void draw() override;

private:
    float left_ = 0.0f, right_ = 0.0f, bottom_ = 0.0f, top_ = 0.0f;
};
