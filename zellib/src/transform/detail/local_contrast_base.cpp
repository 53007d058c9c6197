// The parameters shared by the local-contrast family.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

void _local_contrast_base::declare_params(_config_node& node) {
    declare_float(node, "radius", "Radius of sensitivity, pixels (radius >= 0)", 0.5f);
    declare_float(node, "gamma", "Microcontrast increase/decrease gamma (0 <= gamma)", 1.0f);
    declare_float(node, "threshold",
                  "Do-not-modify threshold, use for noisy images (0 <= threshold <= 60)", 0.0f);
}

}  // namespace zel::transformation
