// Bounds-checked big-endian field decoders over one region of a profile (the
// whole profile, or one tag). A position at or past the end of the region, or
// negative, refuses the profile instead of reading.
#pragma once

#include <zel/cmss/tagdata.h>

#include <cstdint>
#include <string>

namespace zel::cmss::icc_profile_decoders {

[[noreturn]] void raise_u8();
[[noreturn]] void raise_signature();
[[noreturn]] void raise_curve();
[[noreturn]] void raise_table();

class _region {
public:
    _region(const unsigned char* data, std::int64_t size) : data_(data), size_(size) {}

    std::int64_t size() const { return size_; }
    // The bytes left from `pos` to the end (may be zero or negative).
    std::int64_t left(std::int64_t pos) const { return size_ - pos; }
    // A sub-region of `size` bytes starting at `pos`; both lie inside.
    _region sub(std::int64_t pos, std::int64_t size) const { return _region(data_ + pos, size); }

    std::uint8_t decode_uInt8Number(std::int64_t pos) const {
        if (pos < 0 || left(pos) <= 0) raise_u8();
        return data_[pos];
    }
    std::uint16_t decode_uInt16Number(std::int64_t pos) const {
        return static_cast<std::uint16_t>((decode_uInt8Number(pos) << 8) | decode_uInt8Number(pos + 1));
    }
    std::uint32_t decode_uInt32Number(std::int64_t pos) const {
        return (std::uint32_t(decode_uInt16Number(pos)) << 16) | decode_uInt16Number(pos + 2);
    }
    float decode_s15Fixed16Number(std::int64_t pos) const {
        return static_cast<float>(static_cast<std::int32_t>(decode_uInt32Number(pos)) / 65536.0);
    }
    float decode_u8Fixed8Number(std::int64_t pos) const {
        return static_cast<float>(decode_uInt16Number(pos) / 256.0);
    }
    _xyz decode_XYZNumber(std::int64_t pos) const {
        return _xyz{decode_s15Fixed16Number(pos), decode_s15Fixed16Number(pos + 4),
                    decode_s15Fixed16Number(pos + 8)};
    }
    std::string decode_signature(std::int64_t pos) const {
        if (pos < 0 || left(pos) < 4) raise_signature();
        return std::string(reinterpret_cast<const char*>(data_ + pos), 4);
    }
    int decode_device_class(std::int64_t pos) const;
    int decode_colorspace(std::int64_t pos) const;

    // Raises "Can't decode u8" unless `count` items of `item_size` bytes fit
    // from `pos` on; called before allocating for them.
    void require(std::int64_t pos, std::uint64_t count, std::uint64_t item_size) const {
        if (pos < 0 || left(pos) < 0 || (item_size && count > std::uint64_t(left(pos)) / item_size))
            raise_u8();
    }

private:
    const unsigned char* data_;
    std::int64_t size_;
};

}  // namespace zel::cmss::icc_profile_decoders
