// The nearest-neighbour resized copy of a developed bitmap (previews).
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/raw/development.h>
#include <zel/threads.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raw/development/float_nonhdr.h"

namespace zel::raw {

// Each output pixel copies the source pixel at column k * W / w of source row i * H / h, so there
// is no averaging and the channel count and colour space stay the same.
std::unique_ptr<image::_bitmap_image_common<float>> scale_bitmap(const image::_bitmap_image_common<float>& bitmap,
                                                                 float scale) {
    const image::_generic_image_meta& source_meta = bitmap.get_meta();
    const double oldwidth = source_meta.get_width();
    const double oldheight = source_meta.get_height();
    // The assertions' messages are the conditions as written here.
    ZEL_ASSERT(oldwidth * scale > 0);
    ZEL_ASSERT(oldheight * scale > 0);
    utils::logger::log_image((utils::mformat("zel::raw::scale_bitmap {0}") % scale).str(), &bitmap);
    // A size that truncates to nothing has no pixels to take.
    const double newwidth = std::trunc(oldwidth * scale);
    const double newheight = std::trunc(oldheight * scale);
    ZEL_ASSERT(newwidth > 0);
    ZEL_ASSERT(newheight > 0);
    // Checked before the conversion to integers, which a huge scale would overflow.
    const double side = static_cast<double>(image::MAX_IMAGE_SIDE);
    // Clamping to one past the maximum keeps the value representable while leaving it above the
    // limit for the size check.
    image::check_image_size(static_cast<std::int64_t>(std::min(newwidth, side + 1)),
                            static_cast<std::int64_t>(std::min(newheight, side + 1)));
    const int w = static_cast<int>(newwidth);
    const int h = static_cast<int>(newheight);

    auto meta = std::make_unique<image::_bitmap_image_meta>(w, h, source_meta.get_colorspace().clone());
    image::copy_meta_extras(source_meta, *meta);
    std::unique_ptr<image::_bitmap_image_common<float>> result;
    // The copy keeps the developed RAW type, so a scaled preview is still recognised as a
    // developed bitmap.
    if (dynamic_cast<const _bitmap_image_float_nonhdr*>(&bitmap) != nullptr)
        result = std::make_unique<_bitmap_image_float_nonhdr>(std::move(meta));
    else
        result = std::make_unique<image::_bitmap_image_common<float>>(std::move(meta));

    // Held as 64-bit so that i * H and k * W cannot overflow int.
    const std::int64_t W = source_meta.get_width();
    const std::int64_t H = source_meta.get_height();
    const int channels = source_meta.get_colorspace().datacount();
    const image::_bitmap_image_source& source = bitmap;
    image::_bitmap_image_dest& dest = *result;
    threads::parallel_for(0, h, [&source, &dest, W, H, w, h, channels](int begin, int end) {
        image::_float_row in(W * channels);
        image::_float_row out(static_cast<std::int64_t>(w) * channels);
        for (int i = begin; i < end; ++i) {
            // With H = 3000 and h = 750, output row 1 reads source row 4; since i < h, the index
            // stays below H.
            source.read_scan(static_cast<int>(i * H / h), in);
            for (std::int64_t k = 0; k < w; ++k) {
                const float* from = in.data() + (k * W / w) * channels;
                float* to = out.data() + k * channels;
                for (int c = 0; c < channels; ++c) to[c] = from[c];
            }
            // Tasks write disjoint output rows, taken from whatever source rows they chose.
            dest.write_scan(i, out);
        }
    });
    return result;
}

}  // namespace zel::raw
