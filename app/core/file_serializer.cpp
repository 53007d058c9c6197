#include "core/file_serializer.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace {
// pread/pwrite move at most this many bytes per call on Linux.
constexpr qint64 max_chunk = 0x7ffff000;
}  // namespace

_file_serializer::_file_serializer() : file_(std::make_unique<QTemporaryFile>()) {}

_file_serializer::~_file_serializer() {
    // QTemporaryFile closes and removes the file when it is destroyed.
    file_.reset();
}

void _file_serializer::serialize() {}

void _file_serializer::deserialize() {}

std::unique_ptr<_file_serializer> _file_serializer::create() {
    auto serializer = std::make_unique<_file_serializer>();
    serializer->ensure_open();
    return serializer;
}

void _file_serializer::ensure_open() {
    if (file_->isOpen()) return;
    // The default pattern in QDir::tempPath() ($TMPDIR, else /tmp), created
    // exclusively with mode 0600. Once a file exists, open() reopens that one.
    if (!file_->open() || file_->handle() < 0)
        throw std::runtime_error("Can't create temporary file");
}

void _file_serializer::write(const void* bytes, qint64 count, qint64& offset) {
    if (count < 0 || offset < 0) throw std::runtime_error("Error writing bytes to file");
    ensure_open();
    const int fd = file_->handle();
    const char* p = static_cast<const char*>(bytes);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = std::min(count - done, max_chunk);
        const ssize_t w = ::pwrite(fd, p + done, static_cast<size_t>(n), static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw std::runtime_error("Error writing bytes to file");
        done += w;
    }
    offset += count;
}

void _file_serializer::read(void* bytes, qint64 count, qint64& offset) {
    if (count < 0 || offset < 0) throw std::runtime_error("Can't read temporary file");
    ensure_open();
    const int fd = file_->handle();
    char* p = static_cast<char*>(bytes);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = std::min(count - done, max_chunk);
        const ssize_t r = ::pread(fd, p + done, static_cast<size_t>(n), static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw std::runtime_error("Can't read temporary file");
        done += r;
    }
    offset += count;
}

void _file_serializer::close() { file_->close(); }

QString _file_serializer::file_name() const { return file_->fileName(); }
