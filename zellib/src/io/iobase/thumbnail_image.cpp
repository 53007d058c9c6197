/*
 * Builds 8-bit sRGB thumbnails by nearest-neighbour sampling, either from a working image or from
 * an 8-bit bitmap. A shared size rule fits the longer side to 256 and never enlarges. A shared
 * index rule maps each thumbnail row and column back to a source row and column. Working images
 * are first sampled into a small working image and then converted, so only the thumbnail's pixels
 * go through colour conversion.
 */
#include <zel/io/thumbnail_image.h>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/utils/mformat.h>

#include <cstdint>
#include <cstring>

namespace zel::io {

std::pair<int, int> thumbnail_size(int w, int h) {
    int tw, th;
    // Example: 1000x500 gives 256x128, and 2000x3 gives 256x1 after the floor of 0 is raised to 1;
    // 100x50 would need 256 columns, more than the source has, so 100x50 comes back unchanged.
    if (w > h) {
        tw = 256;
        th = static_cast<int>(std::int64_t(h) * 256 / w);
        if (th == 0) th = 1;
    } else {
        th = 256;
        // A zero height here means a 0x0 source, which the check below returns as 0x0.
        tw = h > 0 ? static_cast<int>(std::int64_t(w) * 256 / h) : 0;
        if (tw == 0) tw = 1;
    }
    if (tw > w || th > h) return {w, h};
    return {tw, th};
}

namespace {

// Floor of i*n/t computed in 64 bits; for i below t the result stays below n, e.g. i=255, n=1000,
// t=256 gives 996.
int source_index(int i, int n, int t) { return static_cast<int>(std::int64_t(i) * n / t); }

}  // namespace

std::unique_ptr<image::_bitmap_image_uint8> thumbnail_from_internal(int conversion_context,
                                                                    const image::_generic_image& source) {
    (void)conversion_context;  // the working-image conversion always uses intent 0
    const auto* src = dynamic_cast<const image::_internal_image*>(&source);
    if (source.get_type() != image::IMGTYPE_INTERNAL || !src)
        raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Invalid image in thumbnail computing"));
    const int w = src->get_width(), h = src->get_height();
    const auto [tw, th] = thumbnail_size(w, h);

    auto small_meta = std::make_unique<image::_internal_image_meta>(tw, th, -1.0f);
    image::copy_meta_extras(source.get_meta(), *small_meta);
    image::_internal_image small(std::move(small_meta));
    for (int i = 0; i < th; ++i) {
        const int sy = source_index(i, h, th);
        const float* from[3] = {src->get_channel_B()[sy], src->get_channel_e()[sy], src->get_channel_f()[sy]};
        float* to[3] = {small.get_channel_B()[i], small.get_channel_e()[i], small.get_channel_f()[i]};
        for (int j = 0; j < tw; ++j) {
            const int sx = source_index(j, w, tw);
            for (int c = 0; c < 3; ++c) to[c][j] = from[c][sx];
        }
    }
    auto meta = std::make_unique<image::_bitmap_image_meta>(tw, th, color::make_colorspace_sRGB(true));
    image::copy_meta_extras(small.get_meta(), *meta);
    auto result = std::make_unique<image::_bitmap_image_uint8>(std::move(meta));
    cmss::convert_from_internal_no_progress(small, *result, 0);
    return result;
}

std::unique_ptr<image::_bitmap_image_uint8> thumbnail_from_bitmap(const image::_bitmap_image_uint8& source) {
    const int w = source.get_meta().get_width(), h = source.get_meta().get_height();
    const auto [tw, th] = thumbnail_size(w, h);
    auto meta = std::make_unique<image::_bitmap_image_meta>(tw, th, color::make_colorspace_sRGB(true));
    image::copy_meta_extras(source.get_meta(), *meta);
    auto result = std::make_unique<image::_bitmap_image_uint8>(std::move(meta));
    const unsigned char* in = source.get_buffer().data();
    unsigned char* out = result->get_buffer().data();
    for (int i = 0; i < th; ++i) {
        const int sy = source_index(i, h, th);
        for (int j = 0; j < tw; ++j) {
            const int sx = source_index(j, w, tw);
            // Rows are taken as w*3 tightly packed bytes in both buffers, one byte per channel.
            std::memcpy(out + (std::size_t(i) * tw + j) * 3, in + (std::size_t(sy) * w + sx) * 3, 3);
        }
    }
    return result;
}

}  // namespace zel::io
