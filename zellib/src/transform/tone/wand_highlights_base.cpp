// The parameters shared by the highlight-compressing dynamic range mapping.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

void _wand_highlights_base::declare_params(_config_node& node) {
    declare_float(node, "Bavg",
                  "A Qor B brightness level to be adjusted as midtone (18% gray), if Bavg<=0 "
                  "calculate Bavg automatically",
                  0.25494695f);
}

}  // namespace zel::transformation
