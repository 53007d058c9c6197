// Small 8-bit sRGB previews (longer side at most 256 pixels) of a working
// image or of an 8-bit bitmap, for the formats that store or read one.
#pragma once

#include <memory>
#include <utility>

namespace zel::image {
class _generic_image;
class _bitmap_image_uint8;
}  // namespace zel::image

namespace zel::io {

// The preview size of a w x h image: the longer side 256 (the other scaled
// by integer division, at least 1); never larger than the source.
std::pair<int, int> thumbnail_size(int w, int h);

// Nearest-neighbour preview of a working image, converted to sRGB with the
// source's reference brightness. Anything else raises _nvserror_runtime
// "Invalid image in thumbnail computing".
std::unique_ptr<image::_bitmap_image_uint8> thumbnail_from_internal(int conversion_context,
                                                                    const image::_generic_image& source);

// Nearest-neighbour preview of an 8-bit RGB bitmap; the bytes are copied
// unchanged and labelled sRGB.
std::unique_ptr<image::_bitmap_image_uint8> thumbnail_from_bitmap(const image::_bitmap_image_uint8& source);

}  // namespace zel::io
