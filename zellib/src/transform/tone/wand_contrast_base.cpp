// The parameters shared by the contrast family of the dynamic range mappings.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

void _wand_contrast_base::declare_params(_config_node& node) {
    declare_float(node, "contrast",
                  "Desired contrast ratio, i.e. 300 for monitor w/contrast 300:1 (contrast >= 175)",
                  1000.0f);
    declare_float(node, "Bmax", "Max Qor B monitor brightness (Bmax > 0)", 1.416372f);
}

}  // namespace zel::transformation
