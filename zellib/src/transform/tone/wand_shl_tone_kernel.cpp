// The tone curve of the shadow/highlight dynamic range mappings
// (wand_shl_curve.h) over the image, and its finishing passes.
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/local_contrast.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "transform/framework/framework.h"
#include "transform/tone/wand_shl_curve.h"
#include "transform/tone/wand_support.h"

namespace zel::transformation {

namespace {

using wand::_shl_curve;

// Applies one shared curve to a band of rows for parallel_for; each call writes only the rows in
// its own range.
class _shl_runner {
public:
    _shl_runner(_channel<float>& plane, const _channel<float>& average, const _shl_curve& curve,
                const _task_progress_counter& counter)
        : plane_(&plane), average_(&average), curve_(curve), counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        const _shl_curve& c = curve_;
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* Y = (*plane_)[row];
            const float* A = (*average_)[row];
            for (int i = 0; i < width; ++i) {
                const float y = Y[i];
                const float a = A[i];
                // Zero, negative and subnormal pixels stay as they are, since the curve needs y at
                // least FLT_MIN; a NaN pixel passes this test and the curve turns it into 0.
                if (y < FLT_MIN) continue;
                Y[i] = c(y, a);
            }
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* average_;
    _shl_curve curve_;
    // Mutable because operator() is const while step advances the counter.
    mutable _task_progress_counter counter_;
};

}  // namespace

void wand_shl_tone_kernel(image::_internal_image* image, _task_controller* controller,
                          const _channel<float>& average, float contrast, float Bmax) {
    _task_controller& progress = framework::controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    const int width = plane.width();
    const int height = plane.height();
    // An empty plane returns without reporting any progress.
    if (width < 1 || height < 1) return;
    // clang-format off
    ZEL_ASSERT(( average.width() == width ) && ( average.height() == height ));
    // clang-format on

    const float m = static_cast<float>(wand::plane_mean(average));
    const float M = wand::plane_max(average);
    // The curve needs m at least 1; a smaller or NaN mean leaves the image untouched and skips
    // every later pass.
    if (!(m >= 1.0f)) {
        progress.set_progress(1.0f);
        return;
    }
    // For example, with contrast 1000, Lmax is 3.749 and Lmid is 1.874; m = 2 gives gs = 0.874,
    // and M = 5 gives gh = 0.625.
    const _shl_curve curve = _shl_curve::make(m, M, contrast);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.25f);
        const _task_progress_counter counter(stage, height);
        threads::parallel_for(0, height, _shl_runner(plane, average, curve, counter));
    }

    {
        const float B0 = image->get_B0();
        // For example, with contrast 1000, Bmax 1.416372 and B0 1, this is log2(0.0906) - 1, about
        // -4.46 stops.
        const float EV = std::log2(64.0f * Bmax / (contrast * B0)) - 1.0f;
        // The exposure step takes no share of the reported progress.
        _task_controller_dummy dummy;
        wand::expose(image, &dummy, EV);
    }

    // A 4000x3000 image gives 75; any short side below 800 gives the floor of 20.
    const float R2 = std::max(0.025f * static_cast<float>(std::min(width, height)), 20.0f);
    {
        _task_controller_scaled stage(progress, 0.25f, 0.5f);
        local_contrast3_kernel(image, &stage, R2, 1.2f, 0.0f, 0.1f, 10.0f, nullptr, 3.0f);
    }
    {
        _task_controller_scaled stage(progress, 0.5f, 0.75f);
        // Runs after the wide pass at R2 and repeats it at a fine radius of 0.4.
        local_contrast3_kernel(image, &stage, 0.4f, 2.5f, 0.0f, 0.1f, 10.0f, nullptr, 3.0f);
    }
    _task_controller_scaled stage(progress, 0.75f, 1.0f);
    // Chroma comes last, after both contrast passes.
    wand::chroma(image, &stage, 1.05f);
}

}  // namespace zel::transformation
