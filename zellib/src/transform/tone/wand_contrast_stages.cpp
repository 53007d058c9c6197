/*
 * Runs the four stages shared by the contrast family of dynamic range mappings. They are a global
 * contrast pass with a gamma taken from the unchanged image, an exposure that brings the brightest
 * pixel to Bmax, two local-contrast passes through the supplied pass, and a chroma step of 1.1.
 * Each stage reports through a scaled slice of the one controller, bounded by s1, s2 and s3. The
 * exposure takes no slice and runs under a dummy controller.
 */
#include "transform/tone/wand_contrast_stages.h"

#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/tone.h>
#include <zel/transformation/wand.h>

#include <cmath>

#include "transform/framework/framework.h"
#include "transform/tone/wand_support.h"

namespace zel::transformation::wand {

void run_contrast_family(image::_internal_image* image, _task_controller* controller,
                         float contrast, float Bmax, const local_contrast_pass& pass, float s1,
                         float s2, float s3) {
    _task_controller& progress = framework::controller_or_dummy(controller);
    // Measured before any stage runs. Later stages change the brightness this value depends on.
    const float gamma = wand_contrast_gamma(*image, contrast);
    {
        _task_controller_scaled stage(progress, 0.0f, s1);
        contrast_kernel(image, &stage, gamma, 0.4f, nullptr);
    }
    // For example, a gamma of 2 gives gamma2 = 0.5 + 0.25 = 0.75.
    const float gamma2 = 1.0f / gamma + 0.25f;

    // The brightest pixel's linear brightness becomes Bmax.
    {
        // Measured after the contrast stage, in lin-log form, and turned back into linear
        // brightness by B0 × exp(bmax − 1).
        const double bmax = plane_max(image->get_channel_B());
        const double B0 = image->get_B0();
        const float quotient =
            static_cast<float>(static_cast<double>(Bmax) / (B0 * std::exp(bmax - 1.0)));
        // Base-2 logarithm, so EV counts stops. For example, a quotient of 4 gives EV 2.
        const float EV = std::log(quotient) / static_cast<float>(std::log(2.0));
        _task_controller_dummy dummy;
        expose(image, &dummy, EV);
    }

    // 1% of the shorter side, clamped to the range 20 to 100.
    const float R = wand_mask_radius(*image);
    {
        _task_controller_scaled stage(progress, s1, s2);
        pass(image, &stage, R, gamma2);
    }
    {
        _task_controller_scaled stage(progress, s2, s3);
        // The second pass is small-scale, with radius 0.4 and gamma 2.
        pass(image, &stage, 0.4f, 2.0f);
    }
    _task_controller_scaled stage(progress, s3, 1.0f);
    chroma(image, &stage, 1.1f);
}

}  // namespace zel::transformation::wand
