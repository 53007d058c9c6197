#include "io/jpeg/jpeg_error_handler.h"

#include <cstring>

namespace zel::io::jpeg {

namespace {

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    jpeg_error_handler& handler = error_handler_of(cinfo);
    (*cinfo->err->format_message)(cinfo, handler.message);
    std::longjmp(handler.jump, 1);
}

// Trace messages (level 0 and above) are dropped; a warning ends the call
// like an error, so damaged data is refused instead of shown half decoded.
void on_emit_message(j_common_ptr cinfo, int msg_level) {
    if (msg_level >= 0) return;
    on_error_exit(cinfo);
}

}  // namespace

void install_error_handler(j_common_ptr cinfo, jpeg_error_handler& handler) {
    cinfo->err = jpeg_std_error(&handler.pub);
    handler.pub.error_exit = on_error_exit;
    handler.pub.emit_message = on_emit_message;
    std::memset(handler.message, 0, sizeof handler.message);
}

jpeg_error_handler& error_handler_of(j_common_ptr cinfo) {
    static_assert(std::is_standard_layout_v<jpeg_error_handler>);
    return *reinterpret_cast<jpeg_error_handler*>(cinfo->err);
}

void fail_from_callback(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    on_error_exit(cinfo);
}

void fail_from_callback(j_common_ptr cinfo, const char* message) {
    jpeg_error_handler& handler = error_handler_of(cinfo);
    std::strncpy(handler.message, message, sizeof handler.message - 1);
    handler.message[sizeof handler.message - 1] = '\0';
    std::longjmp(handler.jump, 1);
}

}  // namespace zel::io::jpeg
