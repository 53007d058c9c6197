/*
 * Sets the default surface format that later OpenGL contexts start from, and turns on context
 * sharing; Qt reads both at application start-up.
 */
#include "ui/view/gl_startup.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

void setup_opengl_defaults() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
