// The TIFF reader's factory, for the driver table.
#pragma once
#include <zel/common_driver/common_driver.h>

#include <memory>

namespace zel::io::tiff32_input {

// The reader "tiff" (alias "tif").
std::unique_ptr<common_driver::_common_subdriver> make_input_factory();

}  // namespace zel::io::tiff32_input
