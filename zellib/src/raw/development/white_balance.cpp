// White balance of a developed bitmap: the requested white, an offset from the
// camera's own white, is made neutral by one multiplier per channel, found by
// converting that white once through the colour engine.
#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/raw/development.h>
#include <zel/threads.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "raw/development/float_nonhdr.h"

namespace zel::raw {

std::array<float, 3> wb_multipliers(float e, float f, const color::_colorspace& colorspace) {
    image::_internal_image white(std::make_unique<image::_internal_image_meta>(1, 1, 1.0f));
    white.get_channel_B()[0][0] = 1.0f;
    white.get_channel_e()[0][0] = e;
    white.get_channel_f()[0][0] = f;
    image::_bitmap_image_common<float> pixel(std::make_unique<image::_bitmap_image_meta>(1, 1, colorspace.clone()));
    cmss::convert_from_internal_no_progress(white, pixel, 0);
    const float* rgb = pixel.get_buffer().data();
    // A white the colour space holds only with a component at or below zero
    // (or none at all) has no multipliers: dividing by it would turn the
    // image negative or infinite.
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(rgb[c]) || !(rgb[c] > 0.0f))
            raise_bad_argument_str(ZEL_HERE, utils::translate("zel_hdri", "Incorrect white balance"));
    const float m = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    return {m / rgb[0], m / rgb[1], m / rgb[2]};
}

void apply_wb(image::_bitmap_image_common<float>& bitmap, const color::_color& white) {
    check_three_components(bitmap);
    float e = white.components[0];
    float f = white.components[1];
    const float requested_e = e, requested_f = f;
    try {
        const std::vector<float> camera =
            image::meta_tag_to_float_vector(bitmap.get_meta().get_external("LibRaw").get_tag("Camera White"));
        // Element by element: a one-element vector moves e only.
        e += camera.at(0);
        f += camera.at(1);
    } catch (const std::exception&) {
        // Without a camera white the requested white stands as it is.
    }
    utils::logger::log_image((utils::mformat("zel::raw::apply_wb ({0}, {1}), use ({2}, {3})") % requested_e %
                              requested_f % e % f)
                                 .str(),
                             &bitmap);
    if (std::fabs(e) + std::fabs(f) < 0.01f) return;

    const std::array<float, 3> mul = wb_multipliers(e, f, bitmap.get_meta().get_colorspace());
    const int width = bitmap.get_meta().get_width();
    image::_bitmap_image_source& source = bitmap;
    image::_bitmap_image_dest& dest = bitmap;
    threads::parallel_for(0, bitmap.get_meta().get_height(), [&source, &dest, &mul, width](int begin, int end) {
        image::_float_row row(static_cast<std::int64_t>(width) * 3);
        for (int y = begin; y < end; ++y) {
            source.read_scan(y, row);
            float* p = row.data();
            for (int x = 0; x < width; ++x, p += 3) {
                p[0] *= mul[0];
                p[1] *= mul[1];
                p[2] *= mul[2];
            }
            dest.write_scan(y, row);
        }
    });
}

}  // namespace zel::raw
