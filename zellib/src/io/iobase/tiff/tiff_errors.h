// Raisers of the TIFF container model's messages.
#pragma once

#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <string>

namespace zel::io::tiff::detail {

// Raises a runtime error carrying message translated in the "zel_io" domain.
[[noreturn]] inline void raise_tiff(const char* message) {
    raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", message));
}

// The translated message is a format whose one placeholder is filled with argument.
[[noreturn]] inline void raise_tiff_fmt(const char* message, const std::string& argument) {
    raise_runtime_error_fmt(ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", message)) % argument);
}

}  // namespace zel::io::tiff::detail
