// The JPEG writer's factory, for the driver table.
#pragma once
#include <zel/common_driver/common_driver.h>

#include <memory>

namespace zel::io::jpeg_output {

// The writer "jpeg" (alias "jpg") with the options "quality", "progressive", "optimize" and "profile".
std::unique_ptr<common_driver::_common_subdriver> make_output_factory();

}  // namespace zel::io::jpeg_output
