// The Gaussian average of a plane: a separable Gaussian blur, run on a
// box-downsampled copy for large radii and interpolated back to full size.
#include "core/averaging/averaging.h"

#include <atomic>
#include <cfloat>
#include <cstring>
#include <limits>

#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

namespace zel::image::averaging {

namespace {

// The horizontal pass over rows of the (small) plane. Columns whose window
// leaves the plane use the clipped kernel renormalised to its inside part;
// the others use the full kernel without a division.
class _row_convolver {
public:
    _row_convolver(_const_plane source, _task_progress_counter counter, _plane destination,
                   const _gauss_kernel& kernel, bool sse)
        : source_(source), counter_(std::move(counter)), destination_(destination),
          kernel_(&kernel), sse_(sse) {}

    void operator()(int begin, int end) {
        const int w = source_.width;
        const int n = kernel_->half_width();
        const float* k = kernel_->weights();
        const int taps = 2 * n + 1;
        const bool sse = sse_ && taps > 8;
        for (int y = begin; y < end; ++y) {
            counter_.step();
            const float* in = source_.row(y);
            float* out = destination_.row(y);
            // Clipped windows at both ends (all columns when w < 2n + 1).
            const int left = std::min(n, w);
            const int right = std::max(left, w - n);
            for (int x = 0; x < left; ++x)
                out[x] = clipped_window(in, k, x, n, w);
            for (int x = right; x < w; ++x)
                out[x] = clipped_window(in, k, x, n, w);
            if (sse)
                full_windows_sse(in, k - n, taps, n, right, out);
            else
                full_windows(in, k - n, taps, n, right, out);
        }
    }

private:
    static float clipped_window(const float* in, const float* k, int x, int n, int w) {
        const int lo = std::max(-n, -x);
        const int hi = std::min(n, w - 1 - x);
        float sum = 0.f;
        float norm = 0.f;
        for (int dx = lo; dx <= hi; ++dx) {
            sum += k[dx] * in[x + dx];
            norm += k[dx];
        }
        return sum / norm;
    }

    // Columns [n, end) tap by tap from -n to n. Eight columns are carried
    // along at once so the additions of neighbouring columns overlap; every
    // column still adds its taps in the same order.
    static void full_windows(const float* in, const float* k, int taps, int n, int end,
                             float* out) {
        int x = n;
        for (; x + 8 <= end; x += 8) {
            float acc[8] = {};
            const float* s = in + x - n;
            for (int i = 0; i < taps; ++i) {
                const float wi = k[i];
                for (int j = 0; j < 8; ++j)
                    acc[j] += wi * s[i + j];
            }
            for (int j = 0; j < 8; ++j)
                out[x + j] = acc[j];
        }
        for (; x < end; ++x) {
            const float* s = in + x - n;
            float sum = 0.f;
            for (int i = 0; i < taps; ++i)
                sum += k[i] * s[i];
            out[x] = sum;
        }
    }

    // Columns [n, end), each four taps at a time (the kernel's first tap is
    // 16-byte aligned), then its four partial sums (p0 + p1) + (p2 + p3), then
    // the left-over taps one by one. Four columns are carried along at once.
    static void full_windows_sse(const float* in, const float* k, int taps, int n, int end,
                                 float* out) {
#if ZEL_AVERAGING_SSE
        const int taps4 = taps & ~3;
        int x = n;
        for (; x + 4 <= end; x += 4) {
            const float* s = in + x - n;
            __m128 a0 = _mm_setzero_ps();
            __m128 a1 = _mm_setzero_ps();
            __m128 a2 = _mm_setzero_ps();
            __m128 a3 = _mm_setzero_ps();
            for (int i = 0; i < taps4; i += 4) {
                const __m128 kv = _mm_load_ps(k + i);
                a0 = _mm_add_ps(a0, _mm_mul_ps(kv, _mm_loadu_ps(s + i)));
                a1 = _mm_add_ps(a1, _mm_mul_ps(kv, _mm_loadu_ps(s + i + 1)));
                a2 = _mm_add_ps(a2, _mm_mul_ps(kv, _mm_loadu_ps(s + i + 2)));
                a3 = _mm_add_ps(a3, _mm_mul_ps(kv, _mm_loadu_ps(s + i + 3)));
            }
            // Lane j of r_i is partial sum i of column j.
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            __m128 sum = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
            for (int i = taps4; i < taps; ++i)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(k[i]), _mm_loadu_ps(s + i)));
            _mm_storeu_ps(out + x, sum);
        }
        for (; x < end; ++x) {
            const float* s = in + x - n;
            __m128 acc = _mm_setzero_ps();
            for (int i = 0; i < taps4; i += 4)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(k + i), _mm_loadu_ps(s + i)));
            alignas(16) float p[4];
            _mm_store_ps(p, acc);
            float sum = (p[0] + p[1]) + (p[2] + p[3]);
            for (int i = taps4; i < taps; ++i)
                sum += k[i] * s[i];
            out[x] = sum;
        }
#else
        full_windows(in, k, taps, n, end, out);
#endif
    }

    _const_plane source_;
    _task_progress_counter counter_;
    _plane destination_;
    const _gauss_kernel* kernel_;
    bool sse_;
};

// The vertical pass: every output row is the weighted sum of whole source
// rows, so memory is walked sequentially. Rows whose window leaves the plane
// divide the weights by the sum of the part inside. At full resolution
// (factor 1) the pass writes the result itself, blended with the source by
// the mask when there is one.
class _col_convolver {
public:
    _col_convolver(_const_plane source, _task_progress_counter counter, _plane destination,
                   const _gauss_kernel& kernel, bool sse, const _const_plane* mask = nullptr,
                   _const_plane original = {}, const _row_sink* sink = nullptr)
        : source_(source), counter_(std::move(counter)), destination_(destination),
          kernel_(&kernel), sse_(sse), mask_(mask ? *mask : _const_plane()),
          original_(original), sink_(sink) {}

    void operator()(int begin, int end) {
        const int w = source_.width;
        const int h = source_.height;
        const int n = kernel_->half_width();
        const float* k = kernel_->weights();
        // The sums build up in an aligned scratch row on the vector path, and
        // also whenever the result is blended before it is stored.
        const bool scratch_row = sse_ || mask_.data || sink_;
        std::unique_ptr<_aligned_floats> scratch;
        if (scratch_row)
            scratch = std::make_unique<_aligned_floats>(w);
        for (int y = begin; y < end; ++y) {
            counter_.step();
            const int lo = std::max(-n, -y);
            const int hi = std::min(n, h - 1 - y);
            float norm = 1.f;
            if (lo != -n || hi != n) {
                norm = 0.f;
                for (int dy = lo; dy <= hi; ++dy)
                    norm += k[dy];
            }
            float* out = sink_ ? nullptr : destination_.row(y);
            float* acc = scratch_row ? scratch->data() : out;
            for (int dy = lo; dy <= hi; ++dy) {
                const float f = k[dy] / norm;
                const float* in = source_.row(y + dy);
                if (sse_)
                    accumulate_sse(acc, in, f, w, dy == lo);
                else
                    accumulate(acc, in, f, w, dy == lo);
            }
            if (!scratch_row)
                continue;
            if (sink_) {
                (*sink_)(y, acc);
                continue;
            }
            if (!mask_.data) {
                std::memcpy(out, acc, static_cast<std::size_t>(w) * sizeof(float));
                continue;
            }
            const float* m = mask_.row(y);
            const float* src = original_.row(y);
            for (int x = 0; x < w; ++x)
                out[x] = mask_blend(m[x], acc[x], src[x]);
        }
    }

private:
    // acc (+)= f * in; the first row of a window starts the sums (0 + f * in
    // is f * in exactly).
    static void accumulate(float* acc, const float* in, float f, int w, bool first) {
        if (first) {
            for (int x = 0; x < w; ++x)
                acc[x] = f * in[x];
        } else {
            for (int x = 0; x < w; ++x)
                acc[x] += f * in[x];
        }
    }

    // Four samples at a time into the aligned row (aligned or unaligned loads
    // as the source row allows), then the w mod 4 trailing samples.
    static void accumulate_sse(float* acc, const float* in, float f, int w, bool first) {
#if ZEL_AVERAGING_SSE
        const __m128 f4 = _mm_set1_ps(f);
        const int w4 = w & ~3;
        int x = 0;
        const bool aligned = (reinterpret_cast<std::uintptr_t>(in) & 15u) == 0;
        if (first) {
            if (aligned)
                for (; x < w4; x += 4)
                    _mm_store_ps(acc + x, _mm_mul_ps(f4, _mm_load_ps(in + x)));
            else
                for (; x < w4; x += 4)
                    _mm_store_ps(acc + x, _mm_mul_ps(f4, _mm_loadu_ps(in + x)));
            for (; x < w; ++x)
                acc[x] = f * in[x];
            return;
        }
        if (aligned)
            for (; x < w4; x += 4)
                _mm_store_ps(acc + x, _mm_add_ps(_mm_load_ps(acc + x),
                                                 _mm_mul_ps(f4, _mm_load_ps(in + x))));
        else
            for (; x < w4; x += 4)
                _mm_store_ps(acc + x, _mm_add_ps(_mm_load_ps(acc + x),
                                                 _mm_mul_ps(f4, _mm_loadu_ps(in + x))));
        for (; x < w; ++x)
            acc[x] += f * in[x];
#else
        accumulate(acc, in, f, w, first);
#endif
    }

    _const_plane source_;
    _task_progress_counter counter_;
    _plane destination_;
    const _gauss_kernel* kernel_;
    bool sse_;
    _const_plane mask_;
    _const_plane original_;
    const _row_sink* sink_;
};

}  // namespace

namespace {

// The pipeline's first half, shared by both entry points: the source
// box-downsampled by the plan's factor, the Gaussian of the reduced radius
// along its rows (progress `from` .. `to_full` of the controller at factor
// 1, `from` .. `to_reduced` otherwise), and the column pass into a plane.
class _gauss_rows_done {
public:
    _gauss_rows_done(_const_plane source, float radius, float downsampling, _task_controller& controller,
                     float from, float to_full, float to_reduced)
        : reduced_(source, radius, downsampling, controller),
          kernel_(reduced_.plan.radius, std::max({reduced_.width, reduced_.height, 1})),
          across_(0, 0) {
        const int ws = reduced_.width, hs = reduced_.height;
        if (ws == 0 || hs == 0)
            return;
        across_ = scratch_channel(ws, hs);
        _task_controller_scaled stage(controller, from, factor() == 1 ? to_full : to_reduced);
        threads::parallel_for(0, hs, _row_convolver(reduced_.plane(), _task_progress_counter(stage, hs),
                                                    view(across_), kernel_, sse_));
    }

    // Nothing to average (an empty reduced plane).
    bool empty() const { return reduced_.width == 0 || reduced_.height == 0; }
    int factor() const { return reduced_.plan.factor; }
    int height() const { return reduced_.height; }

    // The column pass: into `destination` (blended by the mask against
    // `original`) or, with a sink, row by row into it.
    void columns(_task_controller& controller, _plane destination, const _const_plane* mask = nullptr,
                 _const_plane original = {}, const _row_sink* sink = nullptr) const {
        const int hs = reduced_.height;
        threads::parallel_for(0, hs, _col_convolver(view(across_), _task_progress_counter(controller, hs),
                                                    destination, kernel_, sse_, mask, original, sink));
    }

    // The column pass into a new plane of the reduced size.
    _channel<float> columns_into_reduced(_task_controller& controller) const {
        _channel<float> smooth = scratch_channel(reduced_.width, reduced_.height);
        columns(controller, view(smooth));
        return smooth;
    }

private:
    const _downsampled_source reduced_;
    const _gauss_kernel kernel_;
    const bool sse_ = utils::has_sse();
    _channel<float> across_;
};

}  // namespace

void gauss_average_into(_const_plane source, float radius, float downsampling,
                        const _const_plane* mask, _plane destination,
                        _task_controller& controller) {
    ZEL_ASSERT(( source.width == destination.width ) && ( source.height == destination.height ));
    const _gauss_rows_done rows(source, radius, downsampling, controller, 0.1f, 0.4f, 0.4f);
    if (rows.empty())
        return;
    if (rows.factor() == 1) {
        // At full resolution the interpolation is the identity: the column
        // pass writes (and blends) the result directly.
        _task_controller_scaled stage(controller, 0.4f, 1.f);
        rows.columns(stage, destination, mask, source);
        return;
    }
    _channel<float> smooth(0, 0);
    {
        _task_controller_scaled stage(controller, 0.4f, 0.7f);
        smooth = rows.columns_into_reduced(stage);
    }
    _task_controller_scaled stage(controller, 0.7f, 1.f);
    interpolate_into(view(smooth), rows.factor(), stage, mask, source, destination);
}

void gauss_average_rows(_const_plane source, float radius, float downsampling,
                        _task_controller& preparation, _task_controller& rows,
                        const _row_sink& sink) {
    const _gauss_rows_done done(source, radius, downsampling, preparation, 0.1f, 1.f, 0.55f);
    if (done.empty())
        return;
    if (done.factor() == 1) {
        // The column pass reads the row pass's plane only: the source is done.
        done.columns(rows, _plane(), nullptr, {}, &sink);
        return;
    }
    _channel<float> smooth(0, 0);
    {
        _task_controller_scaled stage(preparation, 0.55f, 1.f);
        smooth = done.columns_into_reduced(stage);
    }
    interpolate_rows(view(smooth), done.factor(), rows, source.width, source.height, sink);
}

float gauss_average_positive_min(_const_plane source, float radius, float downsampling,
                                 _task_controller& preparation, _task_controller& rows) {
    const _gauss_rows_done done(source, radius, downsampling, preparation, 0.1f, 1.f, 0.55f);
    if (done.empty())
        return std::numeric_limits<float>::infinity();
    if (done.factor() == 1) {
        std::atomic<float> least{std::numeric_limits<float>::infinity()};
        const int width = source.width;
        const _row_sink sink = [&least, width](int, const float* values) {
            float best = std::numeric_limits<float>::infinity();
            for (int x = 0; x < width; ++x)
                if (values[x] > FLT_MIN && values[x] < best)
                    best = values[x];
            float now = least.load(std::memory_order_relaxed);
            while (best < now && !least.compare_exchange_weak(now, best, std::memory_order_relaxed)) {
            }
        };
        done.columns(rows, _plane(), nullptr, {}, &sink);
        return least.load();
    }
    _channel<float> smooth(0, 0);
    {
        _task_controller_scaled stage(preparation, 0.55f, 1.f);
        smooth = done.columns_into_reduced(stage);
    }
    return interpolated_positive_min(view(smooth), done.factor(), rows, source.width,
                                     source.height);
}

}  // namespace zel::image::averaging

namespace zel {

template <typename T>
void _channel<T>::gauss_average(const _channel& source, _task_controller& controller, float radius)
    requires std::is_same_v<T, float>
{
    gauss_average(source, controller, radius, nullptr);
}

template <typename T>
void _channel<T>::gauss_average(const _channel& source, _task_controller& controller, float radius,
                                const _channel* mask)
    requires std::is_same_v<T, float>
{
    using namespace image::averaging;
    fill_channel(*this, source, mask, [&](const _channel& src, const _channel* m) {
        ZEL_ASSERT(src.width() == this->width());
        ZEL_ASSERT(src.height() == this->height());
        const _const_plane mask_plane = m ? view(*m) : _const_plane();
        gauss_average_into(view(src), radius, 5.f, m ? &mask_plane : nullptr, view(*this),
                           controller);
    });
}

template void _channel<float>::gauss_average(const _channel&, _task_controller&, float);
template void _channel<float>::gauss_average(const _channel&, _task_controller&, float,
                                             const _channel*);

}  // namespace zel
