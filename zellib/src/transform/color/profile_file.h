// Reading a profile file named by a transformation parameter.
#pragma once

#include <string>

namespace zel::transformation {

// The largest profile file accepted.
inline constexpr long long MAX_PROFILE_BYTES = 64LL * 1024 * 1024;

// The bytes of the file at `path` (converted from wide text to the current
// multibyte encoding). Raises _nvserror_bad_argument "Can't open ICC profile"
// when it cannot be opened or is not a regular file, when it is larger than
// MAX_PROFILE_BYTES ("ICC profile file is too large"), and "Empty ICC profile
// file" when it holds no bytes.
// The size is checked before anything is allocated.
std::string read_profile_file(const std::wstring& path);

}  // namespace zel::transformation
