// The edge-preserving (bilateral) average of a plane at full resolution.
#include "core/averaging/averaging.h"

#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

namespace zel::image::averaging {

namespace {

// The row body for parallel_for. It holds plane views and pointers to the kernel and range
// weights, so those must outlive the call. masked_ records whether a mask was given, because an
// empty plane stands in for a missing one.
class _convolve_2d {
public:
    _convolve_2d(_const_plane source, _task_progress_counter counter, _plane destination,
                 const _gauss_kernel_2d& kernel, const _range_weights& range,
                 const _const_plane* mask, bool sse, bool avx2)
        : source_(source), counter_(std::move(counter)), destination_(destination),
          kernel_(&kernel), range_(&range), mask_(mask ? *mask : _const_plane()),
          masked_(mask != nullptr), sse_(sse), avx2_(avx2) {}

    void operator()(int begin, int end) {
        const int w = source_.width;
        for (int y = begin; y < end; ++y) {
            // One progress step is made per row, matching the counter's height steps.
            counter_.step();
            const float* in = source_.row(y);
            float* out = destination_.row(y);
            if (!masked_) {
                for (int x = 0; x < w; ++x)
                    out[x] = bilateral_sample(source_, x, y, *kernel_, *range_, in[x], sse_, avx2_);
                continue;
            }
            const float* m = mask_.row(y);
            for (int x = 0; x < w; ++x) {
                // A mask weight ≤ 0 or NaN keeps the source sample and skips the bilateral sum.
                // Otherwise the result is blended, unclamped above 1. Example: m=0.25, in=1 and
                // e=3 give 0.75+0.75=1.5.
                if (!(m[x] > 0.f)) {
                    out[x] = in[x];
                    continue;
                }
                const float e = bilateral_sample(source_, x, y, *kernel_, *range_, in[x], sse_, avx2_);
                out[x] = (1.f - m[x]) * in[x] + m[x] * e;
            }
        }
    }

private:
    _const_plane source_;
    _task_progress_counter counter_;
    _plane destination_;
    const _gauss_kernel_2d* kernel_;
    const _range_weights* range_;
    _const_plane mask_;
    bool masked_;
    bool sse_;
    bool avx2_;
};

}  // namespace

// Both planes must have the same size. An empty plane returns before any work is scheduled. SSE
// and AVX2 support is detected at run time and passed to every row.
void advanced_average_into(_const_plane source, _task_controller& controller,
                           const _gauss_kernel_2d& kernel, const _range_weights& range,
                           const _const_plane* mask, _plane destination) {
    ZEL_ASSERT(source.width == destination.width);
    ZEL_ASSERT(source.height == destination.height);
    if (source.width == 0 || source.height == 0)
        return;
    threads::parallel_for(0, source.height,
                          _convolve_2d(source, _task_progress_counter(controller, source.height),
                                       destination, kernel, range, mask, utils::has_sse(),
                                       utils::has_avx2_fma()));
}

}  // namespace zel::image::averaging

namespace zel {

// Forwards to the masked overload with a null mask.
template <typename T>
void _channel<T>::advanced_average(const _channel& source, _task_controller& controller,
                                   float radius, float threshold)
    requires std::is_same_v<T, float>
{
    advanced_average(source, controller, radius, threshold, nullptr);
}

template <typename T>
void _channel<T>::advanced_average(const _channel& source, _task_controller& controller,
                                   float radius, float threshold, const _channel* mask)
    requires std::is_same_v<T, float>
{
    using namespace image::averaging;
    fill_channel(*this, source, mask, [&](const _channel& src, const _channel* m) {
        // The kernel's limit is the longer side, held at 1 or more so that an empty channel still
        // gives a valid limit.
        const _gauss_kernel_2d kernel(radius, std::max({src.width(), src.height(), 1}));
        // The range table takes the inverse threshold; for example, a threshold of 0.5 gives q=2.
        const _range_weights range(1.f / threshold);
        // mask_plane lives until the end of the lambda, so the pointer passed below stays valid
        // for the whole call.
        const _const_plane mask_plane = m ? view(*m) : _const_plane();
        advanced_average_into(view(src), controller, kernel, range, m ? &mask_plane : nullptr,
                              view(*this));
    });
}

// These instantiations exist for float only, matching the requires clause.
template void _channel<float>::advanced_average(const _channel&, _task_controller&, float, float);
template void _channel<float>::advanced_average(const _channel&, _task_controller&, float, float,
                                                const _channel*);

}  // namespace zel
