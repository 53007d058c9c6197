// The averaging radius and the global gamma of the dynamic range mappings.
#include <zel/image/internal_image.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cmath>

#include "transform/tone/wand_support.h"

namespace zel::transformation {

// For example, a 1000 × 3000 image gives 10, clamped to 20, and 6000 × 4000 gives 40.
float wand_mask_radius(const image::_internal_image& image) {
    const _channel<float>& plane = image.get_channel_B();
    const float R = 0.01f * static_cast<float>(std::min(plane.width(), plane.height()));
    return std::clamp(R, 20.0f, 100.0f);
}

float wand_contrast_gamma(const image::_internal_image& image, float contrast) {
    const float bmax = wand::plane_max(image.get_channel_B());
    // A brightest lin-log value of 1.001 or less, or NaN, gives gamma 1 and avoids dividing by
    // about zero.
    if (!(bmax - 1.0f > 0.001f)) return 1.0f;
    // For example, contrast 1000 gives ln 62.5 − 1 ≈ 3.135, and with bmax 3 the gamma is about
    // 1.57.
    return (std::log(contrast * 0.0625f) - 1.0f) / (bmax - 1.0f);
}

}  // namespace zel::transformation
