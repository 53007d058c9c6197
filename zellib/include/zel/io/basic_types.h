// Byte-order readers and writers over standard streams: values and arrays of
// fixed-width elements in a byte order fixed by the file. A "big-endian" flag
// means the file's order differs from the machine's (little-endian), so every
// element wider than one byte is reversed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

namespace zel::io::basic_types {

// Reverses the bytes of every element of a 2-, 4- or 8-byte wide array in
// place.
void swap_array(std::uint16_t* data, std::size_t count) noexcept;
void swap_array(std::uint32_t* data, std::size_t count) noexcept;
void swap_array(std::uint64_t* data, std::size_t count) noexcept;

namespace detail {
[[noreturn]] void raise_read_error();
[[noreturn]] void raise_write_error();
void read_bytes(std::istream& in, void* data, std::size_t count, std::size_t width);
void write_bytes(std::ostream& out, const void* data, std::size_t count, std::size_t width, bool swap);

template <typename T>
inline constexpr bool is_element_v =
    std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

template <std::size_t N> struct uint_of;
template <> struct uint_of<2> { using type = std::uint16_t; };
template <> struct uint_of<4> { using type = std::uint32_t; };
template <> struct uint_of<8> { using type = std::uint64_t; };
}  // namespace detail

// Reads exactly count elements into data and reverses them when big_endian.
// Any stream flag set afterwards (end of file, fail, bad) raises
// _nvserror_runtime "Can't read data"; the buffer then holds what was read,
// unswapped.
template <typename T>
void read_values(std::istream& in, bool big_endian, T* data, std::size_t count) {
    static_assert(detail::is_element_v<T>);
    detail::read_bytes(in, data, count, sizeof(T));
    if constexpr (sizeof(T) > 1) {
        if (big_endian)
            swap_array(reinterpret_cast<typename detail::uint_of<sizeof(T)>::type*>(data), count);
    }
}

// Writes count elements, reversed when big_endian; the caller's buffer is
// never changed. Any stream flag set afterwards raises _nvserror_runtime
// "Can't write data".
template <typename T>
std::ostream& write_values(std::ostream& out, bool big_endian, const T* data, std::size_t count) {
    static_assert(detail::is_element_v<T>);
    detail::write_bytes(out, data, count, sizeof(T), sizeof(T) > 1 && big_endian);
    return out;
}

// A stream reader bound to a byte order; the stream is borrowed.
class _reader {
public:
    _reader(std::istream& in, bool big_endian) : in_(&in), big_endian_(big_endian ? 1 : 0) {}
    virtual ~_reader();

    std::istream& get_stream() const { return *in_; }
    bool is_big_endian() const { return big_endian_ != 0; }
    void set_big_endian(bool big_endian) { big_endian_ = big_endian ? 1 : 0; }

    std::int8_t read_int8() { return read_one<std::int8_t>(); }
    std::uint8_t read_uint8() { return read_one<std::uint8_t>(); }
    std::int16_t read_int16() { return read_one<std::int16_t>(); }
    std::uint16_t read_uint16() { return read_one<std::uint16_t>(); }
    std::int32_t read_int32() { return read_one<std::int32_t>(); }
    std::uint32_t read_uint32() { return read_one<std::uint32_t>(); }
    float read_float() { return read_one<float>(); }
    double read_double() { return read_one<double>(); }

    void read_int8_array(void* data, std::size_t count) {
        read_values(*in_, false, static_cast<std::uint8_t*>(data), count);
    }
    void read_int16_array(std::int16_t* data, std::size_t count) { read_array(data, count); }
    void read_int16_array(std::uint16_t* data, std::size_t count) { read_array(data, count); }
    void read_uint32_array(std::uint32_t* data, std::size_t count) { read_array(data, count); }
    void read_float_array(float* data, std::size_t count) { read_array(data, count); }
    void read_double_array(double* data, std::size_t count) { read_array(data, count); }

private:
    template <typename T>
    T read_one() {
        T value{};
        read_values(*in_, big_endian_ != 0, &value, 1);
        return value;
    }
    template <typename T>
    void read_array(T* data, std::size_t count) {
        read_values(*in_, big_endian_ != 0, data, count);
    }

    std::istream* in_;
    std::int32_t big_endian_;
};

class _reader_le : public _reader {
public:
    explicit _reader_le(std::istream& in) : _reader(in, false) {}
    ~_reader_le() override;
};

// A stream writer bound to a byte order; the stream is borrowed. Single
// values take a full-width argument and write its low-order part.
class _writer {
public:
    _writer(std::ostream& out, bool big_endian) : out_(&out), big_endian_(big_endian ? 1 : 0) {}
    virtual ~_writer();

    std::ostream& get_stream() const { return *out_; }
    bool is_big_endian() const { return big_endian_ != 0; }

    _writer& write_int8(std::int32_t value) { return write_one(static_cast<std::uint8_t>(value)); }
    _writer& write_int16(std::int32_t value) { return write_one(static_cast<std::uint16_t>(value)); }
    _writer& write_int32(std::int32_t value) { return write_one(value); }
    _writer& write_uint32(std::uint32_t value) { return write_one(value); }
    _writer& write_float(float value) { return write_one(value); }
    _writer& write_double(double value) { return write_one(value); }

    _writer& write_int8_array(const void* data, std::size_t count) {
        write_values(*out_, false, static_cast<const std::uint8_t*>(data), count);
        return *this;
    }
    _writer& write_int16_array(const std::int16_t* data, std::size_t count) { return write_array(data, count); }
    _writer& write_int16_array(const std::uint16_t* data, std::size_t count) { return write_array(data, count); }
    _writer& write_uint32_array(const std::uint32_t* data, std::size_t count) { return write_array(data, count); }
    _writer& write_float_array(const float* data, std::size_t count) { return write_array(data, count); }
    _writer& write_double_array(const double* data, std::size_t count) { return write_array(data, count); }

private:
    template <typename T>
    _writer& write_one(T value) {
        write_values(*out_, big_endian_ != 0, &value, 1);
        return *this;
    }
    template <typename T>
    _writer& write_array(const T* data, std::size_t count) {
        write_values(*out_, big_endian_ != 0, data, count);
        return *this;
    }

    std::ostream* out_;
    std::int32_t big_endian_;
};

class _writer_le : public _writer {
public:
    explicit _writer_le(std::ostream& out) : _writer(out, false) {}
    ~_writer_le() override;
};

class _writer_be : public _writer {
public:
    explicit _writer_be(std::ostream& out) : _writer(out, true) {}
    ~_writer_be() override;
};

// Most-significant-bit-first bits over a reader. With the marker escape on
// (JPEG-style data), a 0xFF byte followed by 0x00 is a data byte 0xFF, and
// 0xFF followed by anything else is a marker: the end flag is set and every
// later get_bits returns 0. Reading past the stream's end raises the reader's
// "Can't read data".
class _bit_reader {
public:
    _bit_reader(_reader* reader, bool marker_escape)
        : reader_(reader), marker_escape_(marker_escape) {}

    // The next n bits (0..32), most significant first.
    std::uint32_t get_bits(int n);

    bool at_marker() const { return end_; }

private:
    void next_byte();

    _reader* reader_;
    std::uint8_t current_ = 0;  // unread bits kept at the top
    int unread_ = 0;
    bool marker_escape_;
    bool end_ = false;
};

}  // namespace zel::io::basic_types
