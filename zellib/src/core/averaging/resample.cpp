// Box downsampling and bilinear interpolation back to full size, shared by
// the Gaussian and the fast edge-aware averages.
#include "core/averaging/averaging.h"

#include <atomic>
#include <cfloat>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

namespace zel::image::averaging {

namespace {

// Each small row is made by one body call, and each small sample sums its
// block row by block row, left to right, so the result does not depend on
// how rows are spread over threads.
class _box_downsampler {
public:
    _box_downsampler(_const_plane source, int d, _task_progress_counter counter, _plane small)
        : source_(source), d_(d), counter_(std::move(counter)), small_(small) {}

    void operator()(int begin, int end) {
        const int w = source_.width;
        const int ws = small_.width;
        for (int i = begin; i < end; ++i) {
            counter_.step();
            float* out = small_.row(i);
            const int y0 = i * d_;
            const int y1 = static_cast<int>(
                std::min<std::int64_t>(static_cast<std::int64_t>(y0) + d_, source_.height));
            // Whole 2 x 2 blocks (the common factor): the sums in the order
            // of the general loop below, side by side.
            int whole = 0;
            if (d_ == 2 && y1 - y0 == 2) {
                whole = w / 2;
                pairs(source_.row(y0), source_.row(y0 + 1), whole, out);
            }
            std::fill(out + whole, out + ws, 0.f);
            for (int y = y0; y < y1; ++y) {
                const float* in = source_.row(y);
                for (int j = whole; j < ws; ++j) {
                    const int x0 = j * d_;
                    const int x1 = static_cast<int>(
                        std::min<std::int64_t>(static_cast<std::int64_t>(x0) + d_, w));
                    float sum = out[j];
                    for (int x = x0; x < x1; ++x)
                        sum += in[x];
                    out[j] = sum;
                }
            }
            const std::int64_t rows = y1 - y0;
            for (int j = whole; j < ws; ++j) {
                const int x0 = j * d_;
                const std::int64_t cols = std::min<std::int64_t>(static_cast<std::int64_t>(x0) + d_, w) - x0;
                out[j] /= static_cast<float>(rows * cols);
            }
        }
    }

private:
    // out[j] = ((((0 + a[2j]) + a[2j + 1]) + b[2j]) + b[2j + 1]) / 4 for the
    // first n blocks, four blocks at a time where SSE is there.
    static void pairs(const float* a, const float* b, int n, float* out) {
        int j = 0;
#if ZEL_AVERAGING_SSE
        if (utils::has_sse()) {
            const __m128 zero = _mm_setzero_ps(), four = _mm_set1_ps(4.f);
            for (; j + 4 <= n; j += 4) {
                const __m128 a0 = _mm_loadu_ps(a + 2 * j), a1 = _mm_loadu_ps(a + 2 * j + 4);
                const __m128 b0 = _mm_loadu_ps(b + 2 * j), b1 = _mm_loadu_ps(b + 2 * j + 4);
                const __m128 a_even = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 a_odd = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 b_even = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 b_odd = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
                __m128 sum = _mm_add_ps(zero, a_even);
                sum = _mm_add_ps(sum, a_odd);
                sum = _mm_add_ps(sum, b_even);
                sum = _mm_add_ps(sum, b_odd);
                _mm_storeu_ps(out + j, _mm_div_ps(sum, four));
            }
        }
#endif
        for (; j < n; ++j) {
            float sum = 0.f;
            sum += a[2 * j];
            sum += a[2 * j + 1];
            sum += b[2 * j];
            sum += b[2 * j + 1];
            out[j] = sum / 4.f;
        }
    }

    _const_plane source_;
    int d_;
    _task_progress_counter counter_;
    _plane small_;
};

// Rows [begin, end) of the full-size plane, each into the destination or,
// with a sink, into a row of its own handed to the sink. The column lookups
// are made once for all rows.
class _interpolator {
public:
    _interpolator(_const_plane small, int d, _task_progress_counter counter,
                  const _const_plane* mask, _const_plane source, _plane destination,
                  const _bilinear_axis* columns, const _row_sink* sink = nullptr)
        : small_(small), d_(d), counter_(std::move(counter)),
          mask_(mask ? *mask : _const_plane()), source_(source), destination_(destination),
          columns_(columns), sink_(sink) {}

    void operator()(int begin, int end) {
        const int w = destination_.width;
        const std::size_t n = static_cast<std::size_t>(w);
        std::unique_ptr<float[]> own_row(sink_ ? new float[n] : nullptr);
        // Without a mask: the horizontal blends of the two small rows, kept
        // while consecutive rows read the same pair (d rows in a row do).
        std::unique_ptr<float[]> across(mask_.data ? nullptr : new float[2 * n]);
        int cached_i0 = -1, cached_i1 = -1;
        for (int y = begin; y < end; ++y) {
            counter_.step();
            const _bilinear_axis row = bilinear_axis(small_coordinate(y, d_), small_.height);
            float* out = sink_ ? own_row.get() : destination_.row(y);
            if (!mask_.data) {
                float* h0 = across.get();
                float* h1 = h0 + n;
                if (row.i0 != cached_i0 || row.i1 != cached_i1) {
                    blend_across(small_.row(row.i0), w, h0);
                    blend_across(small_.row(row.i1), w, h1);
                    cached_i0 = row.i0;
                    cached_i1 = row.i1;
                }
                blend_down(h0, h1, row.a, w, out);
                if (sink_)
                    (*sink_)(y, out);
                continue;
            }
            const float* m = mask_.row(y);
            const float* src = source_.row(y);
            for (int x = 0; x < w; ++x) {
                out[x] = m[x] > 0.f
                             ? mask_blend(m[x], bilinear_sample(small_, columns_[x], row), src[x])
                             : src[x];
            }
        }
    }

private:
    // h[x] = a r[i0] + (1 - a) r[i1] with the column lookups: the inner
    // blends of bilinear_sample.
    void blend_across(const float* r, int w, float* h) const {
        for (int x = 0; x < w; ++x) {
            const _bilinear_axis& c = columns_[x];
            h[x] = c.a * r[c.i0] + (1.f - c.a) * r[c.i1];
        }
    }

    // out[x] = a h0[x] + (1 - a) h1[x]: the outer blend of bilinear_sample.
    static void blend_down(const float* h0, const float* h1, float a, int w, float* out) {
        const float b = 1.f - a;
        int x = 0;
#if ZEL_AVERAGING_SSE
        const __m128 a4 = _mm_set1_ps(a), b4 = _mm_set1_ps(b);
        for (; x + 4 <= w; x += 4)
            _mm_storeu_ps(out + x, _mm_add_ps(_mm_mul_ps(a4, _mm_loadu_ps(h0 + x)),
                                              _mm_mul_ps(b4, _mm_loadu_ps(h1 + x))));
#endif
        for (; x < w; ++x)
            out[x] = a * h0[x] + b * h1[x];
    }

    _const_plane small_;
    int d_;
    _task_progress_counter counter_;
    _const_plane mask_;
    _const_plane source_;
    _plane destination_;
    const _bilinear_axis* columns_;
    const _row_sink* sink_;
};

// The smallest sample above FLT_MIN of rows [begin, end) of `order`, each
// full-size row interpolated exactly as _interpolator makes it; a row whose
// lower bound shows it holds nothing below the best found so far is passed
// over (it still counts its progress step).
class _positive_min_finder {
public:
    _positive_min_finder(_const_plane small, int d, int width, const _bilinear_axis* columns,
                         const std::vector<int>& order, const std::vector<float>& bound,
                         std::atomic<float>& best, _task_progress_counter counter)
        : small_(small), d_(d), width_(width), columns_(columns), order_(order), bound_(bound),
          best_(best), counter_(std::move(counter)) {}

    void operator()(int begin, int end) {
        const std::size_t n = static_cast<std::size_t>(width_);
        std::unique_ptr<float[]> across(new float[2 * n]);
        float* h0 = across.get();
        float* h1 = h0 + n;
        int cached_i0 = -1, cached_i1 = -1;
        for (int k = begin; k < end; ++k) {
            counter_.step();
            const int y = order_[static_cast<std::size_t>(k)];
            if (bound_[static_cast<std::size_t>(y)] > best_.load(std::memory_order_relaxed))
                continue;
            const _bilinear_axis row = bilinear_axis(small_coordinate(y, d_), small_.height);
            if (row.i0 != cached_i0 || row.i1 != cached_i1) {
                blend_across(small_.row(row.i0), h0);
                blend_across(small_.row(row.i1), h1);
                cached_i0 = row.i0;
                cached_i1 = row.i1;
            }
            const float a = row.a, b = 1.f - a;
            float least = std::numeric_limits<float>::infinity();
            for (int x = 0; x < width_; ++x) {
                const float v = a * h0[x] + b * h1[x];
                if (v > FLT_MIN && v < least)
                        least = v;
            }
            float now = best_.load(std::memory_order_relaxed);
            while (least < now && !best_.compare_exchange_weak(now, least, std::memory_order_relaxed)) {
            }
        }
    }

private:
    void blend_across(const float* r, float* h) const {
        for (int x = 0; x < width_; ++x) {
            const _bilinear_axis& c = columns_[x];
            h[x] = c.a * r[c.i0] + (1.f - c.a) * r[c.i1];
        }
    }

    _const_plane small_;
    int d_;
    int width_;
    const _bilinear_axis* columns_;
    const std::vector<int>& order_;
    const std::vector<float>& bound_;
    std::atomic<float>& best_;
    _task_progress_counter counter_;
};

}  // namespace

void copy_rows(const _const_plane* source, _plane destination) {
    if (destination.width == 0 || destination.height == 0)
        return;
    const _const_plane src = source ? *source : _const_plane();
    const std::size_t bytes = static_cast<std::size_t>(destination.width) * sizeof(float);
    threads::parallel_for(0, destination.height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (src.data)
                std::memcpy(destination.row(y), src.row(y), bytes);
            else
                std::memset(destination.row(y), 0, bytes);
        }
    });
}

_downsampled_source::_downsampled_source(_const_plane source, float radius, float downsampling,
                                         _task_controller& controller)
    : plan(plan_downsampling(radius, downsampling, source.width, source.height)),
      width(reduced_size(source.width, plan.factor)),
      height(reduced_size(source.height, plan.factor)),
      storage_(scratch_channel(plan.factor > 1 ? width : 0, plan.factor > 1 ? height : 0)),
      plane_(source) {
    _task_controller_scaled stage(controller, 0.f, 0.1f);
    if (plan.factor > 1) {
        box_downsample(source, plan.factor, stage, view(storage_));
        plane_ = view(std::as_const(storage_));
    } else {
        stage.set_progress(1.f);
    }
}

_channel<float> scratch_channel(int width, int height) {
    _channel<float> c(0, 0);
    c.resize(width, height);
    return c;
}

void box_downsample(_const_plane source, int d, _task_controller& controller, _plane small) {
    ZEL_ASSERT(d >= 1);
    ZEL_ASSERT(( small.width == reduced_size(source.width, d) ) &&
               ( small.height == reduced_size(source.height, d) ));
    if (small.width == 0 || small.height == 0)
        return;
    threads::parallel_for(0, small.height,
                          _box_downsampler(source, d, _task_progress_counter(controller, small.height), small));
}

void interpolate_into(_const_plane small, int d, _task_controller& controller,
                      const _const_plane* mask, _const_plane source, _plane destination) {
    ZEL_ASSERT(d >= 1);
    ZEL_ASSERT(( small.width == reduced_size(destination.width, d) ) &&
               ( small.height == reduced_size(destination.height, d) ));
    if (destination.width == 0 || destination.height == 0)
        return;
    const _column_lookups columns(destination.width, d, small.width);
    threads::parallel_for(0, destination.height,
                          _interpolator(small, d, _task_progress_counter(controller, destination.height),
                                        mask, source, destination, columns.axis.get()));
}

void interpolate_rows(_const_plane small, int d, _task_controller& controller, int width,
                      int height, const _row_sink& sink) {
    ZEL_ASSERT(d >= 1);
    ZEL_ASSERT(( small.width == reduced_size(width, d) ) &&
               ( small.height == reduced_size(height, d) ));
    if (width == 0 || height == 0)
        return;
    const _column_lookups columns(width, d, small.width);
    _plane shape;
    shape.width = width;
    shape.height = height;
    threads::parallel_for(0, height,
                          _interpolator(small, d, _task_progress_counter(controller, height),
                                        nullptr, _const_plane(), shape, columns.axis.get(), &sink));
}

}  // namespace zel::image::averaging

namespace zel::image::averaging {

float interpolated_positive_min(_const_plane small, int d, _task_controller& controller, int width, int height) {
    ZEL_ASSERT(d >= 1);
    ZEL_ASSERT(( small.width == reduced_size(width, d) ) && ( small.height == reduced_size(height, d) ));
    if (width == 0 || height == 0)
        return std::numeric_limits<float>::infinity();
    // A full-size sample is a blend, with weights in [0, 1] that add up to
    // one, of samples of two small rows: it is no smaller than their least,
    // up to a few roundings. A small row holding a sample that is not finite
    // or not above FLT_MIN bounds nothing (a blend with such a sample can be
    // any small positive value).
    std::vector<float> row_least(static_cast<std::size_t>(small.height));
    threads::parallel_for(0, small.height, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const float* r = small.row(i);
            float least = std::numeric_limits<float>::infinity();
            for (int x = 0; x < small.width; ++x) {
                const float v = r[x];
                if (!(v > FLT_MIN && v <= FLT_MAX)) {
                    least = -std::numeric_limits<float>::infinity();
                    break;
                }
                least = std::min(least, v);
            }
            row_least[static_cast<std::size_t>(i)] = least;
        }
    });
    // A row is passed over when even its bound, lowered by far more than the
    // blends' roundings, exceeds the best value found: it cannot hold the
    // least one. Rows with the lowest bounds come first, so the best value
    // is found early.
    constexpr float margin = 1.f - 1e-5f;
    std::vector<float> bound(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const _bilinear_axis row = bilinear_axis(small_coordinate(y, d), small.height);
        const float least = std::min(row_least[static_cast<std::size_t>(row.i0)],
                                     row_least[static_cast<std::size_t>(row.i1)]);
        bound[static_cast<std::size_t>(y)] = least * margin;
    }
    std::vector<int> order(static_cast<std::size_t>(height));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int p, int q) {
        const float bp = bound[static_cast<std::size_t>(p)], bq = bound[static_cast<std::size_t>(q)];
        return bp < bq || (bp == bq && p < q);
    });
    const _column_lookups columns(width, d, small.width);
    std::atomic<float> best{std::numeric_limits<float>::infinity()};
    threads::parallel_for(0, height, _positive_min_finder(small, d, width, columns.axis.get(), order, bound, best,
                                                          _task_progress_counter(controller, height)));
    return best.load();
}

}  // namespace zel::image::averaging
