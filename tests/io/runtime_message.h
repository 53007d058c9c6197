// The message of the runtime library error a call raises, "<none>" when it
// raises none; other exceptions pass through.
#pragma once

#include <zel/errors.h>

#include <functional>
#include <string>

namespace zel_test {

inline std::string runtime_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<none>";
}

}  // namespace zel_test
