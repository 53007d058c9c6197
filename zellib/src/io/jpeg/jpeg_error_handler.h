// libjpeg's error manager as the JPEG drivers use it: every error and every
// warning ends the running libjpeg call by a jump back to the point the
// caller set just before it, with libjpeg's formatted message kept here.
//
// libjpeg is C: no C++ exception may unwind through its frames, and a jump
// must not skip a destructor. So a libjpeg call that can fail is made only
// through guarded(), whose own frame holds nothing with a destructor between
// setjmp and the call, and whose callable must be trivially destructible.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

#include <jpeglib.h>

namespace zel::io::jpeg {

struct jpeg_error_handler {
    jpeg_error_mgr pub;              // first: libjpeg sees only this part
    std::jmp_buf jump;               // where error_exit returns to
    char message[JMSG_LENGTH_MAX];   // the last formatted libjpeg message
};

// Installs the handler on a libjpeg object (before jpeg_Create*): the
// standard manager with error_exit and emit_message replaced, message
// cleared.
void install_error_handler(j_common_ptr cinfo, jpeg_error_handler& handler);

// The handler installed on cinfo.
jpeg_error_handler& error_handler_of(j_common_ptr cinfo);

// Runs call() (a libjpeg call on cinfo); false when libjpeg reported an error
// or a warning, whose text is then in the handler's message.
template <typename Call>
bool guarded(j_common_ptr cinfo, Call call) {
    static_assert(std::is_trivially_destructible_v<Call>,
                  "nothing with a destructor may live across a libjpeg error jump");
    jpeg_error_handler& handler = error_handler_of(cinfo);
    if (setjmp(handler.jump)) return false;
    call();
    return true;
}

// Ends the running libjpeg call with the given libjpeg message code, from
// inside a callback (a source or destination manager). Never returns.
[[noreturn]] void fail_from_callback(j_common_ptr cinfo, int code);
// The same with a message of our own instead of one of libjpeg's.
[[noreturn]] void fail_from_callback(j_common_ptr cinfo, const char* message);

}  // namespace zel::io::jpeg
