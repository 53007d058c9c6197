// Renaming and removing files by wide path (UTF-8 on disk).
#pragma once

#include <string>

namespace zel::io::utils {

// Renames without ever replacing: an existing new_path makes it fail. Any
// failure raises _nvserror_runtime "Renaming failed"; errno stays as the
// system left it.
void rename_file(const std::wstring& old_path, const std::wstring& new_path);

// Removes a file; failure raises _nvserror_runtime "Remove failed".
void remove_file(const std::wstring& path);

}  // namespace zel::io::utils
