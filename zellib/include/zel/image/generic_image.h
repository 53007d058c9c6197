// The base of every library image: it owns the image's metadata and tells the
// image's kind. Width and height are the metadata's "width" and "height" tags.
#pragma once

#include <zel/image/meta.h>

#include <cstdint>
#include <memory>

namespace zel::image {

// Image kinds (get_type).
inline constexpr int IMGTYPE_INTERNAL = 0;  // the working HDR image
inline constexpr int IMGTYPE_BITMAP = 1;    // interleaved bitmaps
inline constexpr int IMGTYPE_RAW = 2;       // the 16-bit RAW raster

// Size limits of every image: a side of at most 2^20 pixels and at most 2^31
// pixels in all.
inline constexpr std::int64_t MAX_IMAGE_SIDE = std::int64_t(1) << 20;
inline constexpr std::int64_t MAX_IMAGE_PIXELS = std::int64_t(1) << 31;

// Raises _nvserror_runtime "Image is too large" when a side or the pixel count
// exceeds the limits above; negative sizes fail an assertion.
void check_image_size(std::int64_t width, std::int64_t height);

class _generic_image {
public:
    virtual ~_generic_image();

    virtual int get_type() const;

    // The owned metadata.
    virtual _generic_image_meta& get_meta();
    virtual const _generic_image_meta& get_meta() const;
    virtual _generic_image_meta* get_meta_ptr();
    virtual const _generic_image_meta* get_meta_ptr() const;

    // Samples per pixel: by default the channel count of the metadata's colour
    // space.
    virtual int get_channels() const;

    _generic_image(const _generic_image&) = delete;
    _generic_image& operator=(const _generic_image&) = delete;

protected:
    // Takes ownership of the metadata, which must not be null.
    _generic_image(std::unique_ptr<_generic_image_meta> meta, int type);

private:
    std::unique_ptr<_generic_image_meta> meta_;
    int type_;
};

}  // namespace zel::image
