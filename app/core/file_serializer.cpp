#include "core/file_serializer.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>

#include "helpers/image/parallel_copy.h"

namespace {
// pread/pwrite move at most this many bytes per call on Linux.
constexpr qint64 max_chunk = 0x7ffff000;
// The pieces of a parallel read, and the size from which it is split.
constexpr qint64 parallel_piece = qint64(4) << 20;

// Reads count bytes at offset from fd into p; false when fewer came back.
bool pread_all(int fd, char* p, qint64 count, qint64 offset) {
    qint64 done = 0;
    while (done < count) {
        const qint64 n = std::min(count - done, max_chunk);
        const ssize_t r = ::pread(fd, p + done, static_cast<size_t>(n), static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += r;
    }
    return true;
}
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
    if (!pread_all(file_->handle(), static_cast<char*>(bytes), count, offset))
        throw std::runtime_error("Can't read temporary file");
    offset += count;
}

void _file_serializer::read_parallel(void* bytes, qint64 count, qint64& offset) {
    if (count < 4 * parallel_piece) {
        read(bytes, count, offset);
        return;
    }
    if (offset < 0) throw std::runtime_error("Can't read temporary file");
    ensure_open();
    const int fd = file_->handle();
    char* const p = static_cast<char*>(bytes);
    const qint64 base = offset;
    // A piece that comes back short stops the loop; the error reaches this
    // thread as the very same exception.
    for_each_piece(std::size_t(count), std::size_t(parallel_piece), [=](std::size_t begin, std::size_t end) {
        if (!pread_all(fd, p + begin, qint64(end - begin), base + qint64(begin)))
            throw std::runtime_error("Can't read temporary file");
    });
    offset += count;
}

void _file_serializer::close() { file_->close(); }

QString _file_serializer::file_name() const { return file_->fileName(); }
