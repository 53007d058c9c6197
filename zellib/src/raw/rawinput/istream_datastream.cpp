#include "raw/rawinput/istream_datastream.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace zel::io::raw_input {

_istream_datastream::~_istream_datastream() = default;

int _istream_datastream::valid() { return in_->rdstate() == std::ios::goodbit ? 1 : 0; }

int _istream_datastream::read(void* buffer, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    if (count > static_cast<size_t>(std::numeric_limits<std::streamsize>::max()) / size) {
        count = static_cast<size_t>(std::numeric_limits<std::streamsize>::max()) / size;
    }
    in_->read(static_cast<char*>(buffer), static_cast<std::streamsize>(size * count));
    const auto n = static_cast<size_t>(in_->gcount());
    if (in_->fail()) in_->clear();
    return static_cast<int>(n / size);
}

int _istream_datastream::seek(INT64 offset, int whence) {
    in_->clear();
    const std::streampos before = in_->tellg();
    std::ios::seekdir dir = std::ios::beg;
    if (whence == SEEK_CUR)
        dir = std::ios::cur;
    else if (whence == SEEK_END)
        dir = std::ios::end;
    in_->seekg(static_cast<std::streamoff>(offset), dir);
    if (in_->fail()) {
        in_->clear();
        if (before >= 0) in_->seekg(before);
        return -1;
    }
    return 0;
}

INT64 _istream_datastream::tell() {
    if (in_->fail()) return -1;
    return static_cast<INT64>(in_->tellg());
}

INT64 _istream_datastream::size() {
    const auto state = in_->rdstate();
    in_->clear();
    const std::streampos here = in_->tellg();
    in_->seekg(0, std::ios::end);
    const std::streampos end = in_->tellg();
    in_->clear();
    if (here >= 0) in_->seekg(here);
    in_->setstate(state);
    return end < 0 ? -1 : static_cast<INT64>(end);
}

int _istream_datastream::get_char() {
    const int c = in_->get();
    if (in_->fail()) return -1;
    return c;
}

char* _istream_datastream::gets(char* buffer, int n) {
    // fgets: up to n - 1 characters, up to and including a newline.
    if (buffer == nullptr || n <= 0) return nullptr;
    int k = 0;
    while (k < n - 1) {
        const int c = in_->get();
        if (c == std::char_traits<char>::eof()) break;
        buffer[k++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[k] = '\0';
    return (k == 0 && n > 1) ? nullptr : buffer;
}

int _istream_datastream::scanf_one(const char* format, void* value) {
    if (format == nullptr || value == nullptr) return EOF;
    if (std::strcmp(format, "%d") == 0) {
        int v = 0;
        *in_ >> v;
        if (in_->fail()) return EOF;
        *static_cast<int*>(value) = v;
    } else {
        float v = 0;
        *in_ >> v;
        if (in_->fail()) return EOF;
        *static_cast<float*>(value) = v;
    }
    return 1;
}

int _istream_datastream::eof() { return in_->eof() ? 1 : 0; }

void* _istream_datastream::make_jas_stream() { return nullptr; }

}  // namespace zel::io::raw_input
