// The fixed-function OpenGL entry points of the context current on this
// thread (null when none is current or it cannot offer OpenGL 2.1).
#pragma once

class QOpenGLFunctions_2_1;

QOpenGLFunctions_2_1* current_gl();

// The state every overlay is drawn in: alpha blending over the picture,
// flat shading, no texture.
void begin_flat_blending(QOpenGLFunctions_2_1* gl);
