/*
 * Builds a display bitmap from a working image. It checks that the converter's destination has
 * three channels, creates the bitmap with metadata holding the image's size, the destination
 * colour space and the B0 tag, then lets the converter fill the rows. An allocation failure
 * anywhere in the build becomes the library's out-of-memory error.
 */
#include "helpers/image/display_bitmap.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>

#include <new>

std::unique_ptr<_bitmap_image_rgb32> make_display_bitmap(const zel::image::_internal_image& image,
                                                         int channel_order,
                                                         zel::_task_controller* controller,
                                                         const zel::cmss::_converter& converter,
                                                         float display_exposure) {
    // Used when the caller passes no controller; it is static, so all calls share it.
    static zel::_task_controller_dummy no_progress;
    // The display bitmap holds three channels; a grey or CMYK display
    // profile would hand it rows of another width.
    if (converter.get_to().datacount() != 3) zel::raise_runtime_error(ZEL_HERE, "Can't use this ICC profile");
    try {
        const int width = image.get_width();
        const int height = image.get_height();
        const float B0 = image.get_B0();
        // The bitmap owns this metadata, so the colour space is cloned rather than borrowed from
        // the converter.
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(width, height, converter.get_to().clone());
        meta->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
        auto bitmap = _bitmap_image_rgb32::create(std::move(meta), channel_order);
        bitmap->set_display_exposure(display_exposure);
        // If the conversion throws, the unique_ptr frees the half-filled bitmap.
        converter.convert_from_internal(image, *bitmap, controller ? *controller : no_progress);
        return bitmap;
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}
