// The bitmap a RAW raster is developed into: a float bitmap with values on
// the scale 0..1 of the sensor range. It adds nothing to the float bitmap;
// only its dynamic type tells a developed RAW bitmap from any other, and only
// the RAW development creates it or tests for it.
#pragma once

#include <memory>

#include <zel/image/bitmap_image.h>

namespace zel::raw {

class _bitmap_image_float_nonhdr : public image::_bitmap_image_common<float> {
public:
    explicit _bitmap_image_float_nonhdr(std::unique_ptr<image::_generic_image_meta> meta);
    ~_bitmap_image_float_nonhdr() override;
};

// The row operations' shared check: a colour space of three components.
void check_three_components(const image::_bitmap_image_common<float>& bitmap);

}  // namespace zel::raw
