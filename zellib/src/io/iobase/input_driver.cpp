/*
 * Opens an input stream as an image through the registered reader factories and turns the result
 * into a working image. The "format" parameter picks one reader by name, or "auto" lets the
 * factories probe the stream. The chosen reader's key selects its own option subset and labels the
 * log line. Loading first asks the reader for a working image directly, and only otherwise reads a
 * generic raster and converts it, splitting progress between the two halves.
 */
#include "io/iobase/to_working_image.h"

#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/zelstream.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

namespace zel::io {

using zel::utils::mformat;
using zel::utils::translate;
using zel::utils::wstring_to_utf8;

namespace {

// "<head> k1 v1 k2 v2 ..." with every parameter in name order.
std::string call_line(const std::string& head, const _config_params& params) {
    // Example: head "input (x)" with parameters a=1 and b=2 yields "input (x) a 1 b 2"; with no
    // parameters the head comes back unchanged.
    std::string line = head;
    for (const auto& [name, value] : params) line += (mformat(" {0} {1}") % name % wstring_to_utf8(value)).str();
    return line;
}

}  // namespace

std::string input_driver_name() { return "input_driver"; }

void input_driver_describe(_config_node& node) {
    // The factories' description is assigned first, replacing whatever the node held, so the two
    // options registered below are added on top of it.
    node = input_factories().describe();
    node.register_string("file", translate("zel_io", "input file name"), L"");
    node.register_string("format", translate("zel_io", "explicit input driver name or 'auto'"), L"auto");
}

std::unique_ptr<_input_file_itf> input_driver_open(const _config_params& params, std::istream& in) {
    const std::string format = wstring_to_utf8(params.get_or("format", L"auto"));
    std::unique_ptr<_input_file_itf> file =
        format == "auto" ? input_factories().open_any(in) : input_factories().open(format, in);
    const std::string key = file->format_key();
    zel::utils::logger::log(call_line((mformat("input ({0})") % key).str(), params));
    // The reader receives only the subset that sub_params returns for its own key.
    file->apply_options(params.sub_params(key));
    return file;
}

std::unique_ptr<image::_internal_image> input_driver_load(_task_controller& controller,
                                                          conversion_context /*context*/,
                                                          const _config_params& params, std::istream& in) {
    std::unique_ptr<_input_file_itf> file = input_driver_open(params, in);
    // A reader that decodes straight into the working image's planes.
    if (auto working = file->create_working_image(controller)) return working;
    // Otherwise reading takes the first half of the progress range and conversion the second; the
    // reading controller's scope ends before conversion starts.
    std::unique_ptr<image::_generic_image> raster;
    {
        _task_controller_scaled reading(controller, 0.0f, 0.5f);
        raster = file->create_image(reading);
    }
    ZEL_ASSERT(raster != nullptr);
    _task_controller_scaled converting(controller, 0.5f, 1.0f);
    return detail::to_working_image(std::move(raster), converting);
}

std::unique_ptr<image::_internal_image> input_driver_load_file(_task_controller& controller,
                                                               conversion_context context,
                                                               const _config_params& params) {
    const std::wstring& path = params.get("file");
    _zelifstream in(path, std::ios::in | std::ios::binary);
    if (!in.good())
        raise_runtime_error_fmt(ZEL_HERE, mformat(translate("zel_io", "Input file ''{0}'' can''t be opened")) %
                                              wstring_to_utf8(path));
    return input_driver_load(controller, context, params, in);
}

}  // namespace zel::io
