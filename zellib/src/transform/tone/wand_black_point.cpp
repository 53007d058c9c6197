// The black point of the shadow/highlight dynamic range mappings: white is
// removed in proportion to the darkest local average of the brightness
// relative to the mean one.
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/bleaching.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "transform/framework/framework.h"
#include "transform/tone/wand_support.h"

namespace zel::transformation {

void wand_black_point(image::_internal_image* image, _task_controller* controller, float radius) {
    _task_controller& progress = framework::controller_or_dummy(controller);
    const _channel<float>& plane = image->get_channel_B();
    _channel<float> average(0, 0);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.5f);
        average.gauss_average(plane, stage, radius);
    }
    float minimum = FLT_MAX;
    for (int row = 0; row < average.height(); ++row) {
        const float* a = average[row];
        for (int i = 0; i < average.width(); ++i) minimum = std::min(minimum, a[i]);
    }
    const double mean = wand::plane_mean(average);
    _task_controller_scaled stage(progress, 0.5f, 1.0f);
    const double white = -static_cast<double>(minimum) / mean;
    // A black image has no mean to measure against: nothing to remove.
    if (!std::isfinite(white)) {
        stage.set_progress(1.0f);
        return;
    }
    bleaching_baverage_kernel(image, &stage, static_cast<float>(white), nullptr);
}

}  // namespace zel::transformation
