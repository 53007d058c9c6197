// The tone pass shared by the local-contrast kernels: each pixel's log
// brightness moves by gamma relative to the log brightness of its average.
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/local_contrast.h>

#include <cfloat>
#include <cmath>

#include "transform/detail/local_contrast_tone.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

using local_contrast::tone;

// The row worker handed to parallel_for. Each call tones rows [begin, end) of the plane, reading
// the same rows of the average and the mask, so calls on disjoint ranges write disjoint rows.
class _local_contrast_runner {
public:
    _local_contrast_runner(_channel<float>& plane, const _channel<float>& average,
                           const _channel<float>* mask, float gamma, float bmax,
                           const _task_progress_counter& counter)
        : plane_(&plane),
          average_(&average),
          mask_(mask),
          gamma_(gamma),
          bmax_(bmax),
          counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        for (int row = begin; row < end; ++row) {
            // Progress moves one step per row, before that row's work.
            counter_.step();
            float* b = (*plane_)[row];
            const float* a = (*average_)[row];
            const float* w = mask_ ? (*mask_)[row] : nullptr;
            if (!w) {
                // Rows without a mask use tone_row, which takes the eight-lane path where the
                // processor allows.
                local_contrast::tone_row(b, a, width, gamma_, bmax_);
                continue;
            }
            for (int i = 0; i < width; ++i) {
                // A zero, negative or NaN weight leaves the pixel as it is. Otherwise the pixel is
                // blended: w = 0.25, b = 2 and h = 4 give 2 * 0.75 + 4 * 0.25 = 2.5.
                if (!(w[i] > 0.0f)) continue;
                const float h = tone(a[i], b[i], gamma_, bmax_);
                b[i] = b[i] * (1.0f - w[i]) + h * w[i];
            }
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* average_;
    const _channel<float>* mask_;
    float gamma_;
    float bmax_;
    // Mutable because operator() is const but step() changes the counter.
    mutable _task_progress_counter counter_;
};

}  // namespace

void local_contrast_apply_average(image::_internal_image* image, _task_controller* controller,
                                  const _channel<float>& average, float gamma, float /*threshold*/,
                                  const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    // clang-format off
    ZEL_ASSERT(( average.width() == plane.width() ) && ( average.height() == plane.height() ));
    // clang-format on
    const double B0 = image->get_B0();
    // bmax is the ceiling that tone() clamps every result to, derived from the image's reference
    // brightness B0.
    const float bmax = local_contrast::tone_bmax(B0);
    // The counter expects one step per row of the plane.
    const _task_progress_counter counter(progress, plane.height());
    threads::parallel_for(0, plane.height(),
                          _local_contrast_runner(plane, average, mask, gamma, bmax, counter));
}

}  // namespace zel::transformation
