#include "core/trace.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t k_max_chars = 1023;

struct _trace_log {
    std::mutex mutex;
    bool opened = false;   // an attempt to open was made
    int fd = -1;           // -1: the log is not writable
    std::string path;
};

_trace_log& log_state() {
    // Never destroyed: lines may be traced from static destructors.
    static _trace_log* const state = new _trace_log;
    return *state;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of a UTF-8 sequence that starts with this byte (1 for stray or
// invalid bytes, which then count as one character each).
std::size_t sequence_length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF7) return 4;
    if (c >= 0xE0) return (c <= 0xEF) ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// The byte length of the first `max_chars` characters of text[0, size),
// never ending inside a character.
std::size_t cut_to_chars(const char* text, std::size_t size, std::size_t max_chars) {
    std::size_t pos = 0;
    std::size_t chars = 0;
    while (pos < size && chars < max_chars) {
        const std::size_t len = sequence_length(static_cast<unsigned char>(text[pos]));
        if (len > 1) {
            // A sequence that is broken or runs past the end counts as
            // one character of one byte; one that runs past the end (the
            // formatter's buffer cut it) ends the text.
            if (pos + len > size) break;
            bool whole = true;
            for (std::size_t k = 1; k < len; ++k)
                if (!is_continuation(static_cast<unsigned char>(text[pos + k]))) whole = false;
            pos += whole ? len : 1;
        } else {
            ++pos;
        }
        ++chars;
    }
    return pos;
}

// Opens "trace.log" afresh, keeping an earlier one as "trace.log.1".
void open_log(_trace_log& log) {
    log.opened = true;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    const QString path = folder + QStringLiteral("/trace.log");
    const QByteArray native = QFile::encodeName(path);
    const QByteArray previous = QFile::encodeName(path + QStringLiteral(".1"));
    ::rename(native.constData(), previous.constData());  // nothing to keep is fine
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    log.fd = fd;
    log.path = native.toStdString();
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void ipcTrace(const char* format, ...) noexcept {
    try {
        if (format == nullptr) return;
        // 1023 characters take at most 4 bytes each.
        char text[4 * k_max_chars + 1];
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (written < 0) return;
        std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(written), sizeof text - 1);
        size = cut_to_chars(text, size, k_max_chars);

        char prefix[64];
        const int prefix_size = std::snprintf(prefix, sizeof prefix, "{P:%ld T:%ld} | ",
                                              static_cast<long>(::getpid()),
                                              static_cast<long>(::syscall(SYS_gettid)));
        if (prefix_size < 0) return;
        std::string line(prefix, static_cast<std::size_t>(prefix_size));
        line.append(text, size);
        line.resize(cut_to_chars(line.data(), line.size(), k_max_chars));
        line.push_back('\n');

        _trace_log& log = log_state();
        std::lock_guard<std::mutex> lock(log.mutex);
        if (!log.opened) open_log(log);
        if (log.fd >= 0) write_all(log.fd, line.data(), line.size());
        if (::isatty(STDERR_FILENO) == 1) write_all(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // A trace line is never worth a failure of its caller.
    }
}

std::string ipcTraceLogPath() {
    _trace_log& log = log_state();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.path;
}

void ipcTraceClose() noexcept {
    _trace_log& log = log_state();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
    log.opened = false;
    log.path.clear();
}
