/*
 * Bounds checks for reading a TIFF container, and a cursor that hands out 32-bit file offsets when
 * writing one. The reader measures the stream's length once, at construction. check_range refuses
 * any span past that length, and charge draws the bytes read from a budget so overlapping data
 * cannot be read again and again. enter_ifd refuses a directory offset already seen. The data
 * cursor pads the output with zeros when a reservation reaches past the end known so far.
 */
#include "io/iobase/tiff/tiff_errors.h"

#include <zel/io/tiff/tags.h>

#include <algorithm>
#include <limits>

namespace zel::io::tiff {

// Any type not named here, including an unknown one, counts as one byte; type 0 has no size.
std::uint32_t element_size(int type) noexcept {
    switch (type) {
    case 0: return 0;
    case TYPE_SHORT: case TYPE_SSHORT: return 2;
    case TYPE_LONG: case TYPE_SLONG: case TYPE_FLOAT: return 4;
    case TYPE_RATIONAL: case TYPE_SRATIONAL: case TYPE_DOUBLE: return 8;
    default: return 1;
    }
}

std::uint64_t type_size(int type, std::uint64_t count) noexcept { return count * element_size(type); }

_tiff_reader::_tiff_reader(std::istream& in, bool big_endian) : basic_types::_reader(in, big_endian) {
    const auto here = in.tellg();
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end > 0) length_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
    // A failed tellg or seek sets the stream's flags, so they are cleared before the position is
    // restored; a start position that could not be read restores to 0.
    in.clear();
    in.seekg(here < 0 ? std::streampos(0) : here);
    // Example: a 1000-byte file may be charged 8 * 1000 + 65536 = 73536 bytes in all.
    budget_ = 8 * length_ + 65536;
}

_tiff_reader::~_tiff_reader() = default;

void _tiff_reader::check_range(std::uint64_t offset, std::uint64_t size) const {
    // Comparing size with length_ - offset avoids overflowing offset + size; with length 100 and
    // offset 90, a size of 10 passes and a size of 20 raises.
    if (offset > length_ || size > length_ - offset) detail::raise_tiff("Truncated or malformed TIFF file (data past the end of the file)");
}

void _tiff_reader::charge(std::uint64_t bytes) {
    if (bytes > budget_) detail::raise_tiff("Malformed TIFF file (too much overlapping data)");
    budget_ -= bytes;
}

void _tiff_reader::enter_ifd(std::uint32_t offset) {
    // insert reports false for an offset already present, so a chain of directories that points
    // back raises instead of looping forever.
    if (!visited_.insert(offset).second) detail::raise_tiff("Malformed TIFF file (IFD loop)");
}

void _tiff_reader::seek(std::uint64_t offset) {
    std::istream& in = get_stream();
    // A stream already failed is not moved; either that or a failed seek raises the read error.
    if (in.good()) in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!in.good()) basic_types::detail::raise_read_error();
}

std::uint64_t _tiff_reader::tell() {
    const auto pos = get_stream().tellg();
    if (pos < 0) basic_types::detail::raise_read_error();
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(pos));
}

void _offset_record_uint32::set_offset(basic_types::_writer&, std::uint32_t offset) { value = offset; }
_offset_provider_itf::~_offset_provider_itf() = default;

void _data_cursor::check_room(std::uint64_t size) const {
    // next + size must fit a 32-bit offset: with next at 0xFFFFFF00, at most 0xFF more bytes are
    // allowed.
    if (size > std::numeric_limits<std::uint32_t>::max() - std::uint64_t(next))
        raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_core", "Image is too large"));
}

void _data_cursor::advance(std::uint64_t size) {
    check_room(size);
    next = static_cast<std::uint32_t>(std::uint64_t(next) + size);
    // known_end_ keeps the furthest offset handed out, so reserve can skip checking the stream
    // while the file already reaches that far.
    known_end_ = std::max<std::uint64_t>(known_end_, next);
}

void _data_cursor::reserve(basic_types::_writer& writer, std::uint64_t size) {
    check_room(size);
    const std::uint64_t end_needed = std::uint64_t(next) + size;
    // The stream's real end is checked only past known_end_, and zeros are appended up to
    // end_needed in pieces of at most 4096 bytes.
    if (end_needed > known_end_) {
        std::ostream& out = writer.get_stream();
        const auto here = out.tellp();
        out.seekp(0, std::ios::end);
        const auto end_pos = out.tellp();
        if (here < 0 || end_pos < 0) basic_types::detail::raise_write_error();
        std::uint64_t end = static_cast<std::uint64_t>(static_cast<std::streamoff>(end_pos));
        if (end < end_needed) {
            static const char zeros[4096] = {};
            while (end < end_needed && out.good()) {
                const std::uint64_t n = std::min<std::uint64_t>(sizeof zeros, end_needed - end);
                out.write(zeros, static_cast<std::streamsize>(n));
                end += n;
            }
        }
        known_end_ = std::max(end, end_needed);
        // The write position goes back to where it was, so the caller's writing continues
        // unchanged.
        out.seekp(here);
        if (!out.good()) basic_types::detail::raise_write_error();
    }
    // Unlike advance, this moves next only after the reserved bytes exist in the output.
    next = static_cast<std::uint32_t>(end_needed);
}

}  // namespace zel::io::tiff
