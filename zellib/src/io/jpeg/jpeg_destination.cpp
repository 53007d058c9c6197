/*
 * Connects libjpeg's three destination callbacks to a C++ output stream. init_destination points
 * libjpeg at the struct's 4096-byte buffer. empty_output_buffer writes the full buffer and hands
 * it back empty, and term_destination writes the part that was filled. Each callback finds the
 * whole struct through cinfo->dest, which works because pub is the struct's first member.
 */
#include "io/jpeg/jpeg_destination.h"

#include <type_traits>

namespace zel::io::jpeg {

namespace {

jpeg_destination& destination_of(j_compress_ptr cinfo) {
    static_assert(std::is_standard_layout_v<jpeg_destination>);
    return *reinterpret_cast<jpeg_destination*>(cinfo->dest);
}

// The stream is C++: whatever it throws stays here (its bad state then tells
// the save routine that the file is incomplete).
void write_block(jpeg_destination& dest, std::size_t count) noexcept {
    try {
        dest.stream->write(reinterpret_cast<const char*>(dest.buffer), std::streamsize(count));
    } catch (...) {
        try {
            dest.stream->setstate(std::ios::badbit);
        } catch (...) {
        }
    }
}

void init_destination(j_compress_ptr cinfo) {
    jpeg_destination& dest = destination_of(cinfo);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = sizeof dest.buffer;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
    jpeg_destination& dest = destination_of(cinfo);
    // The whole buffer is written without looking at free_in_buffer, because libjpeg calls this
    // only once the buffer is full.
    write_block(dest, sizeof dest.buffer);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = sizeof dest.buffer;
    return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
    jpeg_destination& dest = destination_of(cinfo);
    // The filled part is the buffer size less what is still free, e.g. 4096 - 96 = 4000 bytes.
    write_block(dest, sizeof dest.buffer - dest.pub.free_in_buffer);
}

}  // namespace

std::unique_ptr<jpeg_destination> make_jpeg_destination(std::ostream& out) {
    auto dest = std::make_unique<jpeg_destination>();
    dest->stream = &out;
    dest->pub.init_destination = init_destination;
    dest->pub.empty_output_buffer = empty_output_buffer;
    dest->pub.term_destination = term_destination;
    return dest;
}

}  // namespace zel::io::jpeg
