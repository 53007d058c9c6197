/*
 * Default behaviour for the reader and writer interfaces: options are ignored, no reader offers a
 * direct working image, so loading falls back to raster conversion, and no factory recognises a
 * stream unless it overrides that.
 */
#include <zel/io/io_itf.h>

#include <zel/image/internal_image.h>

#include <istream>

namespace zel::io {

_input_file_itf::~_input_file_itf() = default;
void _input_file_itf::apply_options(const _config_params&) {}
std::unique_ptr<image::_internal_image> _input_file_itf::create_working_image(_task_controller&) { return nullptr; }
_input_factory_itf::~_input_factory_itf() = default;
bool _input_factory_itf::recognises(std::istream&) const { return false; }

std::string read_signature(std::istream& in, std::size_t count) {
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // A short read keeps only the bytes obtained: asking 8 from a 3-byte stream returns 3 bytes.
    bytes.resize(in.gcount() > 0 ? static_cast<std::size_t>(in.gcount()) : 0u);
    return bytes;
}
_output_file_itf::~_output_file_itf() = default;
void _output_file_itf::apply_options(const _config_params&) {}
_output_factory_itf::~_output_factory_itf() = default;

}  // namespace zel::io
