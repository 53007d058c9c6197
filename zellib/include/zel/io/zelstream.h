// File streams opened by wide path (the path travels as UTF-8 bytes), each
// with its own 64000-byte buffer, and the whole-file reader.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace zel::io {

inline constexpr std::size_t zelstream_buffer_size = 64000;

template <typename Char>
class _basic_zelofstream : public std::basic_ostream<Char> {
public:
    using filebuf_type = std::basic_filebuf<Char>;

    _basic_zelofstream();
    // Opens at once; a failure sets the fail flag.
    _basic_zelofstream(const std::wstring& path, std::ios::openmode mode);
    ~_basic_zelofstream() override;

    _basic_zelofstream(const _basic_zelofstream&) = delete;
    _basic_zelofstream& operator=(const _basic_zelofstream&) = delete;

    // On failure the fail flag is set; no exception.
    void open(const std::wstring& path, std::ios::openmode mode);
    // Flushes and closes; on failure the fail flag is set.
    void close();
    bool is_open() const;

protected:
    // Replaces the file buffer (closing the old one), for streams over a file
    // opened by other means.
    void adopt(std::unique_ptr<filebuf_type> buffer);
    filebuf_type* filebuf() const { return buffer_.get(); }

private:
    std::unique_ptr<filebuf_type> buffer_;
    std::unique_ptr<Char[]> storage_;
};

template <typename Char>
class _basic_zelifstream : public std::basic_istream<Char> {
public:
    using filebuf_type = std::basic_filebuf<Char>;

    _basic_zelifstream();
    _basic_zelifstream(const std::wstring& path, std::ios::openmode mode);
    ~_basic_zelifstream() override;

    _basic_zelifstream(const _basic_zelifstream&) = delete;
    _basic_zelifstream& operator=(const _basic_zelifstream&) = delete;

    void open(const std::wstring& path, std::ios::openmode mode);
    void close();
    bool is_open() const;

private:
    std::unique_ptr<filebuf_type> buffer_;
    std::unique_ptr<Char[]> storage_;
};

extern template class _basic_zelofstream<char>;
extern template class _basic_zelifstream<char>;

using _zelofstream = _basic_zelofstream<char>;
using _zelifstream = _basic_zelifstream<char>;

// The largest file filed_string reads: 64 MiB.
inline constexpr std::uint64_t filed_string_limit = std::uint64_t(64) << 20;

// The whole content of a regular file of at most 64 MiB. A file that cannot
// be opened, is no regular file or is larger raises _nvserror_runtime
// "Can't read file '<path>'".
std::string filed_string(const std::wstring& path);

}  // namespace zel::io
