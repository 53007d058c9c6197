// "nr-chromatic": joint bilateral smoothing of the chromatic planes e and f.
// A neighbour's weight compares brightness and chroma, the chroma of pixels
// with b < 1 scaled by b so that colour differences in the dark count less.
// Every row reads e and f from copies taken before the run; B is not changed.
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

// The name under which this member describes itself in the catalogue.
constexpr const char* NR_CHROMATIC_NAME = "nr-chromatic";

// The chroma coordinate as the weights compare it: scaled by b where b < 1.
inline float weighted(float chroma, float b) noexcept { return b < 1.0f ? b * chroma : chroma; }

// A callable for threads::parallel_for that smooths rows [begin, end) of e and f. It reads only B
// and the copies e_before and f_before, so rows split over threads do not depend on each other's
// output.
class _nr_chromatic_runner {
public:
    // B and the two copies are only read; e and f are only written. e and f must be planes other
    // than the copies, or a row would read neighbours that are already smoothed.
    struct _planes {
        const _channel<float>* B;
        const _channel<float>* e_before;
        const _channel<float>* f_before;
        _channel<float>* e;
        _channel<float>* f;
    };

    _nr_chromatic_runner(const _planes& planes, const _task_progress_counter& counter,
                         const _exp_table& range, const _nr_window& window,
                         const _channel<float>* mask)
        : planes_(planes), counter_(counter), range_(&range), window_(&window), mask_(mask) {}

    void operator()(int begin, int end) const {
        const _channel<float>& B = *planes_.B;
        const _channel<float>& e0 = *planes_.e_before;
        const _channel<float>& f0 = *planes_.f_before;
        const int width = B.width();
        const int height = B.height();
        // dy_first and dy_last clip the window to the image rows: with n = 7, row 0 gets dy_first
        // = 0, and with height 10, row 8 gets dy_last = 1.
        const int n = window_->half_width();
        // Brightness differences are scaled by 0.3 before squaring, so in q a brightness step
        // weighs 0.09 of an equal chroma step.
        const double brightness_scale = static_cast<double>(0.3f);
        for (int y = begin; y < end; ++y) {
            counter_.step();
            float* e_out = (*planes_.e)[y];
            float* f_out = (*planes_.f)[y];
            // Without a mask every pixel gets the full weight 1.
            const float* w_row = mask_ ? (*mask_)[y] : nullptr;
            const int dy_first = std::max(-n, -y);
            const int dy_last = std::min(n, height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const float w = w_row ? w_row[x] : 1.0f;
                // A skipped pixel keeps its value, because e and f still hold the values the
                // copies were taken from.
                if (w <= 0.0f) continue;  // a NaN weight is processed
                const float b_c = B[y][x];
                const float e_c = e0[y][x];
                const float f_c = f0[y][x];
                // The centre's own brightness scales its chroma: b_c = 0.5 and e_c = 0.2 give E_c
                // = 0.1.
                const float E_c = weighted(e_c, b_c);
                const float F_c = weighted(f_c, b_c);
                float sum = 0.0f;
                float sum_e = 0.0f;
                float sum_f = 0.0f;
                for (int dy = dy_first; dy <= dy_last; ++dy) {
                    // A negative reach means no offset in this row has a non-zero spatial weight.
                    const int reach = window_->reach(dy);
                    if (reach < 0) continue;
                    const float* b_row = B[y + dy];
                    const float* e_row = e0[y + dy];
                    const float* f_row = f0[y + dy];
                    // The column range is clipped both to the disc's reach and to the image
                    // columns.
                    const int dx_last = std::min(reach, width - 1 - x);
                    for (int dx = std::max(-reach, -x); dx <= dx_last; ++dx) {
                        const int i = x + dx;
                        const float b_n = b_row[i];
                        const float e_n = e_row[i];
                        const float f_n = f_row[i];
                        const float db = static_cast<float>(brightness_scale * (b_n - b_c));
                        // Each neighbour's chroma is scaled by that neighbour's own brightness,
                        // not by the centre's.
                        const float dE = weighted(e_n, b_n) - E_c;
                        const float dF = weighted(f_n, b_n) - F_c;
                        // q joins the brightness and scaled-chroma differences into one squared
                        // distance for the range weight. The sums below add the unscaled e_n and
                        // f_n, so the scaling changes only the weights.
                        const float q = db * db + dE * dE + dF * dF;
                        const float weight = range_->weight(q) * window_->weight(dx, dy);
                        sum += weight;
                        sum_e += weight * e_n;
                        sum_f += weight * f_n;
                    }
                }
                // Blends the weighted average with the old value by the mask weight: w = 0.25,
                // average 0.4 and e_c = 0.2 give 0.1 + 0.15 = 0.25.
                e_out[x] = w * sum_e / sum + (1.0f - w) * e_c;
                // The same blend for f.
                f_out[x] = (1.0f / sum) * (w * sum_f) + (1.0f - w) * f_c;
            }
        }
    }

private:
    _planes planes_;
    // Held by value and mutable, so that the const call operator can step it.
    mutable _task_progress_counter counter_;
    const _exp_table* range_;
    const _nr_window* window_;
    const _channel<float>* mask_;
};

}  // namespace

// Runs the smoothing: it checks the mask against e, returns on an empty image, builds the range
// table and the window, copies e and f, and then processes every row in parallel.
void nr_chromatic_kernel(image::_internal_image* image, _task_controller* controller, float radius,
                         float sigma, const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& e = image->get_channel_e();
    _channel<float>& f = image->get_channel_f();
    check_mask(mask, e);
    // check_mask comes first, so a mask of the wrong size is refused even for an empty image.
    if (e.width() == 0 || e.height() == 0) return;
    const _task_progress_counter counter(progress, e.height());
    // sigma is taken in hundredths: the default 8 gives 0.08.
    const _exp_table range(sigma * 0.01f);
    // The longest side bounds the window half-width.
    const _nr_window window(radius, std::max(e.width(), e.height()));
    // The copies are taken before any row is written, so every row sees the same unsmoothed
    // chroma.
    const _channel<float> e_before(e);
    const _channel<float> f_before(f);
    const _nr_chromatic_runner::_planes planes{&image->get_channel_B(), &e_before, &f_before, &e,
                                               &f};
    threads::parallel_for(0, e.height(),
                          _nr_chromatic_runner(planes, counter, range, window, mask));
}

// The declared defaults match those that apply falls back to.
_config_node _nr_chromatic::describe() const {
    _config_node node = make_node(NR_CHROMATIC_NAME, "Color noise reduction");
    declare_float(node, "radius", "neigbourhoud radius, pixels, radius > 0", 3.0f);
    declare_float(node, "sigma", "color noise level, in MacAdam units, sigma > 0", 8.0f);
    return node;
}

void _nr_chromatic::apply(image::_internal_image* image, const _config_params& params,
                          _task_controller* controller) const {
    const float radius = params.get_float_or("radius", 3.0f);
    const float sigma = params.get_float_or("sigma", 8.0f);
    // The negated test also refuses NaN, zero, negative values and values no larger than FLT_MIN.
    if (!(radius > FLT_MIN)) raise_check_failed(ZEL_HERE, "nr-chromatic radius should be positive");
    if (!(sigma > FLT_MIN)) raise_check_failed(ZEL_HERE, "nr-chromatic sigma should be positive");
    nr_chromatic_kernel(image, controller, radius, sigma, read_mask(params));
}

}  // namespace zel::transformation
