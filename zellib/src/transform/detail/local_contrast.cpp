// "local-contrast": local contrast around the Gaussian average of the brightness.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/local_contrast.h>

#include <utility>

#include "core/averaging/averaging.h"
#include "transform/detail/local_contrast_tone.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* LOCAL_CONTRAST_NAME = "local-contrast";
}

void local_contrast_kernel(image::_internal_image* image, _task_controller* controller,
                           float radius, float gamma, float threshold,
                           const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    if (!mask) {
        // Each row of the average goes straight into the tone move of its
        // row: no full-size average is kept. The rows arrive once the
        // averaging has read all of the plane, so they are rewritten in place.
        ZEL_ASSERT(plane.buffer().is_loaded());
        const float bmax = local_contrast::tone_bmax(image->get_B0());
        const int width = plane.width();
        const image::averaging::_row_sink sink = [&plane, width, gamma, bmax](int y,
                                                                              const float* a) {
            local_contrast::tone_row(plane[y], a, width, gamma, bmax);
        };
        // Progress as in two passes: the averaging to 0.95, then one step a
        // row for the pass that averages and moves the tones.
        _task_controller_scaled preparation(progress, 0.0f, 0.95f);
        _task_controller_scaled rows(progress, 0.95f, 1.0f);
        image::averaging::gauss_average_rows(image::averaging::view(std::as_const(plane)), radius,
                                             5.f, preparation, rows, sink);
        return;
    }
    _channel<float> average(0, 0);
    {
        _task_controller_scaled phase(progress, 0.0f, 0.95f);
        average.gauss_average(plane, phase, radius, mask);
    }
    _task_controller_scaled phase(progress, 0.95f, 1.0f);
    local_contrast_apply_average(image, &phase, average, gamma, threshold, mask);
}

_config_node _local_contrast::describe() const {
    _config_node node = make_node(LOCAL_CONTRAST_NAME, "Local Contrast using Gaussian average");
    _local_contrast_base::declare_params(node);
    return node;
}

void _local_contrast::apply(image::_internal_image* image, const _config_params& params,
                            _task_controller* controller) const {
    const float radius = params.get_float_or("radius", 0.5f);
    const float gamma = params.get_float_or("gamma", 1.0f);
    const float threshold = params.get_float_or("threshold", 0.0f);
    if (!check(params)) return;
    local_contrast_kernel(image, controller, radius, gamma, threshold, read_mask(params));
}

}  // namespace zel::transformation
