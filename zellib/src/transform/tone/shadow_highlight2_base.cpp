// The parameters and the check shared by the shadow/highlight family with two
// thresholds.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>

#include <cfloat>
#include <cmath>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

// The defaults, shadow and highlight both 1, are the neutral case for which check_params returns
// false.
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

// Reads the six parameters with the same defaults that declare_params gives. It raises on an
// invalid value and returns false when there is nothing to do. The B0 and threshold checks come
// after the neutral test, so a neutral request returns false even for an image whose B0 is above
// the shadow threshold.
bool _shadow_highlight2_base::check_params(const image::_internal_image& image,
                                           const _config_params& params) {
    const float radius = params.get_float_or("radius", 20.0f);
    const float shadow = params.get_float_or("shadow", 1.0f);
    const float highlight = params.get_float_or("highlight", 1.0f);
    const float shadow_threshold = params.get_float_or("shadow-threshold", 0.4f);
    const float highlight_threshold = params.get_float_or("highlight-threshold", 0.4f);
    const float lcntr_adj = params.get_float_or("lcntr-adj", 1.0f);
    // Written so that NaN fails every check.
    if (!(radius > 0.0f))
        raise_check_failed(ZEL_HERE, "Shadow/Highlight2 radius should be positive");
    if (!(shadow > 0.0f))
        raise_check_failed(ZEL_HERE, "Shadow/Highlight2 shadow should be positive");
    if (!(highlight > 0.0f))
        raise_check_failed(ZEL_HERE, "Shadow/Highlight2 highlight should be positive");
    // FLT_MIN is tiny, so in practice only values of exactly 1 count. For example, shadow 1 with
    // highlight 1 returns false, while shadow 1.2 goes on to the checks below.
    if (std::fabs(shadow - 1.0f) <= FLT_MIN && std::fabs(highlight - 1.0f) <= FLT_MIN) return false;
    // With the default threshold of 0.4, the image's B0 must be at most 0.4. A NaN threshold fails
    // here.
    if (!(image.get_B0() <= shadow_threshold))
        raise_check_failed(ZEL_HERE,
                           "Shadow/Highlight2 can't be applied to this image (Midtone is too low)");
    // Equal thresholds pass, as the defaults 0.4 and 0.4 do.
    if (!(shadow_threshold <= highlight_threshold))
        raise_check_failed(ZEL_HERE,
                           "Shadow/Highlight2 highlihgt-threshold should be greater or equal to "
                           "shadow-threshold");
    if (!(lcntr_adj > 0.0f))
        raise_check_failed(ZEL_HERE, "Shadow/Highlight2 lcntr-adj should be positive");
    // True only when every value is valid and at least one of shadow and highlight differs from 1.
    return true;
}

}  // namespace zel::transformation
