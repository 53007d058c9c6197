// The processor: develops a RAW raster into a float bitmap and reports the
// white of the shot.
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/threads.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <typeinfo>

#include "image/sample_conversion.h"
#include "raw/development/float_nonhdr.h"

namespace zel::raw {

struct _processor::_impl {
    std::unique_ptr<_raw_image> image;
    const image::_bitmap_image_meta* meta = nullptr;  // the image's own, viewed as a bitmap meta
};

_processor::_processor(std::unique_ptr<_raw_image> image) : impl_(nullptr) {
    auto impl = std::make_unique<_impl>();
    impl->image = std::move(image);
    ZEL_ASSERT(impl->image != nullptr);
    // Throws std::bad_cast for a meta of another kind; the image goes with impl.
    impl->meta = &dynamic_cast<const image::_bitmap_image_meta&>(impl->image->get_meta());
    impl_ = impl.release();
    utils::logger::log((utils::mformat("zel::raw::_processor::_processor {0}") % static_cast<const void*>(impl_)).str());
}

_processor::~_processor() { delete impl_; }

std::unique_ptr<image::_bitmap_image_common<float>> _processor::create_bitmap(_task_controller&) const {
    utils::logger::log((utils::mformat("zel::raw::_processor::create_bitmap {0}") % static_cast<const void*>(impl_)).str());
    const image::_bitmap_image_meta& raw_meta = *impl_->meta;
    const int width = raw_meta.get_width();
    const int height = raw_meta.get_height();
    auto meta = std::make_unique<image::_bitmap_image_meta>(width, height, raw_meta.get_colorspace().clone());
    image::copy_meta_extras(raw_meta, *meta);
    auto result = std::make_unique<_bitmap_image_float_nonhdr>(std::move(meta));

    const std::size_t row_size = static_cast<std::size_t>(width) * raw_meta.get_colorspace().datacount();
    ZEL_ASSERT(impl_->image->get_buffer().is_loaded());
    const unsigned short* source = impl_->image->get_buffer().data();
    float* dest = result->get_buffer().data();
    // 16-bit samples read as value / 65535 (the sensor range as 0..1), by
    // the conversion the raster's own row reading uses, straight into the
    // bitmap's rows.
    threads::parallel_for(0, height, [source, dest, row_size](int begin, int end) {
        for (int y = begin; y < end; ++y)
            image::detail::samples_to_float(source + row_size * y, dest + row_size * y,
                                            static_cast<std::int64_t>(row_size));
    });
    return result;
}

color::_color _processor::shot_white() const {
    const std::vector<float> tone =
        image::meta_tag_to_float_vector(impl_->meta->get_external("LibRaw").get_tag("Shot White Tone"));
    const color::_color white(color::CCS_ef, tone.at(0), tone.at(1));
    utils::logger::log((utils::mformat("zel::raw::_processor::shot_white {0}: ({1} {2})") %
                        static_cast<const void*>(impl_) % white.components[0] % white.components[1])
                           .str());
    return white;
}

}  // namespace zel::raw
