#include "io/iobase/to_working_image.h"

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
    // Bitmaps need the colour engine's conversion into the working space,
    // which is not part of the library yet.
    raise_not_implemented(ZEL_HERE, "Colour conversion of bitmaps into working images is not available");
}

}  // namespace zel::io::detail
