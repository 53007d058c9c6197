// The parameters shared by the shadow/highlight family with two thresholds.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

void _shadow_highlight2_base::declare_params(_config_node& node) {
    declare_float(node, "radius", "Neighbourhood radius, pixels (radius > 0)", 20.0f);
    declare_float(node, "shadow", "Brightness gain in shadows (any positive number)", 1.0f);
    declare_float(node, "highlight", "Brightness fall in highlights (any positive number)", 1.0f);
    declare_float(node, "shadow-threshold", "Shadows threshold, should be greater then image's B0",
                  0.4f);
    declare_float(node, "highlight-threshold",
                  "Shadows threshold, should be greater or equal to shadow-threshold", 0.4f);
    declare_float(
        node, "lcntr-adj",
        "Local Contrast (details recognition) adjustment, lcntr-adj=1 means keep local contrast",
        1.0f);
}

}  // namespace zel::transformation
