#include "ui/view/gl_context.h"

#include <QOpenGLFunctions_2_1>
#include <QResizeEvent>

#include "core/trace.h"
#include "ui/view/gl_functions.h"

glContext::glContext(QWidget* parent) : QOpenGLWidget(parent) {
    if (parent != nullptr) {
        viewport_width_ = parent->width();
        viewport_height_ = parent->height();
    }
    setAutoFillBackground(false);
}

glContext::~glContext() = default;

void glContext::setClearColor(const QColor& color) {
    clear_color_ = color;
    update();
}

void glContext::initializeGL() {
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) {
        ipcTrace("OpenGL ver. %s", "(no OpenGL 2.1 functions)");
        return;
    }
    version_ = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    ipcTrace("OpenGL ver. %s", version_ != nullptr ? version_ : "");
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_CULL_FACE);
    gl->glEnable(GL_TEXTURE_2D);
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_BLEND);
    // Buffer swaps do not wait for vertical sync: the default surface format
    // asks for swap interval 0 (setup_opengl_defaults).
}

void glContext::resizeGL(int w, int h) {
    if (QOpenGLFunctions_2_1* gl = current_gl()) {
        const qreal ratio = devicePixelRatioF();
        gl->glViewport(0, 0, int(w * ratio), int(h * ratio));
    }
    viewport_width_ = w;
    viewport_height_ = h;
}

void glContext::paintGL() {
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    gl->glClearColor(float(clear_color_.redF()), float(clear_color_.greenF()), float(clear_color_.blueF()), 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The frame stays opaque: blended overlays must not lower its alpha, or
    // the window behind would shine through where they dim the image.
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    renderScene();
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void glContext::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    viewResized();
}
