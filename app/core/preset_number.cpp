/*
 * Accepts the stored float only when has_float finds it and it is finite; otherwise value stays
 * untouched.
 */
#include "core/preset_number.h"

#include <cmath>

bool read_preset_number(const zel::_config_params& params, const char* key, float& value) {
    if (!params.has_float(key)) return false;
    const float read = params.get_float(key);
    if (!std::isfinite(read)) return false;
    value = read;
    return true;
}
