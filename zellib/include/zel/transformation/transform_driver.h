// The transformation driver: applies a named transformation of the pool
// "transformation_driver" to a working image.
#pragma once

#include <zel/common_driver/common_driver.h>

#include <string>

namespace zel {
class _config_params;
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

class _transform_driver : public common_driver::_common_driver {
public:
    std::string kind_name() const override;  // "transformation_driver"
    ~_transform_driver() override;

    // Finds the transformation by name or alias (else raises _nvserror_logic
    // "Transformation not found" before logging anything), logs the call with
    // every parameter, and applies it in place with only the parameters
    // prefixed by "<name>." (prefix removed). Errors of the transformation
    // reach the caller unchanged.
    void run(const std::string& name, image::_internal_image* image, const _config_params& params,
             _task_controller* controller) const;
};

}  // namespace zel::transformation
