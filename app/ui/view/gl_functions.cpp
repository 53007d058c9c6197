/*
 * Fetches the OpenGL 2.1 functions of the current context, and sets the shared blending state that
 * overlays are drawn in.
 */
#include "ui/view/gl_functions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>

QOpenGLFunctions_2_1* current_gl() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) return nullptr;
    // The context keeps one instance for its lifetime; initialising it again
    // is cheap.
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
    // A failed initialisation, as on a context without 2.1 support, yields null just as having no
    // context does.
    if (gl == nullptr || !gl->initializeOpenGLFunctions()) return nullptr;
    return gl;
}

void begin_flat_blending(QOpenGLFunctions_2_1* gl) {
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glShadeModel(GL_FLAT);
    gl->glDisable(GL_TEXTURE_2D);
}
