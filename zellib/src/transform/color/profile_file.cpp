/*
 * Reads a whole profile file into a string. The wide path is converted to the locale encoding and
 * opened read-only, and the file must be a regular file no larger than MAX_PROFILE_BYTES. It is
 * then read in a loop until the size reported by fstat, or until end of file comes first. The _fd
 * guard closes the descriptor on every exit, the raises included.
 */
#include "transform/color/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zel/utils/charconv.h>

#include <cerrno>

#include "transform/framework/framework.h"

namespace zel::transformation {

namespace {

// Closes the descriptor on every path.
struct _fd {
    int fd;
    ~_fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string read_profile_file(const std::wstring& path) {
    const std::string name = utils::wstring_to_locale(path);
    // O_NONBLOCK means opening a FIFO does not wait for a writer before the regular-file check
    // below refuses it.
    _fd file{::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        framework::raise_check_failed(ZEL_HERE, "Can't open ICC profile");
    if (info.st_size > MAX_PROFILE_BYTES)
        framework::raise_check_failed(ZEL_HERE, "ICC profile file is too large");
    // The file may change while it is read: never read more than the limit.
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) framework::raise_check_failed(ZEL_HERE, "Can't open ICC profile");
        // End of file before the fstat size means the file shrank while it was read; the resize
        // below drops the unread tail.
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    // This catches a file that was empty at fstat and also one that had shrunk to nothing by the
    // time of the read.
    if (bytes.empty()) framework::raise_check_failed(ZEL_HERE, "Empty ICC profile file");
    return bytes;
}

}  // namespace zel::transformation
