// Embedded previews of camera files, as the RAW reader hands them over, made
// into the library's small 8-bit sRGB thumbnail.
#pragma once

#include <cstdint>
#include <memory>

namespace zel::image {
class _bitmap_image_uint8;
}

namespace zel::io::jpeg_input {

// The preview record of a camera file: LibRaw's processed-image record
// (libraw_processed_image_t) field for field, with the data not owned.
struct _thumbnail_record {
    enum : int {
        FORMAT_JPEG = 1,    // data is a whole JPEG file (LIBRAW_IMAGE_JPEG)
        FORMAT_BITMAP = 2,  // data is interleaved 8-bit RGB rows (LIBRAW_IMAGE_BITMAP)
    };
    int format = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t data_size = 0;  // bytes at data
    int colors = 0;               // not looked at
    const unsigned char* data = nullptr;
};

// Decodes the record (a JPEG through the JPEG reader, a bitmap copied as it
// is) and reduces it to a thumbnail (thumbnail_from_bitmap). Another format,
// or a bitmap whose byte count is not width x height x 3, raises
// _nvserror_runtime "Can''t decompress thumbnail"; a JPEG fails as the JPEG
// reader does.
std::unique_ptr<image::_bitmap_image_uint8> decode_thumbnail(const _thumbnail_record& record);

}  // namespace zel::io::jpeg_input
