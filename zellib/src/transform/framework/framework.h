// Shared pieces of every transformation: the message domain, building the
// self-description node, reading the weight mask, the parameter-check error
// and the neutral-value test.
#pragma once

#include <zel/channel.h>
#include <zel/config_node.h>
#include <zel/task_controller.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace zel {
class _config_params;
}

namespace zel::transformation::framework {

// Message domain of every transformation text.
inline constexpr const char* DOMAIN = "zellib_transform";

// A value within this distance of doing nothing leaves the image untouched.
inline constexpr float NEUTRAL_EPSILON = FLT_EPSILON;  // 1.1920929e-7

// True when |distance| <= NEUTRAL_EPSILON (false for NaN).
inline bool is_neutral(float distance) noexcept { return std::fabs(distance) <= NEUTRAL_EPSILON; }

// The text translated in DOMAIN.
std::string tr(const char* text);

// A node named `name` with its description translated in DOMAIN.
_config_node make_node(const char* name, const char* description);

// Parameter declarations with translated descriptions.
void declare_float(_config_node& node, const std::string& name, const char* description,
                   float default_value);
void declare_int(_config_node& node, const std::string& name, const char* description,
                 int default_value);
void declare_string(_config_node& node, const std::string& name, const char* description,
                    const std::wstring& default_value);
// A float parameter whose name and description templates carry the
// placeholder {0}, filled with `index` (the description is translated first).
void declare_float_indexed(_config_node& node, const char* name_template,
                           const char* description_template, int index, float default_value);

// The optional weight plane "mask": the address of a plane of the image's
// size, or null (missing, unparsable or zero) for full effect everywhere.
const _channel<float>* read_mask(const _config_params& params);

// Refuses (logic error) a mask whose size differs from the plane's, which
// the row loops would otherwise read out of bounds. Null passes.
void check_mask(const _channel<float>* mask, const _channel<float>& plane);

// A failed parameter check: _nvserror_bad_argument with the message
// translated in DOMAIN and empty details.
[[noreturn]] void raise_check_failed(const char* file, int line, const char* message);

// The apply of a catalogue member whose kernel is not part of the library yet.
[[noreturn]] void raise_not_built(const char* file, int line, const char* name);

// The controller to report to: the given one, or a shared no-op controller
// when the caller passed none.
_task_controller& controller_or_dummy(_task_controller* controller) noexcept;

}  // namespace zel::transformation::framework
