// libjpeg's source manager over a standard input stream, read in 4096-byte
// blocks. The end of the stream is an error: no fake end-of-image marker is
// made up. A stream that ends with nothing after the start-of-image marker is
// libjpeg's "Empty input file"; one that ends later is a cut file, libjpeg's
// "Premature end of JPEG file".
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>

#include <jpeglib.h>

namespace zel::io::jpeg {

inline constexpr std::size_t jpeg_io_block = 4096;

struct jpeg_source {
    jpeg_source_mgr pub;  // first: libjpeg sees only this part
    std::istream* stream;
    bool start_of_file;
    std::uint64_t delivered;  // bytes handed to libjpeg so far
    JOCTET buffer[jpeg_io_block];
};

// A source over the stream (not owned), to be installed on cinfo->src.
std::unique_ptr<jpeg_source> make_jpeg_source(std::istream& in);

// The bytes the stream holds from its current position on, or -1 when the
// stream cannot tell (it does not seek). The position is left as it was.
std::int64_t bytes_remaining(std::istream& in);

}  // namespace zel::io::jpeg
