// The library's exception family and its raise operations.
#pragma once

#include <exception>
#include <string>

namespace zel {

namespace utils {
template <typename Char> class basic_mformat;
using mformat = basic_mformat<char>;
}  // namespace utils

// Base of every library error: a message, optional details and the place in
// the source that raised it ("file, line"). Immutable after construction.
class _nvserror : public std::exception {
public:
    _nvserror(const std::string& message, const std::string& details,
              const std::string& file, int line);
    _nvserror(const _nvserror&) = default;
    ~_nvserror() override;

    const char* what() const noexcept override;
    virtual const char* details() const noexcept;
    virtual const char* location() const noexcept;

private:
    std::string message_;
    std::string location_;
    std::string details_;
};

// Failed internal checks (assertions).
class _nvserror_logic : public _nvserror {
public:
    using _nvserror::_nvserror;
};

// Failures of input data, files, formats and resources.
class _nvserror_runtime : public _nvserror {
public:
    using _nvserror::_nvserror;
};

// Bad parameter, option or argument values; a runtime error too.
class _nvserror_bad_argument : public _nvserror_runtime {
public:
    using _nvserror_runtime::_nvserror_runtime;
};

// A feature or case the library does not support.
class _nvserror_not_implemented : public _nvserror {
public:
    using _nvserror::_nvserror;
};

// The user cancelled the running task.
class _nvserror_cancelled : public _nvserror {
public:
    using _nvserror::_nvserror;
};

// Raise operations: each builds one error of its kind and throws it.
[[noreturn]] void raise_assertion_failure(const char* file, int line, const char* message,
                                          const char* details = "");
[[noreturn]] void raise_logic_error(const char* file, int line, const char* message);
[[noreturn]] void raise_logic_error_str(const char* file, int line, const std::string& message);
[[noreturn]] void raise_logic_error_fmt(const char* file, int line, const utils::mformat& message);
[[noreturn]] void raise_runtime_error(const char* file, int line, const char* message);
[[noreturn]] void raise_runtime_error_str(const char* file, int line, const std::string& message);
[[noreturn]] void raise_runtime_error_with_details(const char* file, int line, const char* message,
                                                   const char* details);
[[noreturn]] void raise_runtime_error_fmt(const char* file, int line, const utils::mformat& message);
[[noreturn]] void raise_runtime_error_fmt2(const char* file, int line, const std::string& message,
                                           const utils::mformat& details);
[[noreturn]] void raise_runtime_error_fmt3(const char* file, int line, const utils::mformat& message,
                                           const std::string& details);
[[noreturn]] void raise_bad_argument(const char* file, int line, const char* message);
[[noreturn]] void raise_bad_argument_str(const char* file, int line, const std::string& message);
[[noreturn]] void raise_bad_argument_fmt(const char* file, int line, const std::string& message,
                                         const utils::mformat& details);
[[noreturn]] void raise_not_implemented(const char* file, int line, const char* message);
[[noreturn]] void raise_nvserror(const char* file, int line, const char* message);
[[noreturn]] void raise_cancelled();

}  // namespace zel

// The raising site's source position, for the raise operations.
#define ZEL_HERE __FILE__, __LINE__

// Always-active internal check: raises _nvserror_logic "Assertion '<cond>'".
#define ZEL_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            ::zel::raise_assertion_failure(__FILE__, __LINE__,                \
                                           "Assertion '" #cond "'");          \
    } while (false)
