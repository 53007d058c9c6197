/*
 * Holds the image size and one area, and draws with immediate-mode OpenGL 2.1 through the current
 * context's functions. Each drawing helper first calls beginOverlay and draws nothing when no
 * functions are current. drawArea combines dimRect and drawOutline into the dimmed surround and
 * the outline.
 */
#include "ui/view/tool_selection_area.h"

#include <QOpenGLFunctions_2_1>

#include "ui/view/gl_functions.h"

toolSelectionArea::toolSelectionArea(QWidget* parent) : QWidget(parent) {
    // With zero size, the widget covers nothing of the view.
    setGeometry(0, 0, 0, 0);
}

void toolSelectionArea::setImageSize(int width, int height) {
    image_width_ = width;
    image_height_ = height;
}

void toolSelectionArea::beginOverlay() {
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    begin_flat_blending(gl);
}

void toolSelectionArea::dimRect(double x, double y, double width, double height) {
    beginOverlay();
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    // Black at 35 percent opacity darkens the parts outside the area.
    gl->glColor4f(0.0f, 0.0f, 0.0f, 0.35f);
    gl->glBegin(GL_QUADS);
    gl->glVertex3d(x, y, 0.5);
    gl->glVertex3d(x + width, y, 0.5);
    gl->glVertex3d(x + width, y + height, 0.5);
    gl->glVertex3d(x, y + height, 0.5);
    gl->glEnd();
}

void toolSelectionArea::drawLine(double x1, double y1, double x2, double y2, const QColor& color) {
    beginOverlay();
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    // The width is 1.2 logical pixels, scaled to device pixels.
    gl->glLineWidth(float(1.2 * devicePixelRatioF()));
    gl->glColor4ub(GLubyte(color.red()), GLubyte(color.green()), GLubyte(color.blue()), GLubyte(color.alpha()));
    gl->glBegin(GL_LINES);
    gl->glVertex3d(x1, y1, 1.0);
    gl->glVertex3d(x2, y2, 1.0);
    gl->glEnd();
}

void toolSelectionArea::drawOutline(double x1, double y1, double x2, double y2, const QColor& color) {
    beginOverlay();
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    gl->glLineWidth(float(1.2 * devicePixelRatioF()));
    gl->glColor4ub(GLubyte(color.red()), GLubyte(color.green()), GLubyte(color.blue()), GLubyte(color.alpha()));
    // The points fill the corners that the strip's joints leave open.
    for (GLenum mode : {GLenum(GL_LINE_STRIP), GLenum(GL_POINTS)}) {
        gl->glBegin(mode);
        gl->glVertex2d(x1, y1);
        gl->glVertex2d(x2, y1);
        gl->glVertex2d(x2, y2);
        gl->glVertex2d(x1, y2);
        gl->glVertex2d(x1, y1);
        gl->glEnd();
    }
}

void toolSelectionArea::drawArea(double x, double y, double w, double h, double s, const QColor& color) {
    const double W = image_width_;
    const double H = image_height_;
    const double L = x * s;
    const double R = (x + w) * s;
    // B and T are the area's bottom and top in y-upwards coordinates. Example: H 100, area (10,
    // 20, 30, 40) and scale 1 give L 10, R 40, B 40, T 80 and a right band 60 wide.
    const double B = (H - y - h) * s;
    const double T = (H - y) * s;
    const double right_w = (W - x - w) * s;
    // Below, beside and above the area (y upwards).
    dimRect(0, 0, L, B);
    dimRect(L, 0, w * s, B);
    dimRect(R, 0, right_w, B);
    dimRect(0, B, L, h * s);
    dimRect(R, B, right_w, h * s);
    dimRect(0, T, L, y * s);
    dimRect(L, T, w * s, y * s);
    dimRect(R, T, right_w, y * s);
    drawOutline(L, B, R, T, color);
}

bool toolSelectionArea::containsPoint(int x, int y) {
    // The point is in image pixel coordinates and is tested by cQuad::contains.
    return area_.contains(QPoint(x, y));
}
