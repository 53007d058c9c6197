// Three-channel 8-bit bitmaps through a transformation that works on each
// channel alone: the 256 results of each channel are computed once, and the
// rows are converted by looking the codes up.
#pragma once

#include <zel/cmss/transformation.h>
#include <zel/image/bitmap_image.h>
#include <zel/task_controller.h>

#include <array>
#include <cstdint>
#include <optional>

namespace zel::cmss::detail {

// The transformation's result for each code of each channel (channel c of
// code k at [256 c + k]), computed by the transformation itself from the
// value a row read gives the code. Empty when an element mixes channels,
// since then a channel's result depends on more than its own code.
std::optional<std::array<float, 3 * 256>> code_table(const _transformation& transformation);

// dest = the table applied to every sample of src (same size, three
// channels each); rows in parallel, one progress step a row. The samples are
// those the row-by-row conversion gives. With `counts`, also the number of
// samples of each code of each channel (summed as integers, so independent of
// the threads).
void convert_rgb8_by_table(const image::_bitmap_image_common<unsigned char>& src,
                           image::_bitmap_image_common<float>& dest, const std::array<float, 3 * 256>& table,
                           _task_controller& controller, std::array<std::int64_t, 3 * 256>* counts = nullptr);

}  // namespace zel::cmss::detail
