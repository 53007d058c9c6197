/*
 * Gives the logger three callbacks into the image model: an image's size read from its metadata,
 * whether an image is a working image, and a dump of a working image in the working-image stream
 * form. install_image_log_hooks puts plain function pointers into the logger's hook struct and
 * registers it.
 */
#include "image/image_log_hooks.h"

#include <ostream>

#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/utils/logger.h>

namespace zel::image {

namespace {

void image_size(const _generic_image& image, std::int64_t& width, std::int64_t& height) {
    width = image.get_meta().get_width();
    height = image.get_meta().get_height();
}

// A working image is recognised by its dynamic type alone, not by the type tag.
bool is_working_image(const _generic_image& image) {
    return dynamic_cast<const _internal_image*>(&image) != nullptr;
}

void write_working_image(const _generic_image& image, std::ostream& out) {
    // A reference dynamic_cast throws std::bad_cast for any other image, so callers check
    // is_working_image first.
    write_internal_image(out, dynamic_cast<const _internal_image&>(image));
}

}  // namespace

void install_image_log_hooks() {
    utils::logger::_image_hooks hooks;
    hooks.size = &image_size;
    hooks.is_working_image = &is_working_image;
    hooks.write_working_image = &write_working_image;
    utils::logger::set_image_hooks(hooks);
}

}  // namespace zel::image
