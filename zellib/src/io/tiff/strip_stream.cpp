/*
 * Presents one compressed strip of a TIFF file as a std::istream that decompresses on demand. Each
 * decompressor is a streambuf whose underflow refills its get area from the source and never reads
 * past the strip's byte count; the three methods are raw copy, PackBits runs and LZW codes. An LZW
 * table can be shared between strips and is reset when each strip starts. _strip_stream picks the
 * buffer from the compression code, creates a private table when none is passed, and layers an
 * istream and an endian-aware reader on top.
 */
#include <zel/errors.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff32_input/strip_stream.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cstring>

namespace zel::io::tiff32_input {

// Uncompressed: chunks of at most 4096 bytes up to the byte count.
_decompressor_none_buf::_decompressor_none_buf(std::istream& source, std::uint32_t byte_count)
    : source_(source), limit_(byte_count) {}
_decompressor_none_buf::~_decompressor_none_buf() = default;

_decompressor_none_buf::int_type _decompressor_none_buf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (finished_) return traits_type::eof();
    // Reads the bytes left in the strip, capped at the buffer size; once the byte count is used
    // up, want is 0, nothing is read, and got stays 0, which ends the stream.
    const std::uint32_t want = std::min<std::uint32_t>(limit_ - consumed_, sizeof buffer_);
    std::streamsize got = 0;
    if (want > 0 && source_.good()) {
        source_.read(buffer_, want);
        got = source_.gcount();
    }
    // Only bytes actually delivered are counted, so a short read at the end of the file ends the
    // strip early.
    consumed_ += static_cast<std::uint32_t>(got);
    if (got <= 0) {
        finished_ = true;
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

// PackBits.
_decompressor_packbits_buf::_decompressor_packbits_buf(std::istream& source, std::uint32_t byte_count)
    : source_(source), limit_(byte_count) {}
_decompressor_packbits_buf::~_decompressor_packbits_buf() = default;

// Gives one byte only while the strip's byte budget remains and the source still delivers.
bool _decompressor_packbits_buf::take(char& c) {
    if (consumed_ >= limit_ || !source_.get(c)) return false;
    ++consumed_;
    return true;
}

_decompressor_packbits_buf::int_type _decompressor_packbits_buf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!finished_) {
        char header;
        if (!take(header)) break;
        // Read as signed, 0..127 copies n + 1 literal bytes, -127..-1 repeats the next byte 1 - n
        // times (-3 gives 4 copies), and -128 is skipped.
        const int n = static_cast<signed char>(header);
        if (n == -128) continue;  // no operation (TIFF 6.0)
        std::size_t produced = 0;
        if (n >= 0) {
            while (produced < std::size_t(n) + 1 && take(buffer_[produced])) ++produced;
            // A literal run cut short still returns the bytes it got, but no further header is
            // read.
            if (produced < std::size_t(n) + 1) finished_ = true;
        } else {
            char value;
            if (!take(value)) break;
            produced = static_cast<std::size_t>(1 - n);
            std::memset(buffer_, value, produced);
        }
        // A literal run with no bytes at all produces nothing, and the stream ends.
        if (produced == 0) break;
        setg(buffer_, buffer_, buffer_ + produced);
        return traits_type::to_int_type(buffer_[0]);
    }
    finished_ = true;
    return traits_type::eof();
}

// LZW string table.
_lzw_table::_lzw_table() : buffer_(std::make_unique_for_overwrite<unsigned char[]>(buffer_size + slack)) {
    // Codes 0..255 are one-byte strings kept at their own index; 256 (Clear) and 257 (end of data)
    // carry no string.
    for (int i = 0; i < 256; ++i) {
        buffer_[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
        start_[i] = static_cast<std::uint32_t>(i);
        length_[i] = 1;
    }
    length_[256] = length_[257] = 0;
    start_[256] = start_[257] = 0;
    reset();
}
_lzw_table::~_lzw_table() = default;

// LZW decoding.
_decompressor_lzw_buf::_decompressor_lzw_buf(std::istream& source, std::uint32_t byte_count, _lzw_table& table)
    : source_(source), limit_(byte_count), table_(table),
      out_(std::make_unique_for_overwrite<char[]>(chunk_size + 4096 + _lzw_table::slack)) {
    // A table passed in may still hold codes from a previous strip, so each strip starts from the
    // reset state.
    table_.reset();
}
_decompressor_lzw_buf::~_decompressor_lzw_buf() = default;

bool _decompressor_lzw_buf::refill_input() {
    const std::uint32_t want = std::min<std::uint32_t>(limit_ - consumed_, sizeof in_);
    if (want == 0 || !source_.good()) return false;
    source_.read(reinterpret_cast<char*>(in_), want);
    const std::streamsize got = source_.gcount();
    if (got <= 0) return false;
    consumed_ += static_cast<std::uint32_t>(got);
    in_pos_ = 0;
    in_end_ = static_cast<std::size_t>(got);
    return true;
}

// The decoding loop keeps every piece of state in locals: the output and
// the table are byte buffers, and stores through them would otherwise force
// the members to be reloaded after every string.
_decompressor_lzw_buf::int_type _decompressor_lzw_buf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (finished_) return traits_type::eof();
    // The loop checks n only before each string, so the last string can run past chunk_size; out_
    // has 4096 bytes plus slack beyond the chunk to hold that overrun.
    unsigned char* const out = reinterpret_cast<unsigned char*>(out_.get());
    std::size_t n = 0;
    std::uint64_t bits = bits_;
    int count = bit_count_, width = width_, previous = previous_;
    std::size_t pos = in_pos_, end = in_end_;
    unsigned char* const strings = table_.buffer_.get();
    std::uint32_t* const start = table_.start_;
    std::uint32_t* const length = table_.length_;
    int next = table_.next_;
    std::size_t write = table_.write_;
    bool finished = false;

    // Adds previous's string plus byte; returns the new code (or -1 when the
    // table is full) and widens the codes one entry early.
    auto add = [&](int prefix, unsigned char byte) -> int {
        if (next >= 4096) return -1;
        const std::uint32_t len = length[prefix];
        unsigned char* dst = strings + write;
        _lzw_table::copy_string(dst, strings + start[prefix], len);
        dst[len] = byte;
        start[next] = static_cast<std::uint32_t>(write);
        length[next] = len + 1;
        write += len + 1;
        // After code 510 is added, next becomes 511 and the width goes to 10, so the following
        // code is already read with the wider width.
        if (next == 510 || next == 1022 || next == 2046) ++width;
        return next++;
    };

    while (n < chunk_size) {
        if (count < width) {
            // Bytes are packed most significant first into the 64-bit accumulator, and packing
            // stops above 56 bits so one more byte always fits.
            while (count <= 56 && pos < end) {
                bits = (bits << 8) | in_[pos++];
                count += 8;
            }
            // Bits that do not yet make a full code stay in the accumulator while refill_input
            // loads the next input block.
            if (count < width) {
                in_pos_ = pos;
                if (refill_input()) {
                    pos = in_pos_;
                    end = in_end_;
                    continue;
                }
                finished = true;  // the strip's end ends the data
                break;
            }
        }
        count -= width;
        // Takes the oldest width bits; with count 17 and width 9, count becomes 8 and the code is
        // (bits >> 8) & 0x1FF.
        const int code = static_cast<int>((bits >> count) & ((1u << width) - 1));
        if (code == 257) {
            finished = true;
            break;
        }
        if (code == 256) {
            // Clear discards every added entry but keeps 0..255; writing resumes at 256 because
            // the literals fill the first 256 bytes of the string buffer.
            next = 258;
            write = 256;
            width = 9;
            previous = 256;
            continue;
        }
        if (previous == 256) {
            if (code > 255) {  // only a literal can follow a Clear
                finished = true;
                break;
            }
            out[n++] = static_cast<unsigned char>(code);
            previous = code;
            continue;
        }
        int emitted;
        // For a known code, the new entry is the previous string plus the first byte of this
        // code's string.
        if (code < next) {
            add(previous, strings[start[code]]);
            emitted = code;
        } else if (code == next) {
            // The code is the entry being created, so its first byte is the previous string's own
            // first byte; previous "ab" gives "aba".
            emitted = add(previous, strings[start[previous]]);
        } else {
            finished = true;  // no valid data holds a code beyond the next free one
            break;
        }
        const std::uint32_t len = length[emitted];
        _lzw_table::copy_string(out + n, strings + start[emitted], len);
        n += len;
        previous = code;
    }

    // Storing the locals back lets the next underflow continue mid-stream, including bits that are
    // not yet a full code.
    bits_ = bits;
    bit_count_ = count;
    width_ = width;
    previous_ = previous;
    in_pos_ = pos;
    in_end_ = end;
    table_.next_ = next;
    table_.write_ = write;
    finished_ = finished;
    // No output means the end, and the get area is cleared; finished_ makes later calls return eof
    // at once.
    if (n == 0) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    char* const chunk = out_.get();
    setg(chunk, chunk, chunk + n);
    return traits_type::to_int_type(chunk[0]);
}

// The holder.
_strip_stream::_strip_stream(std::uint32_t compression, tiff::_tifffile& file, std::uint32_t offset,
                             std::uint32_t byte_count, _lzw_table* table) {
    tiff::_tiff_reader& file_reader = file.get_reader();
    std::istream& source = file_reader.get_stream();
    // Clears eof or fail flags left by earlier reads so the seek and the reads that follow can
    // work.
    source.clear();
    file_reader.seek(offset);
    open(compression, source, byte_count, file_reader.is_big_endian(), table);
}

_strip_stream::_strip_stream(std::uint32_t compression, std::istream& source, std::uint32_t byte_count,
                             bool big_endian, _lzw_table* table) {
    open(compression, source, byte_count, big_endian, table);
}

void _strip_stream::open(std::uint32_t compression, std::istream& source, std::uint32_t byte_count, bool big_endian,
                         _lzw_table* table) {
    switch (compression) {
    case COMPRESSION_NONE: buffer_ = std::make_unique<_decompressor_none_buf>(source, byte_count); break;
    case COMPRESSION_PACKBITS: buffer_ = std::make_unique<_decompressor_packbits_buf>(source, byte_count); break;
    case COMPRESSION_LZW:
        // Without a shared table, the stream owns one that lives exactly as long as it does.
        if (!table) {
            own_table_ = std::make_unique<_lzw_table>();
            table = own_table_.get();
        }
        buffer_ = std::make_unique<_decompressor_lzw_buf>(source, byte_count, *table);
        break;
    // Any other compression code is rejected through raise_runtime_error_str.
    default: raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Unsupported compression"));
    }
    stream_ = std::make_unique<std::istream>(buffer_.get());
    reader_ = std::make_unique<basic_types::_reader>(*stream_, big_endian);
}

_strip_stream::~_strip_stream() {
    // Teardown runs in the reverse order of construction, because the reader refers to the istream
    // and the istream reads from the buffer.
    reader_.reset();
    stream_.reset();
    buffer_.reset();
}

}  // namespace zel::io::tiff32_input
