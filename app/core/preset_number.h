// Reading the numbers of a preset's parameter set: presets come from a file
// the user may have edited or imported, so a value that is missing, not a
// number or not finite ends the reading instead of reaching a control.
#pragma once

#include <zel/config_params.h>

// The number under `key`; false (and `value` unchanged) when the key is
// missing, not a number or not finite.
bool read_preset_number(const zel::_config_params& params, const char* key, float& value);
