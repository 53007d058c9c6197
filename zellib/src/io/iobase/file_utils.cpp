/*
 * Renames a file without replacing an existing target, and removes files. Both take wide paths
 * converted to UTF-8 and raise a runtime error on failure.
 */
#include <zel/errors.h>
#include <zel/io/file_utils.h>
#include <zel/utils/charconv.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zel::io::utils {

void rename_file(const std::wstring& old_path, const std::wstring& new_path) {
    const std::string from = zel::utils::wstring_to_utf8(old_path);
    const std::string to = zel::utils::wstring_to_utf8(new_path);
    // RENAME_NOREPLACE makes the rename fail rather than overwrite when new_path exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL or ENOSYS means the flag or the call is unsupported; any other error, such as an
    // existing target, skips the fallback.
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the no-replace flag: a hard link fails on an
        // existing name just the same.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return;
            const int saved = errno;
            ::unlink(to.c_str());
            errno = saved;
        }
    }
    // Saved and restored around the raise, whose own work may change errno, so catchers see the
    // failing call's code.
    const int saved = errno;
    try {
        raise_runtime_error(ZEL_HERE, "Renaming failed");
    } catch (...) {
        errno = saved;
        throw;
    }
}

void remove_file(const std::wstring& path) {
    if (std::remove(zel::utils::wstring_to_utf8(path).c_str()) != 0)
        raise_runtime_error(ZEL_HERE, "Remove failed");
}

}  // namespace zel::io::utils
