/*
 * Adapts a borrowed std::istream to LibRaw's datastream calls by keeping a private 64-bit position
 * and caching one block of the stream. read, get_char and gets serve bytes from the cached block
 * and refill it through fill when the position leaves it; reads of at least a block go straight
 * into the caller's buffer. read_stream and scanf_one clear the stream's state and seek to the
 * private position before touching it, and clear it again after. As a result, the stream's own
 * position and error bits between calls do not matter, and seek moves only the private position
 * and resets the end flag.
 */
#include "raw/rawinput/istream_datastream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zel::io::raw_input {

namespace {

// 64 << 10 = 65536 bytes: the size of the cached block and the read size from which the cache is
// bypassed.
constexpr std::size_t block_bytes = std::size_t(64) << 10;

}  // namespace

_istream_datastream::_istream_datastream(std::istream& in) : in_(&in), block_(new char[block_bytes]) {
    // LibRaw reads from where the stream stands.
    const std::streampos here = in.tellg();
    // tellg gives -1 when the stream cannot report a position, and reading then starts at 0.
    pos_ = here >= 0 ? static_cast<INT64>(here) : 0;
}

_istream_datastream::~_istream_datastream() = default;

int _istream_datastream::valid() { return in_->rdstate() == std::ios::goodbit ? 1 : 0; }

std::size_t _istream_datastream::read_stream(char* out, std::size_t bytes) {
    // A failbit left by an earlier access would make seekg fail, so the state is cleared first.
    in_->clear();
    in_->seekg(static_cast<std::streamoff>(pos_));
    if (in_->fail()) {
        in_->clear();
        return 0;
    }
    in_->read(out, static_cast<std::streamsize>(bytes));
    const auto n = static_cast<std::size_t>(std::max<std::streamsize>(in_->gcount(), 0));
    // A short read sets eofbit and failbit; clearing them keeps valid() at 1 and lets the next
    // seekg work.
    in_->clear();
    return n;
}

bool _istream_datastream::fill() {
    block_start_ = pos_;
    block_length_ = read_stream(block_.get(), block_bytes);
    return block_length_ > 0;
}

int _istream_datastream::read(void* buffer, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    if (count > static_cast<size_t>(std::numeric_limits<std::streamsize>::max()) / size) {
        count = static_cast<size_t>(std::numeric_limits<std::streamsize>::max()) / size;
    }
    const std::size_t total = size * count;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < total) {
        if (pos_ >= block_start_ && pos_ < block_start_ + static_cast<INT64>(block_length_)) {
            const std::size_t n =
                std::min(total - done, static_cast<std::size_t>(block_start_ + static_cast<INT64>(block_length_) - pos_));
            std::memcpy(out + done, block_.get() + (pos_ - block_start_), n);
            pos_ += static_cast<INT64>(n);
            done += n;
        } else if (total - done >= block_bytes) {
            // Large reads (the sensor data) go straight into the caller's memory.
            const std::size_t n = read_stream(out + done, total - done);
            pos_ += static_cast<INT64>(n);
            done += n;
            // A short direct read ends the call with the end flag set; the cached block stays as
            // it was.
            if (done < total) eof_ = true;
            break;
        } else if (!fill()) {
            eof_ = true;
            break;
        }
    }
    // Only whole items count: 10 bytes read with size 4 returns 2.
    return static_cast<int>(done / size);
}

int _istream_datastream::seek(INT64 offset, int whence) {
    INT64 base = 0;
    if (whence == SEEK_CUR) {
        base = pos_;
    } else if (whence == SEEK_END) {
        base = size();
        if (base < 0) return -1;
    }
    // Rejects a result above INT64's maximum or below 0 and leaves the position unchanged; e.g.
    // SEEK_CUR with -11 at position 10 returns -1.
    if (offset > 0 ? base > std::numeric_limits<INT64>::max() - offset : base + offset < 0) return -1;
    pos_ = base + offset;
    eof_ = false;
    return 0;
}

INT64 _istream_datastream::tell() { return pos_; }

INT64 _istream_datastream::size() {
    if (size_ == -2) {
        const auto state = in_->rdstate();
        in_->clear();
        in_->seekg(0, std::ios::end);
        const std::streampos end = in_->tellg();
        in_->clear();
        in_->setstate(state);
        size_ = end < 0 ? -1 : static_cast<INT64>(end);
    }
    return size_;
}

int _istream_datastream::get_char() {
    if (!(pos_ >= block_start_ && pos_ < block_start_ + static_cast<INT64>(block_length_)) && !fill()) {
        eof_ = true;
        return -1;
    }
    return static_cast<unsigned char>(block_[static_cast<std::size_t>(pos_++ - block_start_)]);
}

char* _istream_datastream::gets(char* buffer, int n) {
    // fgets: up to n - 1 characters, up to and including a newline.
    if (buffer == nullptr || n <= 0) return nullptr;
    int k = 0;
    while (k < n - 1) {
        const int c = get_char();
        if (c < 0) break;
        buffer[k++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[k] = '\0';
    // Nothing read gives nullptr, as fgets does at end of file; with n == 1 the buffer holds only
    // the terminator and is returned.
    return (k == 0 && n > 1) ? nullptr : buffer;
}

int _istream_datastream::scanf_one(const char* format, void* value) {
    if (format == nullptr || value == nullptr) return EOF;
    // The stream's own number parsing, from the datastream's position.
    in_->clear();
    in_->seekg(static_cast<std::streamoff>(pos_));
    if (in_->fail()) {
        in_->clear();
        return EOF;
    }
    int i = 0;
    float f = 0;
    // Any format other than exactly "%d" is read as a float.
    const bool integer = std::strcmp(format, "%d") == 0;
    if (integer)
        *in_ >> i;
    else
        *in_ >> f;
    const bool failed = in_->fail();
    if (in_->eof()) eof_ = true;
    in_->clear();
    const std::streampos after = in_->tellg();
    // The position moves past the parsed text; if tellg fails it stays where it was.
    if (after >= 0) pos_ = static_cast<INT64>(after);
    if (failed) return EOF;
    if (integer)
        *static_cast<int*>(value) = i;
    else
        *static_cast<float*>(value) = f;
    return 1;
}

int _istream_datastream::eof() { return eof_ ? 1 : 0; }

void* _istream_datastream::make_jas_stream() { return nullptr; }

}  // namespace zel::io::raw_input
