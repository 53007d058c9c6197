// The apply interface that every named transformation implements.
#pragma once

namespace zel {
class _config_params;
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

class _transform_transform_itf {
public:
    virtual ~_transform_transform_itf() = default;

    // Transforms the working image in place. params holds the transformation's
    // own parameters under their bare names ("white", not
    // "bleaching-absolute.white"); progress and cancellation go through
    // controller.
    virtual void apply(image::_internal_image* image, const _config_params& params,
                       _task_controller* controller) const = 0;
};

}  // namespace zel::transformation
