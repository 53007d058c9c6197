// The parameters and the check shared by the contrast family of the dynamic range mappings.
#include <zel/config_params.h>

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

void _wand_contrast_base::check_params(const _config_params& params) {
    const float contrast = params.get_float_or("contrast", 1000.0f);
    const float Bmax = params.get_float_or("Bmax", 1.416372f);
    // Written so that NaN fails.
    if (!(contrast >= 175.0f))
        raise_check_failed(ZEL_HERE, "wand-contrast contrast should be >= 175");
    if (!(Bmax > 0.0f)) raise_check_failed(ZEL_HERE, "wand-contrast Bmax should be positive");
}

}  // namespace zel::transformation
