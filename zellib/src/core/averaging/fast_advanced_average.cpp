// The fast edge-preserving average: the bilateral average of a
// box-downsampled copy, interpolated back to full size where a sample agrees
// with the downsampled image and evaluated directly against the small image
// where it does not.
#include "core/averaging/averaging.h"

#include <utility>

#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

namespace zel::image::averaging {

namespace {

// Fills a band of destination rows for threads::parallel_for; each copy carries the shared inputs,
// its own progress counter and the destination view.
class _fast_advanced_average_filler {
public:
    // Read-only parameters shared by every row: the source, the box-downsampled plane, its
    // bilateral average, the kernel and range weights, and the CPU flags the caller detected once.
    struct _inputs {
        _const_plane source;
        _const_plane small;
        _const_plane small_filtered;
        const _gauss_kernel_2d* kernel;
        const _range_weights* range;
        float tolerance;
        int d;
        _const_plane mask;
        // False when no mask was given; mask is then a default plane and is never read.
        bool masked;
        bool sse;
        bool avx2;
    };

    _fast_advanced_average_filler(const _inputs& in, _task_progress_counter counter,
                                  _plane destination)
        : in_(in), counter_(std::move(counter)), destination_(destination) {}

    void operator()(int begin, int end) {
        const int w = destination_.width;
        const int ws = in_.small.width;
        const int hs = in_.small.height;
        // Per-column interpolation axes are computed once per band and reused for every row in it.
        const _column_lookups columns(w, in_.d, ws);
        for (int y = begin; y < end; ++y) {
            counter_.step();
            const float v_small = small_coordinate(y, in_.d);
            const _bilinear_axis row = bilinear_axis(v_small, hs);
            const int sy = small_index(v_small, hs);
            const float* src = in_.source.row(y);
            const float* m = in_.masked ? in_.mask.row(y) : nullptr;
            float* out = destination_.row(y);
            for (int x = 0; x < w; ++x) {
                const float weight = m ? m[x] : 1.f;
                const float v = src[x];
                // Written as !(weight > 0) so zero, negative and NaN mask weights all copy the
                // source sample unchanged.
                if (!(weight > 0.f)) {
                    out[x] = v;
                    continue;
                }
                const _bilinear_axis& col = columns.axis[x];
                const float guess = bilinear_sample(in_.small, col, row);
                float e;
                // Strict comparison: a tolerance of 0 always takes the direct path, as does a NaN
                // difference; with tolerance 0.05, v = 0.50 and guess 0.52 the difference 0.02
                // selects the interpolated filtered value.
                if (in_.tolerance > std::fabs(v - guess)) {
                    e = bilinear_sample(in_.small_filtered, col, row);
                } else {
                    // The direct path averages the small plane around the small sample at or
                    // before this position, weighting its neighbours by their distance from the
                    // full-resolution value v.
                    const int sx = small_index(small_coordinate(x, in_.d), ws);
                    e = bilateral_sample(in_.small, sx, sy, *in_.kernel, *in_.range, v, in_.sse, in_.avx2);
                }
                // With a mask, e.g. weight 0.25, e = 0.8 and v = 0.4 give 0.2 + 0.3 = 0.5.
                out[x] = m ? weight * e + (1.f - weight) * v : e;
            }
        }
    }

private:
    // The small sample at or left of (above) a small coordinate, kept inside
    // the plane.
    static int small_index(float u, int size) {
        // !(f > 0) sends negative and NaN coordinates to 0; e.g. u = -0.3 gives 0, u = 2.6 gives
        // 2, and u = 7.9 with size 5 gives 4.
        const float f = std::floor(u);
        if (!(f > 0.f))
            return 0;
        return f < static_cast<float>(size - 1) ? static_cast<int>(f) : size - 1;
    }

    _inputs in_;
    _task_progress_counter counter_;
    _plane destination_;
};

}  // namespace

void fast_advanced_average_into(_const_plane source, float radius, float threshold,
                                float tolerance, float downsampling,
                                const _const_plane* mask, _plane destination,
                                _task_controller& controller) {
    ZEL_ASSERT(( source.width == destination.width ) && ( source.height == destination.height ));
    const int w = source.width;
    const int h = source.height;
    // The reduction's plan fixes the factor d and the radius used on the small plane.
    const _downsampled_source reduced(source, radius, downsampling, controller);
    const _downsampling& plan = reduced.plan;
    const int d = plan.factor;
    const int ws = reduced.width;
    const int hs = reduced.height;
    const _const_plane small = reduced.plane();

    // std::max with 1 keeps the second kernel argument at least 1 even when the reduced plane is
    // empty.
    const _gauss_kernel_2d kernel(plan.radius, std::max({ws, hs, 1}));
    const _range_weights range(1.f / threshold);
    // Checked only after the kernel and range weights are built; an empty source leaves
    // destination untouched.
    if (w == 0 || h == 0)
        return;
    if (d == 1) {
        // Without downsampling the guess is the sample itself, so both
        // branches give the edge-aware average of the source (the direct one
        // has a zero centre correction): compute it once, in place.
        _task_controller_scaled stage(controller, 0.1f, 1.f);
        advanced_average_into(source, stage, kernel, range, mask, destination);
        return;
    }
    // The bilateral average is computed once at reduced size, then bilinearly interpolated
    // wherever a sample agrees with its guess.
    _channel<float> small_filtered = scratch_channel(ws, hs);
    {
        _task_controller_scaled stage(controller, 0.1f, 0.5f);
        // No mask here: the mask blends only at full resolution, in the filler.
        advanced_average_into(small, stage, kernel, range, nullptr, view(small_filtered));
    }
    // Progress runs 0.1 to 0.5 for the small average and 0.5 to 1 for the full-size rows.
    _task_controller_scaled stage(controller, 0.5f, 1.f);
    _fast_advanced_average_filler::_inputs in{source,     small, view(std::as_const(small_filtered)),
                                              &kernel,    &range, tolerance,
                                              d,          mask ? *mask : _const_plane(),
                                              mask != nullptr, utils::has_sse(),
                                              utils::has_avx2_fma()};
    // Rows 0..h are split into bands; each band steps its counter once per row.
    threads::parallel_for(0, h, _fast_advanced_average_filler(in, _task_progress_counter(stage, h),
                                                              destination));
}

}  // namespace zel::image::averaging

namespace zel {

template <typename T>
void _channel<T>::fast_advanced_average(const _channel& source, _task_controller& controller,
                                        float radius, float threshold, float tolerance,
                                        float downsampling)
    requires std::is_same_v<T, float>
{
    fast_advanced_average(source, controller, radius, threshold, tolerance, downsampling, nullptr);
}

template <typename T>
void _channel<T>::fast_advanced_average(const _channel& source, _task_controller& controller,
                                        float radius, float threshold, float tolerance,
                                        float downsampling, const _channel* mask)
    requires std::is_same_v<T, float>
{
    using namespace image::averaging;
    fill_channel(*this, source, mask, [&](const _channel& src, const _channel* m) {
        // mask_plane lives until the call returns, so the pointer taken to it stays valid
        // throughout that call.
        const _const_plane mask_plane = m ? view(*m) : _const_plane();
        fast_advanced_average_into(view(src), radius, threshold, tolerance, downsampling,
                                   m ? &mask_plane : nullptr, view(*this), controller);
    });
}

// Instantiated for float only, the one type the requires clause admits.
template void _channel<float>::fast_advanced_average(const _channel&, _task_controller&, float,
                                                     float, float, float);
template void _channel<float>::fast_advanced_average(const _channel&, _task_controller&, float,
                                                     float, float, float, const _channel*);

}  // namespace zel
