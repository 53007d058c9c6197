// LibRaw with the hand-over of its processed image done row-parallel on the
// library's arena.
#pragma once

#include <libraw/libraw.h>

namespace zel::io::raw_input {

class _libraw_processor : public LibRaw {
public:
    _libraw_processor() : LibRaw(0) {}

    // The samples copy_mem_image(scan0, stride, 0) writes (the same layout,
    // orientation and output curve), rows copied in parallel. Returns
    // LibRaw's code: LIBRAW_OUT_OF_ORDER_CALL before processing.
    int copy_image_rows(void* scan0, int stride);
};

}  // namespace zel::io::raw_input
