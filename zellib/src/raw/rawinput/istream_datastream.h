// LibRaw's reading interface over a borrowed std::istream.
#pragma once

#include <istream>

#include <libraw/libraw_datastream.h>

namespace zel::io::raw_input {

// Implements LibRaw 0.20's datastream: positions and sizes are 64-bit, `gets`
// behaves as fgets (the newline is kept), `scanf_one` reads one "%d" or "%f"
// value, and there is no JPEG 2000 stream. Every seek starts from a clear
// stream state, as fseek clears a FILE's end-of-file indicator.
class _istream_datastream : public LibRaw_abstract_datastream {
public:
    explicit _istream_datastream(std::istream& in) : in_(&in) {}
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
    std::istream* in_;
};

}  // namespace zel::io::raw_input
