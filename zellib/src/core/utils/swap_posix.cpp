// The temporary-file store on POSIX: an exclusive file made by mkostemp in
// $TMPDIR (else /tmp), written and read in full with loops, since a single
// write or read may move fewer bytes than asked.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include "swap_impl.h"

namespace zel::utils {

namespace {

// The most bytes handed to one read or write call.
constexpr std::int64_t k_chunk = std::int64_t(1) << 30;

// Both helpers pass the message and details through translate with the zel_core context before
// raising; neither returns.
[[noreturn]] void raise_plain(const char* file, int line, const char* message) {
    raise_runtime_error_str(file, line, translate("zel_core", message));
}

[[noreturn]] void raise_detailed(const char* file, int line, const char* message,
                                 const char* details) {
    raise_runtime_error_with_details(file, line, translate("zel_core", message).c_str(),
                                     translate("zel_core", details).c_str());
}

std::string temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
}

// Writes all bytes; false when the file takes fewer.
bool write_all(int fd, const char* data, std::int64_t byte_count) {
    while (byte_count > 0) {
        const std::int64_t ask = byte_count < k_chunk ? byte_count : k_chunk;
        const ssize_t done = ::write(fd, data, static_cast<std::size_t>(ask));
        // A call interrupted by a signal before moving data is retried with the same chunk.
        if (done < 0 && errno == EINTR)
            continue;
        // A write that moves zero bytes counts as failure, so the loop cannot spin.
        if (done <= 0)
            return false;
        data += done;
        byte_count -= done;
    }
    return true;
}

// Reads all bytes; false on an error or an early end of file.
bool read_all(int fd, char* buffer, std::int64_t byte_count) {
    while (byte_count > 0) {
        const std::int64_t ask = byte_count < k_chunk ? byte_count : k_chunk;
        const ssize_t done = ::read(fd, buffer, static_cast<std::size_t>(ask));
        if (done < 0 && errno == EINTR)
            continue;
        // Zero from read is the end of file, reached before byte_count bytes arrived.
        if (done <= 0)
            return false;
        buffer += done;
        byte_count -= done;
    }
    return true;
}

class _swap_impl_posix : public _swap::_swap_impl {
public:
    _swap_impl_posix(const void* data, std::int64_t byte_count) {
        const std::string folder = temp_folder();
        std::string path = folder + "/swpXXXXXX";
        // Rejects a template that, with its terminating null, would exceed PATH_MAX.
        if (path.size() >= PATH_MAX)
            raise_plain(ZEL_HERE, "Unable to obtain system %TEMP% or %TMP% path");

        // mkostemp replaces the six X's in place and creates the file exclusively; O_CLOEXEC keeps
        // the descriptor out of programs started by exec.
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == EEXIST || errno == EINVAL)
                raise_plain(ZEL_HERE, "Unable to obtain temporary file name");
            raise_plain(ZEL_HERE, "Unable to open temporary file for read/write");
        }
        // path_ is set only once the file exists, so close_and_remove never unlinks a name this
        // object did not create.
        path_ = path;

        // A zero or negative byte_count is refused too. The file is closed and unlinked here
        // because a throwing constructor never runs the destructor.
        if (byte_count <= 0 || !write_all(fd_, static_cast<const char*>(data), byte_count)) {
            close_and_remove();
            raise_detailed(ZEL_HERE, "Unable to write temporary file",
                           "The possible reason is unsufficient hard disk space, try to wipe "
                           "out unusable files from disk");
        }
    }

    ~_swap_impl_posix() override { close_and_remove(); }

    // Copying would let two objects close and unlink the same file.
    _swap_impl_posix(const _swap_impl_posix&) = delete;
    _swap_impl_posix& operator=(const _swap_impl_posix&) = delete;

    void load(void* buffer, std::int64_t byte_count) override {
        // Rewinding first lets every load read from the start, whether after the constructor's
        // writes or after an earlier load.
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            raise_detailed(ZEL_HERE, "Unable to seek to the beginning of the temporary file",
                           "Should never happens, contact software author");
        // Asking for fewer bytes than stored reads a prefix; asking for more hits end of file and
        // raises.
        if (byte_count < 0 || !read_all(fd_, static_cast<char*>(buffer), byte_count))
            raise_detailed(ZEL_HERE, "Unable to read temporary file",
                           "The possible reason is developer error, please contact software "
                           "authors");
    }

private:
    // Resetting fd_ and clearing path_ makes a second call do nothing.
    void close_and_remove() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            path_.clear();
        }
    }

    int fd_ = -1;
    std::string path_;
};

}  // namespace

std::unique_ptr<_swap::_swap_impl> make_swap_impl(const void* data, std::int64_t byte_count) {
    return std::make_unique<_swap_impl_posix>(data, byte_count);
}

}  // namespace zel::utils
