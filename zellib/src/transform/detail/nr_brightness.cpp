// "nr-brightness": edge-preserving (bilateral) smoothing of the brightness
// plane. Every row reads a copy of the plane taken before the run, so the
// result does not depend on the order in which rows are done.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/noise.h>

#include <algorithm>
#include <cfloat>

#include "transform/detail/exp_table.h"
#include "transform/detail/nr_window.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* NR_BRIGHTNESS_NAME = "nr-brightness";

// The row worker for parallel_for. For each pixel of rows [begin, end) it computes the mean over
// the window, weighted by the window and by the closeness of brightness. It reads only the copy
// source_ and writes only destination_, the live plane.
class _nr_brightness_runner {
public:
    _nr_brightness_runner(_channel<float>& destination, const _channel<float>& source,
                          const _task_progress_counter& counter, const _exp_table& range,
                          const _nr_window& window, const _channel<float>* mask)
        : destination_(&destination),
          source_(&source),
          counter_(counter),
          range_(&range),
          window_(&window),
          mask_(mask) {}

    void operator()(int begin, int end) const {
        const _channel<float>& source = *source_;
        const int width = source.width();
        const int height = source.height();
        const int n = window_->half_width();
        // Range weighting: a difference d gives q = 0.09 d^2. With sigma 8 (s = 0.08, k = 156.25),
        // d = 0.1 gives index 144, so the weight is e^(-2.25). Any d of about 0.267 or more falls
        // past the table and gets weight 0.
        const double scale = static_cast<double>(0.09f);
        for (int y = begin; y < end; ++y) {
            counter_.step();
            float* out = (*destination_)[y];
            const float* w_row = mask_ ? (*mask_)[y] : nullptr;
            // dy and dx are clipped to the image, so edge pixels average over a smaller window
            // with no padding.
            const int dy_first = std::max(-n, -y);
            const int dy_last = std::min(n, height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const float w = w_row ? w_row[x] : 1.0f;
                // A skipped pixel keeps its value, because destination is the plane itself.
                if (w <= 0.0f) continue;  // a NaN weight is processed
                const float c = source[y][x];
                float sum = 0.0f;
                float sum_v = 0.0f;
                for (int dy = dy_first; dy <= dy_last; ++dy) {
                    // reach(dy) is the largest |dx| the window covers on row dy.
                    const int reach = window_->reach(dy);
                    if (reach < 0) continue;
                    const float* row = source[y + dy];
                    const int dx_last = std::min(reach, width - 1 - x);
                    for (int dx = std::max(-reach, -x); dx <= dx_last; ++dx) {
                        const float v = row[x + dx];
                        // The difference and q are formed in double, so a huge difference reaches
                        // weight()'s range test as a large finite value.
                        const double diff = static_cast<double>(v - c);
                        const float weight =
                            range_->weight(diff * (diff * scale)) * window_->weight(dx, dy);
                        sum += weight;
                        sum_v += weight * v;
                    }
                }
                // The pixel is blended between the weighted mean and its own value: w = 1 gives
                // the mean, and w = 0.5 gives halfway.
                out[x] = sum_v * w / sum + (1.0f - w) * c;
            }
        }
    }

private:
    _channel<float>* destination_;
    const _channel<float>* source_;
    mutable _task_progress_counter counter_;
    const _exp_table* range_;
    const _nr_window* window_;
    const _channel<float>* mask_;
};

}  // namespace

void nr_brightness_kernel(image::_internal_image* image, _task_controller* controller, float radius,
                          float sigma, const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    // An empty plane returns before the table, the window and the copy are built.
    if (plane.width() == 0 || plane.height() == 0) return;
    const _task_progress_counter counter(progress, plane.height());
    // s = sigma / 100; for example, sigma 8 gives s = 0.08.
    const _exp_table range(sigma * 0.01f);
    const _nr_window window(radius, std::max(plane.width(), plane.height()));
    // The copy is taken before any row is written, and the runner reads only it.
    const _channel<float> source(plane);
    threads::parallel_for(0, plane.height(),
                          _nr_brightness_runner(plane, source, counter, range, window, mask));
}

_config_node _nr_brightness::describe() const {
    _config_node node = make_node(NR_BRIGHTNESS_NAME, "Color noise reduction");
    declare_float(node, "radius", "neigbourhoud radius, pixels, radius > 0", 3.0f);
    declare_float(node, "sigma", "color noise level, in MacAdam units, sigma > 0", 8.0f);
    return node;
}

void _nr_brightness::apply(image::_internal_image* image, const _config_params& params,
                           _task_controller* controller) const {
    const float radius = params.get_float_or("radius", 3.0f);
    const float sigma = params.get_float_or("sigma", 8.0f);
    // Written so that NaN fails. Values at or below FLT_MIN are refused as well as non-positive
    // ones.
    if (!(radius > FLT_MIN))
        raise_check_failed(ZEL_HERE, "nr-brightness radius should be positive");
    if (!(sigma > FLT_MIN)) raise_check_failed(ZEL_HERE, "nr-brightness sigma should be positive");
    nr_brightness_kernel(image, controller, radius, sigma, read_mask(params));
}

}  // namespace zel::transformation
