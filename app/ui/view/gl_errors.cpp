/*
 * Finds the text of an OpenGL error code by a linear search of a fixed table, and reads one
 * pending error for the trace only when its code has an entry there.
 */
#include "ui/view/gl_errors.h"

#include <QOpenGLFunctions_2_1>

#include "core/trace.h"

namespace {
struct gl_error_name {
    unsigned int code;
    const char* text;
};

// The texts GLU's gluErrorString gives for the core error codes.
constexpr gl_error_name gl_error_names[] = {
    {0x0500, "invalid enumerant"},             // GL_INVALID_ENUM
    {0x0501, "invalid value"},                 // GL_INVALID_VALUE
    {0x0502, "invalid operation"},             // GL_INVALID_OPERATION
    {0x0503, "stack overflow"},                // GL_STACK_OVERFLOW
    {0x0504, "stack underflow"},               // GL_STACK_UNDERFLOW
    {0x0505, "out of memory"},                 // GL_OUT_OF_MEMORY
    {0x0506, "invalid framebuffer operation"}, // GL_INVALID_FRAMEBUFFER_OPERATION
    {0x8031, "table too large"},               // GL_TABLE_TOO_LARGE
};
}  // namespace

// A code absent from the table, such as one from an extension, gets null, so the check traces
// nothing for it.
const char* gl_error_text(unsigned int code) {
    for (const gl_error_name& e : gl_error_names)
        if (e.code == code) return e.text;
    return nullptr;
}

void gl_check_error(QOpenGLFunctions_2_1* gl, const char* context) {
    if (gl == nullptr) return;
    const GLenum code = gl->glGetError();
    // glGetError clears the flag it returns; any other pending errors stay for the next check.
    if (code == GL_NO_ERROR) return;
    if (const char* text = gl_error_text(code))
        ipcTrace("OpenGL error > %s > %s (code: %d)", context, text, int(code));
}
