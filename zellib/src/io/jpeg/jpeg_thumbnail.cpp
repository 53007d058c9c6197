/*
 * Turns a thumbnail record into a thumbnail. Raw bitmap records are copied into an 8-bit sRGB
 * bitmap. JPEG records are decoded from an in-memory stream by this module's own input driver. Any
 * other format, missing data or wrongly shaped result raises the same runtime error, and both
 * paths end in thumbnail_from_bitmap.
 */
#include "io/jpeg/jpeginput.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/io_itf.h>
#include <zel/io/jpeg_thumbnail.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>

#include <cstring>
#include <sstream>
#include <string>

namespace zel::io::jpeg_input {

namespace {

[[noreturn]] void refuse_thumbnail() { throw _nvserror_runtime("Can''t decompress thumbnail", "", "", 0); }

}  // namespace

std::unique_ptr<image::_bitmap_image_uint8> decode_thumbnail(const _thumbnail_record& record) {
    std::unique_ptr<image::_bitmap_image_uint8> decoded;
    if (record.format == _thumbnail_record::FORMAT_BITMAP) {
        // Three bytes per pixel, e.g. 160 by 120 needs data_size exactly 57600.
        const std::size_t bytes = std::size_t(record.width) * record.height * 3;
        // The rows are copied as they are: the record must hold exactly them.
        if (record.width == 0 || record.height == 0 || record.data == nullptr || record.data_size != bytes)
            refuse_thumbnail();
        auto meta = std::make_unique<image::_bitmap_image_meta>(record.width, record.height,
                                                                color::make_colorspace_sRGB(true));
        decoded = std::make_unique<image::_bitmap_image_uint8>(std::move(meta));
        std::memcpy(decoded->get_buffer().data(), record.data, bytes);
    } else if (record.format == _thumbnail_record::FORMAT_JPEG) {
        if (record.data == nullptr) refuse_thumbnail();
        std::istringstream in(std::string(reinterpret_cast<const char*>(record.data), record.data_size));
        const auto factory = make_input_factory();
        auto file = dynamic_cast<const _input_factory_itf&>(*factory).open(in);
        _task_controller_dummy controller;
        auto image = file->create_image(controller);
        // decoded takes the raw pointer first, and image releases it only after the cast
        // succeeded, so one owner remains; if the cast fails, image still owns the object and
        // frees it.
        decoded.reset(dynamic_cast<image::_bitmap_image_uint8*>(image.get()));
        if (!decoded) refuse_thumbnail();
        image.release();
        // The preview is made of RGB triples; a profile of another kind
        // (grey, CMYK) leaves rows of another width.
        if (decoded->get_meta().get_colorspace().datacount() != 3) refuse_thumbnail();
    } else {
        refuse_thumbnail();
    }
    return thumbnail_from_bitmap(*decoded);
}

}  // namespace zel::io::jpeg_input
