#include <zel/errors.h>
#include <zel/io/file_utils.h>
#include <zel/io/tmpofile.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::io {

_tmpofile::_tmpofile() = default;
_tmpofile::~_tmpofile() = default;

namespace {

using zel::utils::mformat;
using zel::utils::translate;
using zel::utils::utf8_to_wstring;
using zel::utils::wstring_to_utf8;

std::string narrow_for_message(const std::wstring& text) {
    try {
        return wstring_to_utf8(text);
    } catch (const std::exception&) {
        return "?";
    }
}

// The process's file-creation mask, read without changing it (changing it,
// even briefly, would race with other threads creating files).
mode_t current_umask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask & 0777);
            }
        }
        std::fclose(f);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The folder of a path: everything before its last '/', "." when there is
// none, "/" for a file in the root.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file buffer of a temporary file: every few MiB that pass through it,
// the system is asked to start writing the file's dirty pages to the disk, so
// that the sync before the commit waits only for the last of them instead of
// the whole file. Only a request: nothing waits for it, and its failure
// changes nothing (the sync still checks everything).
class _writeback_filebuf final : public __gnu_cxx::stdio_filebuf<char> {
public:
    _writeback_filebuf(int fd, std::size_t size)
        : __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out | std::ios::binary, size), fd_(fd) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize done = __gnu_cxx::stdio_filebuf<char>::xsputn(s, n);
        passed(done);
        return done;
    }
    int_type overflow(int_type c) override {
        const std::streamsize pending = pptr() - pbase();
        const int_type r = __gnu_cxx::stdio_filebuf<char>::overflow(c);
        if (!traits_type::eq_int_type(r, traits_type::eof())) passed(pending);
        return r;
    }

private:
    static constexpr std::streamsize kick_bytes = std::streamsize(4) << 20;

    void passed(std::streamsize n) {
        if (n <= 0) return;
        since_kick_ += n;
        if (since_kick_ < kick_bytes) return;
        since_kick_ = 0;
#if defined(SYNC_FILE_RANGE_WRITE)
        (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    int fd_;
    std::streamsize since_kick_ = 0;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class _tmpofile_impl final : public _tmpofile {
public:
    explicit _tmpofile_impl(const std::wstring& target) {
        std::string templ;
        try {
            templ = folder_of(wstring_to_utf8(target)) + "/zell_XXXXXX";
        } catch (const std::exception&) {
            raise_cannot_create();
        }
        // mkostemp walks through unused names itself and creates the file
        // exclusively, so the name it returns is ours.
        const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0) raise_cannot_create();
        if (::fchmod(fd, 0666 & ~current_umask()) != 0) {
            ::close(fd);
            ::unlink(templ.c_str());
            raise_cannot_create();
        }
        path_ = utf8_to_wstring(templ);
        fd_ = fd;
        // The descriptor is kept: the file is never opened again by name.
        adopt(std::make_unique<_writeback_filebuf>(fd, zelstream_buffer_size));
        if (!is_open()) {
            ::close(fd);
            fd_ = -1;
            discard();
            raise_cannot_create();
        }
    }

    ~_tmpofile_impl() override {
        if (!path_.empty()) {
            close();
            discard();
        }
    }

    const std::wstring& path() const override { return path_; }

    void commit(const std::wstring& target) override {
        if (path_.empty()) raise_logic_error(ZEL_HERE, "Assertion 'temporary file held'");
        finish_file();

        const std::string target_name = wstring_to_utf8(target);
        std::wstring backup;
        if (exists(target_name)) {
            for (int n = 0; n < 100 && backup.empty(); ++n) {
                const std::wstring candidate = target + L".bak" + std::to_wstring(n);
                try {
                    utils::rename_file(target, candidate);
                    backup = candidate;
                } catch (const std::exception&) {
                }
            }
            if (backup.empty())
                raise_runtime_error_fmt(
                    ZEL_HERE, mformat(translate("zel_io", "Can''t backup file ''{0}''")) % target_name);
        }

        try {
            utils::rename_file(path_, target);
        } catch (const std::exception&) {
            if (!backup.empty()) {
                try {
                    utils::rename_file(backup, target);
                } catch (const std::exception&) {
                    // The old file stays under its backup name; nothing else
                    // can be done without risking it.
                }
            }
            const std::wstring text =
                (zel::utils::wmformat(translate_w("zel_io", "Can''t rename file ''{0}'' to ''{1}''")) % path_ %
                 target)
                    .str();
            raise_runtime_error_str(ZEL_HERE, narrow_for_message(text));
        }
        path_.clear();
        if (!backup.empty()) {
            try {
                utils::remove_file(backup);
            } catch (const std::exception&) {
            }
        }
    }

private:
    [[noreturn]] static void raise_cannot_create() {
        raise_runtime_error_str(ZEL_HERE, translate("zel_io", "Can't create temporary file"));
    }

    static std::wstring translate_w(const char* domain, const char* message) {
        return zel::utils::translate_w(domain, message);
    }

    // Everything written reaches the disk before the file may replace the
    // target: flush, fsync and close, each checked.
    void finish_file() {
        bool ok = good();
        if (ok) {
            flush();
            ok = good();
        }
        if (ok && fd_ >= 0) ok = ::fsync(fd_) == 0;
        fd_ = -1;  // closed below either way
        close();
        if (!ok || !good())
            raise_runtime_error_str(ZEL_HERE, translate("zel_io", "Can't write data"));
    }

    void discard() noexcept {
        try {
            ::unlink(wstring_to_utf8(path_).c_str());
        } catch (...) {
        }
        path_.clear();
    }

    std::wstring path_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<_tmpofile> _tmpofile::create(const std::wstring& target) {
    return std::make_unique<_tmpofile_impl>(target);
}

}  // namespace zel::io
