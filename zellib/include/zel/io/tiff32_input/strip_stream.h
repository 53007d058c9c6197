// Stream buffers that undo a TIFF strip's compression on the fly (none, LZW,
// PackBits), and the holder that positions the file on a strip and stacks the
// right buffer, a stream and a byte-order reader on it. No buffer holds a
// whole strip, and none reads past its strip's byte count.
#pragma once

#include <zel/io/basic_types.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>

namespace zel::io::tiff {
class _tifffile;
}

namespace zel::io::tiff32_input {

inline constexpr std::uint32_t COMPRESSION_NONE = 1;
inline constexpr std::uint32_t COMPRESSION_LZW = 5;
inline constexpr std::uint32_t COMPRESSION_PACKBITS = 32773;

class _decompressor_none_buf : public std::streambuf {
public:
    _decompressor_none_buf(std::istream& source, std::uint32_t byte_count);
    ~_decompressor_none_buf() override;

protected:
    int_type underflow() override;

private:
    std::istream& source_;
    std::uint32_t limit_;
    std::uint32_t consumed_ = 0;
    bool finished_ = false;
    char buffer_[4096];
};

// A header byte n: 0..127 copies n + 1 bytes, -127..-1 repeats the next
// byte 1 - n times, -128 is skipped.
class _decompressor_packbits_buf : public std::streambuf {
public:
    _decompressor_packbits_buf(std::istream& source, std::uint32_t byte_count);
    ~_decompressor_packbits_buf() override;

protected:
    int_type underflow() override;

private:
    bool take(char& c);

    std::istream& source_;
    std::uint32_t limit_;
    std::uint32_t consumed_ = 0;
    bool finished_ = false;
    char buffer_[128];
};

// The LZW string table: every string of one run between two Clear codes
// lies in one buffer sized for the worst case (7,371,135 bytes), so strings
// are copied once and never moved. Allocated once per file, not zero-filled,
// and reused by every strip.
class _lzw_table {
public:
    _lzw_table();
    ~_lzw_table();
    _lzw_table(const _lzw_table&) = delete;
    _lzw_table& operator=(const _lzw_table&) = delete;

    static constexpr std::size_t buffer_size = 7371135;
    // Strings are copied in blocks of 16 bytes that may run past their end;
    // the buffers keep this much room behind their last byte.
    static constexpr std::size_t slack = 16;

    // Copies at least len bytes from src to dst in 16-byte blocks (each one
    // a single load and store). The source may end where dst starts: its
    // first len bytes lie before dst and are never overwritten.
    static void copy_string(unsigned char* dst, const unsigned char* src, std::size_t len) {
        for (std::size_t i = 0; i < len; i += 16) std::memmove(dst + i, src + i, 16);
    }

    void reset() {
        next_ = 258;
        write_ = 256;
    }
    // Adds prefix's string plus byte; returns the new code, or -1 when the
    // table is full.
    int add(int prefix, unsigned char byte) {
        if (next_ >= 4096) return -1;
        const std::uint32_t len = length_[prefix];
        // Within the worst-case size: an entry is at most one byte longer than
        // the longest before it, and the prefix lies before the write position.
        unsigned char* out = buffer_.get() + write_;
        copy_string(out, buffer_.get() + start_[prefix], len);
        out[len] = byte;
        start_[next_] = static_cast<std::uint32_t>(write_);
        length_[next_] = len + 1;
        write_ += len + 1;
        return next_++;
    }
    int next() const { return next_; }
    const unsigned char* string(int code) const { return buffer_.get() + start_[code]; }
    std::uint32_t length(int code) const { return length_[code]; }

private:
    friend class _decompressor_lzw_buf;  // decodes with the table's state in registers

    std::unique_ptr<unsigned char[]> buffer_;
    std::uint32_t start_[4096];
    std::uint32_t length_[4096];
    int next_ = 258;
    std::size_t write_ = 256;
};

// TIFF LZW: codes MSB first, Clear 256, End of Information 257, widths
// growing one code early. The strip's byte count ends the data like End of
// Information; a code valid data cannot hold (above 255 right after a Clear
// or at the start, above the next free code) ends it too, so a reader that
// wants more fails with "Can't read data". Codes are decoded a chunk of about
// 32 KiB at a time; the compressed bytes are read 4 KiB at a time.
class _decompressor_lzw_buf : public std::streambuf {
public:
    _decompressor_lzw_buf(std::istream& source, std::uint32_t byte_count, _lzw_table& table);
    ~_decompressor_lzw_buf() override;

    static constexpr std::size_t chunk_size = 32768;

protected:
    int_type underflow() override;

private:
    bool refill_input();

    std::istream& source_;
    std::uint32_t limit_;
    std::uint32_t consumed_ = 0;
    std::uint64_t bits_ = 0;  // unread bits, at the bottom
    int bit_count_ = 0;
    int width_ = 9;
    int previous_ = 256;
    bool finished_ = false;
    _lzw_table& table_;
    std::size_t in_pos_ = 0, in_end_ = 0;
    unsigned char in_[4096];
    // A chunk plus the longest string (3,839 bytes) and the copy slack.
    std::unique_ptr<char[]> out_;
};

// One strip opened for reading: seeks the file to the strip and reads its
// samples through reader(), in the file's byte order.
class _strip_stream {
public:
    // An unknown compression raises "Unsupported compression". The LZW table
    // may be shared by all strips of a file; without one the stream makes its
    // own.
    _strip_stream(std::uint32_t compression, tiff::_tifffile& file, std::uint32_t offset,
                  std::uint32_t byte_count, _lzw_table* table = nullptr);
    // The same on a stream already positioned at the strip (for instance
    // over the strip's bytes in memory), in the given byte order.
    _strip_stream(std::uint32_t compression, std::istream& source, std::uint32_t byte_count, bool big_endian,
                  _lzw_table* table = nullptr);
    ~_strip_stream();

    basic_types::_reader& reader() { return *reader_; }

private:
    void open(std::uint32_t compression, std::istream& source, std::uint32_t byte_count, bool big_endian,
              _lzw_table* table);

    std::unique_ptr<_lzw_table> own_table_;
    std::unique_ptr<std::streambuf> buffer_;
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<basic_types::_reader> reader_;
};

}  // namespace zel::io::tiff32_input
