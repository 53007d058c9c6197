// The parameters and the check shared by the local-contrast family.
#include <zel/config_params.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

// Declares the three shared parameters. check reads them with the same defaults.
void _local_contrast_base::declare_params(_config_node& node) {
    declare_float(node, "radius", "Radius of sensitivity, pixels (radius >= 0)", 0.5f);
    declare_float(node, "gamma", "Microcontrast increase/decrease gamma (0 <= gamma)", 1.0f);
    declare_float(node, "threshold",
                  "Do-not-modify threshold, use for noisy images (0 <= threshold <= 60)", 0.0f);
}

// Reads the parameters and raises on any that is out of range.
bool _local_contrast_base::check(const _config_params& params) {
    const float radius = params.get_float_or("radius", 0.5f);
    const float gamma = params.get_float_or("gamma", 1.0f);
    const float threshold = params.get_float_or("threshold", 0.0f);
    // Written so that NaN fails every check.
    if (!(radius >= 0.0f)) raise_check_failed(ZEL_HERE, "radius should be non-negative");
    if (!(gamma >= 0.0f)) raise_check_failed(ZEL_HERE, "gamma should be non-negative");
    if (!(threshold >= 0.0f && threshold <= 60.0f))
        raise_check_failed(ZEL_HERE, "threshold should be in range 0..60");
    // Returns false when gamma - 1 is neutral, where the tone move would change nothing, and
    // callers then skip their kernel.
    return !is_neutral(gamma - 1.0f);
}

}  // namespace zel::transformation
