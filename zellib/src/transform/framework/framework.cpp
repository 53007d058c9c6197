/*
 * Holds the helpers that catalogue members share: texts translated in DOMAIN, self-description
 * nodes and their parameter declarations, reading and checking the weight mask, the errors for
 * failed checks and for kernels not yet built, and a fallback progress controller.
 */
#include "transform/framework/framework.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel::transformation::framework {

std::string tr(const char* text) { return utils::translate(DOMAIN, text); }

_config_node make_node(const char* name, const char* description) {
    return _config_node(name, tr(description));
}

void declare_float(_config_node& node, const std::string& name, const char* description,
                   float default_value) {
    node.register_float(name, tr(description), default_value);
}

void declare_int(_config_node& node, const std::string& name, const char* description,
                 int default_value) {
    node.register_int(name, tr(description), default_value);
}

void declare_string(_config_node& node, const std::string& name, const char* description,
                    const std::wstring& default_value) {
    node.register_string(name, tr(description), default_value);
}

void declare_float_indexed(_config_node& node, const char* name_template,
                           const char* description_template, int index, float default_value) {
    // The name template is filled untranslated, while the description is translated before
    // filling, so a translation must keep {0}. For example, "gain{0}" with index 2 gives "gain2".
    const std::string name = (utils::mformat(name_template) % index).str();
    const std::string description = (utils::mformat(tr(description_template)) % index).str();
    node.register_float(name, description, default_value);
}

const _channel<float>* read_mask(const _config_params& params) {
    // The pointer parameter is cast without a type check, so whoever sets "mask" must store a
    // _channel<float> there.
    return static_cast<const _channel<float>*>(params.get_pointer_or("mask", nullptr));
}

void check_mask(const _channel<float>* mask, const _channel<float>& plane) {
    // A null mask means no mask and passes.
    if (!mask) return;
    // clang-format off
    ZEL_ASSERT(( mask->width() == plane.width() ) && ( mask->height() == plane.height() ));
    // clang-format on
}

void raise_check_failed(const char* file, int line, const char* message) {
    raise_bad_argument_str(file, line, tr(message));
}

void raise_not_built(const char* file, int line, const char* name) {
    // The template is translated first and then filled with the name.
    const std::string message =
        (utils::mformat(tr("Transformation ''{0}'' is not implemented")) % name).str();
    raise_not_implemented(file, line, message.c_str());
}

_task_controller& controller_or_dummy(_task_controller* controller) noexcept {
    // One function-local dummy serves every caller that passes null, and the language initialises
    // it once.
    static _task_controller_dummy dummy;
    return controller ? *controller : dummy;
}

}  // namespace zel::transformation::framework
