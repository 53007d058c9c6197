// The Windows BMP writer's factory, for the driver table.
#pragma once
#include <zel/common_driver/common_driver.h>

#include <memory>

namespace zel::io::bmp_output {

// The writer "bmp".
std::unique_ptr<common_driver::_common_subdriver> make_output_factory();

}  // namespace zel::io::bmp_output
