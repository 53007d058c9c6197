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
    const std::uint32_t want = std::min<std::uint32_t>(limit_ - consumed_, sizeof buffer_);
    std::streamsize got = 0;
    if (want > 0 && source_.good()) {
        source_.read(buffer_, want);
        got = source_.gcount();
    }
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
        const int n = static_cast<signed char>(header);
        if (n == -128) continue;  // no operation (TIFF 6.0)
        std::size_t produced = 0;
        if (n >= 0) {
            while (produced < std::size_t(n) + 1 && take(buffer_[produced])) ++produced;
            if (produced < std::size_t(n) + 1) finished_ = true;
        } else {
            char value;
            if (!take(value)) break;
            produced = static_cast<std::size_t>(1 - n);
            std::memset(buffer_, value, produced);
        }
        if (produced == 0) break;
        setg(buffer_, buffer_, buffer_ + produced);
        return traits_type::to_int_type(buffer_[0]);
    }
    finished_ = true;
    return traits_type::eof();
}

// LZW string table.
_lzw_table::_lzw_table() : buffer_(std::make_unique_for_overwrite<unsigned char[]>(buffer_size)) {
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

void _lzw_table::reset() {
    next_ = 258;
    write_ = 256;
}

int _lzw_table::add(int prefix, unsigned char byte) {
    if (next_ >= 4096) return -1;
    const std::uint32_t len = length_[prefix];
    // Within the worst-case size: an entry is at most one byte longer than
    // the longest before it.
    unsigned char* out = buffer_.get() + write_;
    std::memmove(out, buffer_.get() + start_[prefix], len);
    out[len] = byte;
    start_[next_] = static_cast<std::uint32_t>(write_);
    length_[next_] = len + 1;
    write_ += len + 1;
    return next_++;
}

// LZW decoding.
_decompressor_lzw_buf::_decompressor_lzw_buf(std::istream& source, std::uint32_t byte_count, _lzw_table& table)
    : source_(source), limit_(byte_count), table_(table) {
    table_.reset();
}
_decompressor_lzw_buf::~_decompressor_lzw_buf() = default;

int _decompressor_lzw_buf::read_code() {
    while (bit_count_ < width_) {
        char c;
        if (consumed_ >= limit_ || !source_.get(c)) return 257;  // the strip's end ends the data
        ++consumed_;
        bits_ = (bits_ << 8) | static_cast<unsigned char>(c);
        bit_count_ += 8;
    }
    bit_count_ -= width_;
    return static_cast<int>((bits_ >> bit_count_) & ((1u << width_) - 1));
}

_decompressor_lzw_buf::int_type _decompressor_lzw_buf::emit(int code) {
    auto* s = reinterpret_cast<char*>(const_cast<unsigned char*>(table_.string(code)));
    setg(s, s, s + table_.length(code));
    return traits_type::to_int_type(*s);
}

_decompressor_lzw_buf::int_type _decompressor_lzw_buf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!finished_) {
        const int code = read_code();
        if (code == 257) break;
        if (code == 256) {
            table_.reset();
            width_ = 9;
            previous_ = 256;
            continue;
        }
        if (previous_ == 256) {
            if (code > 255) break;  // only a literal can follow a Clear
            previous_ = code;
            return emit(code);
        }
        int out;
        if (code < table_.next()) {
            const int added = table_.add(previous_, table_.string(code)[0]);
            out = code;
            if (added == 510 || added == 1022 || added == 2046) ++width_;
        } else if (code == table_.next()) {
            out = table_.add(previous_, table_.string(previous_)[0]);
            if (out == 510 || out == 1022 || out == 2046) ++width_;
        } else {
            break;  // no valid data holds a code beyond the next free one
        }
        previous_ = code;
        return emit(out);
    }
    finished_ = true;
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
}

// The holder.
_strip_stream::_strip_stream(std::uint32_t compression, tiff::_tifffile& file, std::uint32_t offset,
                             std::uint32_t byte_count, _lzw_table* table) {
    tiff::_tiff_reader& file_reader = file.get_reader();
    std::istream& source = file_reader.get_stream();
    source.clear();
    file_reader.seek(offset);
    switch (compression) {
    case COMPRESSION_NONE: buffer_ = std::make_unique<_decompressor_none_buf>(source, byte_count); break;
    case COMPRESSION_PACKBITS: buffer_ = std::make_unique<_decompressor_packbits_buf>(source, byte_count); break;
    case COMPRESSION_LZW:
        if (!table) {
            own_table_ = std::make_unique<_lzw_table>();
            table = own_table_.get();
        }
        buffer_ = std::make_unique<_decompressor_lzw_buf>(source, byte_count, *table);
        break;
    default: raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Unsupported compression"));
    }
    stream_ = std::make_unique<std::istream>(buffer_.get());
    reader_ = std::make_unique<basic_types::_reader>(*stream_, file_reader.is_big_endian());
}

_strip_stream::~_strip_stream() {
    reader_.reset();
    stream_.reset();
    buffer_.reset();
}

}  // namespace zel::io::tiff32_input
