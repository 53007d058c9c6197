// Hand-made TIFF bytes for the container tests.
#pragma once

#include <cstdint>
#include <string>

namespace zel_test {

// Appends numbers in one byte order.
struct tiff_bytes {
    explicit tiff_bytes(bool big_endian = false) : big(big_endian) {}
    bool big;
    std::string data;

    tiff_bytes& u8(unsigned v) {
        data.push_back(static_cast<char>(v & 0xff));
        return *this;
    }
    tiff_bytes& u16(unsigned v) {
        return big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8);
    }
    tiff_bytes& u32(std::uint32_t v) {
        return big ? u16(v >> 16).u16(v & 0xffff) : u16(v & 0xffff).u16(v >> 16);
    }
    tiff_bytes& raw(const std::string& s) {
        data += s;
        return *this;
    }
    // "II"/"MM", 42, first directory offset.
    tiff_bytes& header(std::uint32_t first) { return raw(big ? "MM" : "II").u16(42).u32(first); }
    tiff_bytes& entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        return u16(tag).u16(type).u32(count).u32(value);
    }
    // An inline SHORT: left-justified in the value field.
    tiff_bytes& short_entry(unsigned tag, unsigned value) {
        return u16(tag).u16(3).u32(1).u16(value).u16(0);
    }
    tiff_bytes& pad_to(std::size_t size) {
        data.resize(size, '\0');
        return *this;
    }
};

}  // namespace zel_test
