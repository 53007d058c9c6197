// The JPEG reader's factory, for the driver table.
#pragma once
#include <zel/common_driver/common_driver.h>

#include <memory>

namespace zel::io::jpeg_input {

// The reader "jpeg" (alias "jpg") with the option "noprofile".
std::unique_ptr<common_driver::_common_subdriver> make_input_factory();

}  // namespace zel::io::jpeg_input
