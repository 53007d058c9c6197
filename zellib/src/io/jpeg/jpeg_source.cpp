/*
 * Feeds libjpeg from a C++ input stream through a jpeg_source whose first member is libjpeg's
 * source manager, so each callback finds the whole struct through cinfo->src. fill_input_buffer
 * reads the next block and adds it to the delivered count. skip_input_data uses up buffers and
 * refills as needed. A read that yields nothing ends the running libjpeg call through the error
 * handler's jump. bytes_remaining measures a seekable stream without moving it.
 */
#include "io/jpeg/jpeg_source.h"
#include "io/jpeg/jpeg_error_handler.h"

#include <jerror.h>

#include <type_traits>

namespace zel::io::jpeg {

namespace {

jpeg_source& source_of(j_decompress_ptr cinfo) {
    static_assert(std::is_standard_layout_v<jpeg_source>);
    return *reinterpret_cast<jpeg_source*>(cinfo->src);
}

void init_source(j_decompress_ptr cinfo) { source_of(cinfo).start_of_file = true; }

// Reads the next block. The stream is C++: whatever it throws is caught here
// and taken as the end of the data, so nothing unwinds through libjpeg.
std::size_t read_block(jpeg_source& src) noexcept {
    try {
        src.stream->read(reinterpret_cast<char*>(src.buffer), std::streamsize(jpeg_io_block));
        return static_cast<std::size_t>(src.stream->gcount());
    } catch (...) {
        return 0;
    }
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    jpeg_source& src = source_of(cinfo);
    const std::size_t got = read_block(src);
    if (got == 0) {
        // Beyond the two bytes of the start-of-image marker, the file was cut.
        const bool cut = src.delivered > 2;
        fail_from_callback(reinterpret_cast<j_common_ptr>(cinfo), cut ? JWRN_JPEG_EOF : JERR_INPUT_EMPTY);
    }
    src.delivered += got;
    src.pub.next_input_byte = src.buffer;
    src.pub.bytes_in_buffer = got;
    src.start_of_file = false;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source& src = source_of(cinfo);
    // Whole buffers are dropped until the rest fits, e.g. skipping 5000 with 1000 buffered drops
    // those, refills 4096 bytes and advances 4000, leaving 96.
    while (static_cast<std::size_t>(count) > src.pub.bytes_in_buffer) {
        count -= static_cast<long>(src.pub.bytes_in_buffer);
        fill_input_buffer(cinfo);
    }
    src.pub.next_input_byte += count;
    src.pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void term_source(j_decompress_ptr) {}

}  // namespace

std::unique_ptr<jpeg_source> make_jpeg_source(std::istream& in) {
    auto src = std::make_unique<jpeg_source>();
    src->stream = &in;
    src->start_of_file = false;
    src->delivered = 0;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->pub.init_source = init_source;
    src->pub.fill_input_buffer = fill_input_buffer;
    src->pub.skip_input_data = skip_input_data;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = term_source;
    return src;
}

std::int64_t bytes_remaining(std::istream& in) {
    try {
        if (!in.good()) return -1;
        const std::istream::pos_type here = in.tellg();
        if (here == std::istream::pos_type(-1)) return -1;
        in.seekg(0, std::ios::end);
        const std::istream::pos_type end = in.tellg();
        // The state is cleared before seeking back, so a failed end seek cannot block the return
        // to here; any failure gives -1.
        in.clear();
        in.seekg(here);
        if (end == std::istream::pos_type(-1) || !in.good()) {
            in.clear();
            return -1;
        }
        return static_cast<std::int64_t>(end - here);
    } catch (...) {
        return -1;
    }
}

}  // namespace zel::io::jpeg
