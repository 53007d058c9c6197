/*
 * Draws the overlay line and quad in immediate mode in the context current at the call. Both
 * return without drawing when current_gl() yields null.
 */
#include "ui/view/gl_primitives.h"

#include <QOpenGLFunctions_2_1>

#include "ui/view/gl_functions.h"

void glLine::draw() {
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    gl->glDisable(GL_TEXTURE_2D);
    // GL_LINE_BIT saves the line width, so the pop below gives whatever draws next its old width
    // back.
    gl->glPushAttrib(GL_LINE_BIT);
    gl->glLineWidth(width_);
    gl->glColor4f(red_, green_, blue_, alpha_);
    gl->glBegin(GL_LINES);
    gl->glVertex3f(x1_, y1_, 0.0f);
    gl->glVertex3f(x2_, y2_, 0.0f);
    gl->glEnd();
    gl->glPopAttrib();
}

void glQuad::draw() {
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    begin_flat_blending(gl);
    gl->glColor4f(red_, green_, blue_, alpha_);
    gl->glBegin(GL_QUADS);
    gl->glVertex2f(left_, bottom_);
    gl->glVertex2f(right_, bottom_);
    gl->glVertex2f(right_, top_);
    gl->glVertex2f(left_, top_);
    gl->glEnd();
}
