// The input and output entry points: they turn a parameter map into file work
// ("file", "format", and for output "original"), pick the driver, log the call
// and hand the driver the parameters under its own prefix.
#pragma once

#include <zel/io/io_itf.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace zel {
class _config_node;
class _config_params;
class _task_controller;
namespace image {
class _generic_image;
class _internal_image;
}  // namespace image
}  // namespace zel

namespace zel::io {

// "input_driver".
std::string input_driver_name();

// The input description tree plus the parameters "file" and "format".
void input_driver_describe(_config_node& node);

// Opens the stream with the driver named by "format" ("auto", the default,
// probes), logs "input (<key>)" with every parameter and applies the
// parameters under "<key>.".
std::unique_ptr<_input_file_itf> input_driver_open(const _config_params& params, std::istream& in);

// Opens the stream, reads its image (progress 0..0.5) and turns it into a new
// working image (0.5..1).
std::unique_ptr<image::_internal_image> input_driver_load(_task_controller& controller,
                                                          conversion_context context,
                                                          const _config_params& params,
                                                          std::istream& in);

// The same for the file named by "file"; a file that cannot be opened raises
// "Input file '<path>' can't be opened".
std::unique_ptr<image::_internal_image> input_driver_load_file(_task_controller& controller,
                                                               conversion_context context,
                                                               const _config_params& params);

// "output_driver".
std::string output_driver_name();

// Writes the working image to "file" with the driver named by "format"
// ("auto" takes the extension of the file name, "none" writes nothing). The
// image goes into a temporary file next to the target, which replaces the
// target only when the whole file has been written and synced; on any error
// the target is left as it was.
void output_driver_save(conversion_context context, const image::_generic_image& image,
                        const _config_params& params, _task_controller& controller);

}  // namespace zel::io
