// The stages of the contrast family of dynamic range mappings, shared by its
// three members: they differ in the local-contrast kernel and the progress
// split.
#pragma once

#include <functional>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation::wand {

// A local-contrast pass: (image, controller, radius, gamma).
using local_contrast_pass =
    std::function<void(image::_internal_image*, _task_controller*, float, float)>;

// Progress boundaries of stages 1..4: [0, s1], [s1, s2], [s2, s3], [s3, 1].
void run_contrast_family(image::_internal_image* image, _task_controller* controller,
                         float contrast, float Bmax, const local_contrast_pass& pass, float s1,
                         float s2, float s3);

}  // namespace zel::transformation::wand
