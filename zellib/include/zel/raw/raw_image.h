// The linear 16-bit RAW raster that the camera RAW reader delivers in its own
// processing mode, and that the RAW development and the RAW merge consume.
#pragma once

#include <memory>

#include <zel/image/bitmap_image.h>

namespace zel::raw {

// A 16-bit bitmap in the camera's own colour space, scaled so that the
// camera's white level maps to 65535, demosaiced bilinearly, with unit
// white-balance multipliers and unclipped highlights. It reports
// IMGTYPE_RAW; consumers recognise it by its class.
class _raw_image : public image::_bitmap_image_common<unsigned short> {
public:
    // Takes ownership of the metadata (a bitmap meta with its colour space).
    explicit _raw_image(std::unique_ptr<image::_generic_image_meta> meta);
    ~_raw_image() override;
};

}  // namespace zel::raw
