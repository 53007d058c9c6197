#include "transform/tone/wand_support.h"

#include <zel/config_params.h>
#include <zel/threads.h>
#include <zel/transformation/tone.h>
#include <zel/transformation/transform_driver.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace zel::transformation::wand {

float plane_max(const _channel<float>& plane) {
    const int height = plane.height();
    const int width = plane.width();
    std::vector<float> rows(static_cast<std::size_t>(height), -FLT_MAX);
    threads::parallel_for(0, height, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const float* p = plane[row];
            float m = -FLT_MAX;
            for (int i = 0; i < width; ++i)
                if (p[i] > m) m = p[i];
            rows[static_cast<std::size_t>(row)] = m;
        }
    });
    float m = -FLT_MAX;
    for (float r : rows) m = std::max(m, r);
    return m;
}

double plane_mean(const _channel<float>& plane) {
    const int height = plane.height();
    const int width = plane.width();
    if (plane.size() == 0) return 0.0;
    // Per-row sums added in row order, so the mean does not depend on the
    // number of threads.
    std::vector<double> rows(static_cast<std::size_t>(height), 0.0);
    threads::parallel_for(0, height, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const float* p = plane[row];
            double s = 0.0;
            for (int i = 0; i < width; ++i) s += p[i];
            rows[static_cast<std::size_t>(row)] = s;
        }
    });
    double sum = 0.0;
    for (double r : rows) sum += r;
    return sum / static_cast<double>(plane.size());
}

void expose(image::_internal_image* image, _task_controller* controller, float EV) {
    if (std::isnan(EV)) EV = 0.0f;
    EV = std::clamp(EV, -256.0f, 256.0f);
    brightness_kernel(image, controller, EV, nullptr);
}

void chroma(image::_internal_image* image, _task_controller* controller, float gain) {
    _config_params params;
    params.set_float("chroma.gain", gain);
    const _transform_driver driver;
    driver.run("chroma", image, params, controller);
}

}  // namespace zel::transformation::wand
