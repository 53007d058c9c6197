#include <zel/io/io_itf.h>

namespace zel::io {

_input_file_itf::~_input_file_itf() = default;
void _input_file_itf::apply_options(const _config_params&) {}
_input_factory_itf::~_input_factory_itf() = default;
_output_file_itf::~_output_file_itf() = default;
void _output_file_itf::apply_options(const _config_params&) {}
_output_factory_itf::~_output_factory_itf() = default;

}  // namespace zel::io
