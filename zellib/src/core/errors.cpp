/*
 * Throws library errors: each raise function builds an exception and throws it, never returning.
 * Every exception keeps a message, optional details and a location text of the form "file, line",
 * for example "reader.cpp, 42". The accessors return pointers into these strings, which stay valid
 * while the exception lives.
 */
#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel {

_nvserror::_nvserror(const std::string& message, const std::string& details,
                     const std::string& file, int line)
    : message_(message),
      location_((utils::mformat("{0}, {1}") % file % line).str()),
      details_(details) {}

_nvserror::~_nvserror() = default;

// what() reports the message alone; details and location are read through their own accessors.
const char* _nvserror::what() const noexcept { return message_.c_str(); }
const char* _nvserror::details() const noexcept { return details_.c_str(); }
const char* _nvserror::location() const noexcept { return location_.c_str(); }

void raise_assertion_failure(const char* file, int line, const char* message, const char* details) {
    // A null details pointer becomes an empty string, since a std::string cannot be built from
    // null.
    throw _nvserror_logic(message, details ? details : "", file, line);
}
void raise_logic_error(const char* file, int line, const char* message) {
    throw _nvserror_logic(message, "", file, line);
}
void raise_logic_error_str(const char* file, int line, const std::string& message) {
    throw _nvserror_logic(message, "", file, line);
}
// The formatted message is rendered to text here; the _fmt variants differ only in which parts
// come from mformat.
void raise_logic_error_fmt(const char* file, int line, const utils::mformat& message) {
    throw _nvserror_logic(message.str(), "", file, line);
}
void raise_runtime_error(const char* file, int line, const char* message) {
    throw _nvserror_runtime(message, "", file, line);
}
void raise_runtime_error_str(const char* file, int line, const std::string& message) {
    throw _nvserror_runtime(message, "", file, line);
}
void raise_runtime_error_with_details(const char* file, int line, const char* message,
                                      const char* details) {
    throw _nvserror_runtime(message, details ? details : "", file, line);
}
void raise_runtime_error_fmt(const char* file, int line, const utils::mformat& message) {
    throw _nvserror_runtime(message.str(), "", file, line);
}
void raise_runtime_error_fmt2(const char* file, int line, const std::string& message,
                              const utils::mformat& details) {
    throw _nvserror_runtime(message, details.str(), file, line);
}
void raise_runtime_error_fmt3(const char* file, int line, const utils::mformat& message,
                              const std::string& details) {
    throw _nvserror_runtime(message.str(), details, file, line);
}
void raise_bad_argument(const char* file, int line, const char* message) {
    throw _nvserror_bad_argument(message, "", file, line);
}
void raise_bad_argument_str(const char* file, int line, const std::string& message) {
    throw _nvserror_bad_argument(message, "", file, line);
}
void raise_bad_argument_fmt(const char* file, int line, const std::string& message,
                            const utils::mformat& details) {
    throw _nvserror_bad_argument(message, details.str(), file, line);
}
void raise_not_implemented(const char* file, int line, const char* message) {
    throw _nvserror_not_implemented(message, "", file, line);
}
void raise_nvserror(const char* file, int line, const char* message) {
    throw _nvserror(message, "", file, line);
}
void raise_cancelled() {
    // The location is this file and line, not the caller's, and the message text is not
    // translated.
    throw _nvserror_cancelled("Cancelled by user", "", __FILE__, __LINE__);
}

}  // namespace zel
