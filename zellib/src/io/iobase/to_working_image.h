// The step of the input entry point that turns what a reader produced into a
// working image.
#pragma once

#include <memory>

namespace zel {
class _task_controller;
namespace image {
class _generic_image;
class _internal_image;
}  // namespace image
}  // namespace zel

namespace zel::io::detail {

// A working image passes through as it is (progress 1). A bitmap goes through
// the colour engine's conversion into the working space with rendering
// intent 0; the source is consumed either way.
std::unique_ptr<image::_internal_image> to_working_image(std::unique_ptr<image::_generic_image> source,
                                                         _task_controller& controller);

}  // namespace zel::io::detail
