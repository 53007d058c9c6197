// LibRaw's reading interface over a borrowed std::istream.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>

#include <libraw/libraw_datastream.h>

namespace zel::io::raw_input {

// Implements LibRaw 0.20's datastream: positions and sizes are 64-bit, `gets`
// behaves as fgets (the newline is kept), `scanf_one` reads one "%d" or "%f"
// value, and there is no JPEG 2000 stream. Every seek starts from a clear
// stream state, as fseek clears a FILE's end-of-file indicator.
//
// LibRaw parses a file by seeking and reading a few bytes at a time, and a
// file stream turns each seek into system calls and a refill of its buffer.
// The datastream therefore keeps its own position and reads the stream in
// blocks; it positions the stream itself before every read of it, so other
// readers of the same stream (the metadata readers) may move it freely. The
// stream's size is asked once.
class _istream_datastream : public LibRaw_abstract_datastream {
public:
    explicit _istream_datastream(std::istream& in);
    ~_istream_datastream() override;

    int valid() override;
    int read(void* buffer, size_t size, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override;
    INT64 size() override;
    int get_char() override;
    char* gets(char* buffer, int n) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override;
    void* make_jas_stream() override;

    std::istream& stream() { return *in_; }

private:
    // Reads the block at the position into the buffer; false when the stream
    // has no byte there.
    bool fill();
    // Up to `bytes` bytes from the position straight from the stream.
    std::size_t read_stream(char* out, std::size_t bytes);

    std::istream* in_;
    INT64 pos_ = 0;
    INT64 size_ = -2;  // -2: not asked yet; -1: the stream cannot tell
    bool eof_ = false;  // a read met the end since the last seek
    std::unique_ptr<char[]> block_;
    INT64 block_start_ = 0;
    std::size_t block_length_ = 0;
};

}  // namespace zel::io::raw_input
