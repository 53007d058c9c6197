/*
 * A 24-bit RGB byte bitmap that reports its type as rgb24. It serialises to an 8-byte header of
 * width then height, each a big-endian 32-bit word, followed by the raw interleaved samples. A
 * colorspace with any data count other than 3 raises a runtime error.
 */
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/utils/mformat.h>

namespace zel::image {

_bitmap_image_uint8::_bitmap_image_uint8(std::unique_ptr<_generic_image_meta> meta)
    : _bitmap_image_common<unsigned char>(std::move(meta)) {}

_bitmap_image_uint8::~_bitmap_image_uint8() = default;

std::string _bitmap_image_uint8::get_type_name() const { return "rgb24"; }

namespace {

void put_u32_be(std::string& out, std::uint32_t v) {
    // Most significant byte first: 0x01020304 appends the bytes 01, 02, 03, 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

std::string _bitmap_image_uint8::serialize() const {
    if (get_meta().get_colorspace().datacount() != 3)
        raise_runtime_error_str(ZEL_HERE,
                                utils::translate("zel_core", "Can't serialize non-24bit image"));
    const utils::_autobuf<unsigned char>& samples = get_buffer();
    ZEL_ASSERT(samples.is_loaded());
    const std::uint32_t width = static_cast<std::uint32_t>(get_meta().get_width());
    const std::uint32_t height = static_cast<std::uint32_t>(get_meta().get_height());
    // Computed in size_t, so large images do not wrap in 32 bits; a 2 x 2 image gives 12 sample
    // bytes after the 8-byte header.
    const std::size_t bytes = std::size_t(3) * width * height;
    std::string out;
    out.reserve(8 + bytes);
    put_u32_be(out, width);
    put_u32_be(out, height);
    out.append(reinterpret_cast<const char*>(samples.data()), bytes);
    return out;
}

}  // namespace zel::image
