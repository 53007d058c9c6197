// Small TIFF files assembled entry by entry, for the reader's refusal and
// edge-case tables: one directory, values laid out after it, pixel bytes at
// the end.
#pragma once

#include "io/tiff_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel_test {

// A value at or above this marks an offset into the pixel bytes.
inline constexpr std::uint32_t at_pixels = 0xFEED0000u;

// One directory entry. The type defaults to 3 (SHORT). Types 1, 2 and 7 take their value from
// bytes, and every other type takes it from values.
struct tiff_entry {
    unsigned type = 3;
    std::vector<std::uint32_t> values;  // SHORT, LONG; RATIONAL as numerator, denominator pairs
    std::string bytes;                  // ASCII (with its NULs) and UNDEFINED
};

// Entries sit in a std::map keyed by tag, so build always writes them in ascending tag order.
// Setting a tag again replaces the earlier entry.
class tiff_builder {
public:
    explicit tiff_builder(bool big_endian = false) : big_(big_endian) {}

    tiff_builder& set(unsigned tag, unsigned type, std::vector<std::uint32_t> values) {
        entries_[tag] = tiff_entry{type, std::move(values), {}};
        return *this;
    }
    tiff_builder& set_short(unsigned tag, std::vector<std::uint32_t> values) { return set(tag, 3, std::move(values)); }
    tiff_builder& set_long(unsigned tag, std::vector<std::uint32_t> values) { return set(tag, 4, std::move(values)); }
    // For types 1, 2 and 7, the entry's count is the string's length, so any NULs must be inside
    // it.
    tiff_builder& set_bytes(unsigned tag, unsigned type, std::string bytes) {
        entries_[tag] = tiff_entry{type, {}, std::move(bytes)};
        return *this;
    }
    tiff_builder& erase(unsigned tag) {
        entries_.erase(tag);
        return *this;
    }
    tiff_builder& pixels(std::string data) {
        pixels_ = std::move(data);
        return *this;
    }

    std::string build() const {
        // The directory is a 2-byte entry count, 12 bytes per entry and a 4-byte next-directory
        // offset. For rgb8_2x2, 12 entries give 2 + 144 + 4 = 150.
        const std::uint32_t ifd_size = 2 + 12 * std::uint32_t(entries_.size()) + 4;
        std::uint32_t data_size = 0;
        // This must size values exactly as the second loop lays them out: only values over 4 bytes
        // go out of line, each padded to even length. Otherwise pixel_offset would be wrong before
        // any value is written.
        for (const auto& [tag, e] : entries_) {
            const std::uint32_t n = size_of(e);
            if (n > 4) data_size += n + (n & 1);
        }
        // Pixels follow the 8-byte header, the directory and the out-of-line values. For rgb8_2x2,
        // the three SHORTs of 258 (6 bytes) and the two RATIONALs (8 each) give 8 + 150 + 22 =
        // 180.
        const std::uint32_t pixel_offset = 8 + ifd_size + data_size;
        tiff_bytes out(big_);
        // The first directory starts right after the 8-byte header.
        out.header(8);
        out.u16(unsigned(entries_.size()));
        tiff_bytes data(big_);
        std::uint32_t data_at = 8 + ifd_size;
        for (const auto& [tag, e] : entries_) {
            tiff_bytes value(big_);
            // The value is written into a scratch buffer first, so its size decides between inline
            // and out-of-line.
            write_value(value, e, pixel_offset);
            out.u16(tag).u16(e.type).u32(count_of(e));
            // A value of 4 bytes or fewer goes in the entry itself, left-justified and zero-filled
            // to 4 bytes.
            if (value.data.size() <= 4) {
                value.data.resize(4, '\0');
                out.raw(value.data);
            } else {
                out.u32(data_at);
                // The padding keeps the next value on an even offset, matching the n & 1 added to
                // data_size.
                if (value.data.size() & 1) value.data.push_back('\0');
                data.raw(value.data);
                data_at += std::uint32_t(value.data.size());
            }
        }
        // A next-directory offset of 0 makes this the only directory.
        out.u32(0);
        out.raw(data.data).raw(pixels_);
        return out.data;
    }

private:
    // RATIONAL and SRATIONAL count numerator/denominator pairs, so an odd trailing value is not
    // counted, although write_value still writes it.
    static std::uint32_t count_of(const tiff_entry& e) {
        if (e.type == 2 || e.type == 7 || e.type == 1) return std::uint32_t(e.bytes.size());
        if (e.type == 5 || e.type == 10) return std::uint32_t(e.values.size() / 2);
        return std::uint32_t(e.values.size());
    }
    // Every type other than 1, 2, 3 and 7 takes 4 bytes per stored value, which gives a RATIONAL 8
    // bytes per pair.
    static std::uint32_t size_of(const tiff_entry& e) {
        if (e.type == 2 || e.type == 7 || e.type == 1) return std::uint32_t(e.bytes.size());
        if (e.type == 3) return 2 * std::uint32_t(e.values.size());
        return 4 * std::uint32_t(e.values.size());
    }
    void write_value(tiff_bytes& out, const tiff_entry& e, std::uint32_t pixel_offset) const {
        if (e.type == 2 || e.type == 7 || e.type == 1) {
            out.raw(e.bytes);
            return;
        }
        for (std::uint32_t v : e.values) {
            // A marker becomes an absolute file offset. In rgb8_2x2, at_pixels maps to 180 + 0 =
            // 180. A SHORT keeps only the low 16 bits of the result.
            if (v >= at_pixels) v = pixel_offset + (v - at_pixels);
            if (e.type == 3) out.u16(v);
            else out.u32(v);
        }
    }

    bool big_;
    std::map<unsigned, tiff_entry> entries_;
    std::string pixels_;
};

// A 2 x 2 RGB image of 8-bit samples in one uncompressed strip, inches at 72.
inline tiff_builder rgb8_2x2() {
    tiff_builder b;
    b.set_long(256, {2}).set_long(257, {2}).set_short(258, {8, 8, 8}).set_short(259, {1}).set_short(262, {2});
    // Tag 273 points at the start of the pixel bytes. Tag 279 gives 12 bytes, which is 2 × 2
    // pixels × 3 samples.
    b.set_long(273, {at_pixels}).set_short(277, {3}).set_long(278, {2}).set_long(279, {12});
    b.set(282, 5, {72, 1}).set(283, 5, {72, 1}).set_short(296, {2});
    // The length is given explicitly so the string is built from exactly these 12 bytes.
    b.pixels(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    return b;
}

}  // namespace zel_test
