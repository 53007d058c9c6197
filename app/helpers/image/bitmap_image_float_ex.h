// A float bitmap whose answer to "does it hold high-dynamic-range data" can be
// set: RAW development and the merge hand such bitmaps to the colour
// conversion, which treats an HDR source differently from a display-referred
// one. The flag is reported through the bitmap source's is_float.
#pragma once

#include <zel/image/bitmap_image.h>

#include <memory>

class _bitmap_image_float_ex : public zel::image::_bitmap_image_common<float> {
public:
    // Takes the metadata over (its colour space must be set) and allocates
    // the samples; the HDR flag starts true.
    explicit _bitmap_image_float_ex(std::unique_ptr<zel::image::_generic_image_meta> meta);
    ~_bitmap_image_float_ex() override;

    // The HDR flag.
    bool is_float() const override { return hdr_; }
    void set_hdr(bool hdr) { hdr_ = hdr; }

private:
    bool hdr_ = true;
};

// A same-sized copy of a float bitmap: new metadata of its size with a clone
// of its colour space and its metadata extras (external blocks, "Thumbnail",
// "NVS::B0", "DPI"), the HDR flag taken from the source's is_float, and the
// samples copied. The caller owns the copy.
std::unique_ptr<_bitmap_image_float_ex> copy_to_bitmap_image_float_ex(
    const zel::image::_bitmap_image_common<float>& source);
