#include "io/iobase/to_working_image.h"

#include <zel/cmss/converter.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

namespace zel::io::detail {

std::unique_ptr<image::_internal_image> to_working_image(std::unique_ptr<image::_generic_image> source,
                                                         _task_controller& controller) {
    ZEL_ASSERT(source != nullptr);
    if (source->get_type() == image::IMGTYPE_INTERNAL) {
        if (auto* working = dynamic_cast<image::_internal_image*>(source.get())) {
            controller.set_progress(1.0f);
            source.release();
            return std::unique_ptr<image::_internal_image>(working);
        }
    }
    // Bitmaps go through the colour engine into the working space (perceptual
    // intent); the conversion takes ownership of the bitmap.
    return cmss::convert_to_internal(std::move(source), controller, 0);
}

}  // namespace zel::io::detail
