// OpenGL error checks of the image view: the name of an error code (the texts
// GLU gave them) and one check that traces a pending error.
#pragma once

class QOpenGLFunctions_2_1;

// The text of an OpenGL error code; null for GL_NO_ERROR and codes without a
// name.
const char* gl_error_text(unsigned int code);

// Takes one error from glGetError; when it has a name, traces "OpenGL error >
// <context> > <name> (code: <code>)". Drawing goes on either way.
void gl_check_error(QOpenGLFunctions_2_1* gl, const char* context);
