#include "transform/tone/wand_support.h"

#include <zel/config_params.h>
#include <zel/threads.h>
#include <zel/transformation/tone.h>
#include <zel/transformation/transform_driver.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::transformation::wand {

namespace {

// The largest value of a row as the loop "if (p[i] > m) m = p[i]" from
// -FLT_MAX finds it (NaN never taken; of +0 and -0 the first one seen).
float row_max(const float* p, int width) {
    float m = -FLT_MAX;
    int i = 0;
#if defined(__SSE2__)
    // Four running maxima; each lane keeps the rule of the loop. They can
    // only disagree with the loop about the sign of a zero maximum, which
    // the loop then decides.
    __m128 m4 = _mm_set1_ps(-FLT_MAX);
    for (; i + 4 <= width; i += 4) m4 = _mm_max_ps(_mm_loadu_ps(p + i), m4);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m4);
    for (float v : lanes)
        if (v > m) m = v;
    if (m == 0.0f) {
        m = -FLT_MAX;
        i = 0;
    }
#endif
    for (; i < width; ++i)
        if (p[i] > m) m = p[i];
    return m;
}

}  // namespace

float plane_max(const _channel<float>& plane) {
    const int height = plane.height();
    const int width = plane.width();
    std::vector<float> rows(static_cast<std::size_t>(height), -FLT_MAX);
    threads::parallel_for(0, height, [&](int begin, int end) {
        for (int row = begin; row < end; ++row)
            rows[static_cast<std::size_t>(row)] = row_max(plane[row], width);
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
