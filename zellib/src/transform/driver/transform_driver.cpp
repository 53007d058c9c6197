/*
 * Runs one catalogue transformation by name. It looks the name up in the pool, logs the call with
 * every parameter, and then applies the member inside a trace scope, passing only the parameters
 * scoped to that name. An unknown name raises a logic error before anything is logged.
 */
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transform_itf.h>
#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <iostream>

namespace zel::transformation {

std::string _transform_driver::kind_name() const { return "transformation_driver"; }

_transform_driver::~_transform_driver() = default;

void _transform_driver::run(const std::string& name, image::_internal_image* image,
                            const _config_params& params, _task_controller* controller) const {
    // The result is also null when the name is found but the entry is not a transformation.
    auto* transformation = dynamic_cast<_transform_transform_itf*>(get_pool().find(name));
    if (!transformation)
        raise_logic_error_str(ZEL_HERE, utils::translate("zellib_transform", "Transformation not found"));

    // The call with every parameter, including those meant for others.
    std::string line = (utils::mformat("transform ({0})") % name).str();
    for (const auto& [key, value] : params)
        line += (utils::mformat(" {0} {1}") % key % utils::wstring_to_utf8(value)).str();
    utils::logger::log(line);

    utils::_trace_scope trace(std::clog, (utils::mformat("transform ''{0}''") % name).str());
    // The member sees only params.sub_params(name), while the log line above shows everything.
    transformation->apply(image, params.sub_params(name), controller);
}

}  // namespace zel::transformation
