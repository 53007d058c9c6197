// Internals of the channel averages (Gaussian, edge-aware, fast edge-aware):
// plane views, kernels, the tabulated range weight and the per-sample
// operations shared by the filters. Kernels work on raw float rows; the
// members of zel::_channel wrap them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include <zel/channel.h>
#include <zel/errors.h>
#include <zel/task_controller.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEL_AVERAGING_SSE 1
#else
#define ZEL_AVERAGING_SSE 0
#endif

namespace zel::image::averaging {

// ------------------------------------------------------------ plane views ---

// A row-major width x height float plane owned elsewhere.
struct _plane {
    float* data = nullptr;
    int width = 0;
    int height = 0;

    float* row(int y) const noexcept { return data + static_cast<std::int64_t>(y) * width; }
};

struct _const_plane {
    const float* data = nullptr;
    int width = 0;
    int height = 0;

    _const_plane() = default;
    _const_plane(const float* d, int w, int h) : data(d), width(w), height(h) {}
    _const_plane(const _plane& p) : data(p.data), width(p.width), height(p.height) {}

    const float* row(int y) const noexcept {
        return data + static_cast<std::int64_t>(y) * width;
    }
    float at(int x, int y) const noexcept { return row(y)[x]; }
};

// Views of a loaded channel (a parked buffer has no samples to filter).
_plane view(_channel<float>& channel);
_const_plane view(const _channel<float>& channel);

// ---------------------------------------------------------------- buffers ---

// An uninitialised array of floats aligned to 16 bytes for the vector paths;
// std::bad_alloc when it cannot be had.
class _aligned_floats {
public:
    explicit _aligned_floats(std::int64_t count);
    _aligned_floats(_aligned_floats&&) noexcept = default;
    _aligned_floats& operator=(_aligned_floats&&) noexcept = default;

    float* data() const noexcept { return data_.get(); }

private:
    struct _free {
        void operator()(float* p) const noexcept {
            ::operator delete[](p, std::align_val_t(16));
        }
    };
    std::unique_ptr<float[], _free> data_;
};

// ---------------------------------------------------------------- kernels ---

// sqrt(-ln 0.01): where exp(-x^2) has fallen to 1 % of its peak.
float root_ln100();

// The normalised 1-D Gaussian for a radius r: scale s = r + 0.5, half-width
// n = ceil(2.14597 s), weights w[i] = exp(-i^2 / s^2) / sum, i = -n..n, summed
// in single precision from -n to n. A negative or NaN radius raises
// "Assertion 'radius >= 0.f'".
//
// `limit` is the longest side of the plane the kernel will run over: taps
// further out than that never meet a sample, so the half-width is capped
// there. The cap only drops weights that are never read (every window is
// then clipped and renormalised), and it keeps huge and infinite radii from
// overflowing the half-width or the tables.
class _gauss_kernel {
public:
    explicit _gauss_kernel(float radius, std::int64_t limit = INT32_MAX);

    int half_width() const noexcept { return m_intradius; }
    float scale() const noexcept { return m_scale; }
    // w[i] for i in [-n, n]; the tap -n is 16-byte aligned.
    const float* weights() const noexcept { return m_weights.data() + m_intradius; }
    float operator[](int i) const noexcept { return weights()[i]; }

private:
    float m_scale;
    int m_intradius;
    _aligned_floats m_weights;
};

// The (2n+1) x (2n+1) product table K[dy][dx] = w[dy] w[dx] of a Gaussian.
class _gauss_kernel_2d {
public:
    explicit _gauss_kernel_2d(float radius, std::int64_t limit = INT32_MAX);

    const _gauss_kernel& kernel() const noexcept { return m_kernel; }
    int half_width() const noexcept { return m_n; }
    int size() const noexcept { return m_size; }
    // K[dy][.] addressed from its centre column, dy in [-n, n].
    const float* row(int dy) const noexcept {
        return m_table.data() + static_cast<std::int64_t>(dy + m_n) * m_size + m_n;
    }
    float centre() const noexcept { return row(0)[0]; }

private:
    _gauss_kernel m_kernel;
    int m_n;
    int m_size;
    _aligned_floats m_table;
};

// The range Gaussian exp(-(d / threshold)^2) tabulated for an inverse
// threshold q: 186 entries T[i] = exp(-(i R / 185)^2) (T[185] = 0) with
// R = sqrt(-ln 0.01), looked up at min(trunc(|d| * 185 / R * q), 185), so
// neighbouring entries differ by at most 0.01 and a difference of R
// thresholds or more weighs 0.
//
// The index saturates before it is used: NaN, infinite or huge differences
// (and a NaN scale) give the last entry, 0; a negative scale gives entry 0.
// An infinite q (threshold 0 or a denormal) is held at FLT_MAX so that equal
// values still weigh 1 instead of 0 * inf.
class _range_weights {
public:
    static constexpr int table_size = 186;

    explicit _range_weights(float q);

    int count() const noexcept { return m_count; }
    float scale() const noexcept { return m_scale; }
    const float* table() const noexcept { return m_table.data(); }

    float operator()(float d) const noexcept {
        float x = std::fabs(d) * m_scale;
        x = x < m_countf ? x : m_countf;  // NaN becomes the last entry
        x = x > 0.f ? x : 0.f;
        return m_table[static_cast<int>(x)];
    }

#if ZEL_AVERAGING_SSE
    // Four lookups at once, the same as four scalar ones.
    __m128 lookup4(__m128 d) const noexcept {
        __m128 x = _mm_mul_ps(_mm_and_ps(d, _mm_load_ps(m_abs4.data())),
                              _mm_load_ps(m_scale4.data()));
        x = _mm_min_ps(x, _mm_load_ps(m_count4.data()));  // NaN -> count
        x = _mm_max_ps(x, _mm_setzero_ps());
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_cvttps_epi32(x));
        return _mm_set_ps(m_table[i[3]], m_table[i[2]], m_table[i[1]], m_table[i[0]]);
    }
#endif

private:
    alignas(16) std::array<float, table_size> m_table;
    alignas(16) std::array<float, 4> m_count4;
    alignas(16) std::array<float, 4> m_scale4;
    alignas(16) std::array<float, 4> m_abs4;
    float m_q;
    float m_scale;
    float m_countf;
    int m_count;
};

// ------------------------------------------------------------ downsampling ---

// The box factor d and the reduced radius r / d for a radius and a
// downsampling threshold: d = floor(r / t) when t < r, else 1. A factor at
// or beyond the plane's longer side gives the same one-sample plane, so it
// is held there, without integer overflow for huge or infinite radii.
struct _downsampling {
    int factor = 1;
    float radius = 0.f;
};
_downsampling plan_downsampling(float radius, float threshold, int width, int height);

// ceil(n / d).
inline int reduced_size(int n, int d) {
    return static_cast<int>((static_cast<std::int64_t>(n) + d - 1) / d);
}

// Fills `small` (ceil(W/d) x ceil(H/d)) with the means of the d x d blocks of
// `source`; the right and bottom blocks may be partial and average only the
// samples they hold. Single-precision sums, block row by block row, left to
// right. One progress step per small row.
void box_downsample(_const_plane source, int d, _task_controller& controller, _plane small);

// The first stage of the downsampling averages: the plan for a radius and a
// downsampling threshold, and the source box-downsampled by its factor
// (progress 0 to 0.1 of the controller). At factor 1 the plane is the source
// itself and nothing is copied.
class _downsampled_source {
public:
    _downsampled_source(_const_plane source, float radius, float downsampling,
                        _task_controller& controller);
    _downsampled_source(const _downsampled_source&) = delete;
    _downsampled_source& operator=(const _downsampled_source&) = delete;

    const _downsampling plan;
    const int width;   // ceil(W / d)
    const int height;  // ceil(H / d)

    // The reduced plane (the source at factor 1).
    _const_plane plane() const { return plane_; }

private:
    _channel<float> storage_;
    _const_plane plane_;
};

// The position on the small plane of full-resolution coordinate i for factor
// d: block centres fall on small samples.
inline float small_coordinate(int i, int d) {
    return (static_cast<float>(i) - static_cast<float>(d - 1) * 0.5f) / static_cast<float>(d);
}

// One axis of a bilinear lookup: the two indices and the weight of the first.
// Beyond the left/top edge the sample mirrors to index 1; the right/bottom
// edge clamps; a one-sample axis reads index 0 only.
struct _bilinear_axis {
    int i0;
    int i1;
    float a;
};

inline _bilinear_axis bilinear_axis(float u, int size) {
    const float fu = std::floor(u);
    _bilinear_axis r;
    r.a = (fu + 1.f) - u;
    if (fu < 0.f) {
        r.i0 = size > 1 ? 1 : 0;
        r.i1 = 0;
    } else {
        // Saturate before converting: the coordinate never exceeds the plane
        // for the factors in use, but an index must not leave it whatever
        // rounding did.
        const float last = static_cast<float>(size - 1);
        r.i0 = fu < last ? static_cast<int>(fu) : size - 1;
        r.i1 = fu + 1.f < last ? static_cast<int>(fu) + 1 : size - 1;
    }
    return r;
}

inline float bilinear_sample(_const_plane c, const _bilinear_axis& x, const _bilinear_axis& y) {
    const float* r0 = c.row(y.i0);
    const float* r1 = c.row(y.i1);
    return y.a * (x.a * r0[x.i0] + (1.f - x.a) * r0[x.i1]) +
           (1.f - y.a) * (x.a * r1[x.i0] + (1.f - x.a) * r1[x.i1]);
}

// bilinear_sample(c, u, v).
inline float bilinear_sample(_const_plane c, float u, float v) {
    return bilinear_sample(c, bilinear_axis(u, c.width), bilinear_axis(v, c.height));
}

// The per-column lookups of one full-resolution row onto a small plane.
struct _column_lookups {
    explicit _column_lookups(int width, int d, int small_width);
    std::unique_ptr<_bilinear_axis[]> axis;
};

// Receives finished rows of a full-size result: (row index, its samples).
// Called from the worker threads, once per row, in no particular order.
using _row_sink = std::function<void(int, const float*)>;

// The mask rule of every filter: a weight m <= 0 (or NaN) keeps the source
// sample, otherwise m * filtered + (1 - m) * source (m above 1 unclamped).
inline float mask_blend(float m, float filtered, float source) {
    return m > 0.f ? m * filtered + (1.f - m) * source : source;
}

// Writes the small plane brought back to full size into `destination`
// (bilinear at the small coordinates); with a mask, blended with `source`
// (the destination's size).
void interpolate_into(_const_plane small, int d, _task_controller& controller,
                      const _const_plane* mask, _const_plane source, _plane destination);

// The same without a mask, each row of the destination (width x height)
// handed to the sink instead of stored.
void interpolate_rows(_const_plane small, int d, _task_controller& controller, int width,
                      int height, const _row_sink& sink);

// The smallest sample above FLT_MIN (1.1754944e-38) of the plane that
// interpolate_rows would hand over, +infinity when there is none; rows that
// provably hold nothing smaller than the rows already searched are not made.
// One progress step per destination row.
float interpolated_positive_min(_const_plane small, int d, _task_controller& controller, int width,
                                int height);

// ------------------------------------------------------------ bilateral ---

// The edge-aware mean of c around (x, y): the sum over the window (the 2-D
// kernel clipped to the plane) of K[dy][dx] T(v - centre) v, divided by the
// sum of the weights, where the sample (x, y) itself weighs as if it equalled
// the centre. The kernel is not renormalised at the edges: the division does
// that.
// The vector path of bilateral_sample on processors with AVX2 (the range
// weights gathered eight at a time), with the four-lane path's result bit
// for bit; bilateral_avx2.cpp.
float bilateral_sample_avx2(_const_plane c, int x, int y, const _gauss_kernel_2d& k,
                            const _range_weights& t, float centre) noexcept;

// `avx2` (where `sse` is set too) takes bilateral_sample_avx2.
inline float bilateral_sample(_const_plane c, int x, int y, const _gauss_kernel_2d& k,
                              const _range_weights& t, float centre, bool sse, bool avx2 = false) {
#if ZEL_AVERAGING_SSE
    if (sse && avx2) return bilateral_sample_avx2(c, x, y, k, t, centre);
#else
    (void)avx2;
#endif
    const int n = k.half_width();
    const int x_lo = std::max(-n, -x);
    const int x_hi = std::min(n, c.width - 1 - x);
    const int y_lo = std::max(-n, -y);
    const int y_hi = std::min(n, c.height - 1 - y);
    float sg = 0.f;
    float sgv = 0.f;
#if ZEL_AVERAGING_SSE
    if (sse) {
        // Eight lanes over the eight-tap groups (lo: the first four taps,
        // hi: the next four), the four-tap rest into their own four, so
        // that the eight-wide path sums in the same order.
        const __m128 centre4 = _mm_set1_ps(centre);
        __m128 lo = _mm_setzero_ps();
        __m128 lov = _mm_setzero_ps();
        __m128 hi = _mm_setzero_ps();
        __m128 hiv = _mm_setzero_ps();
        __m128 sg4 = _mm_setzero_ps();
        __m128 sgv4 = _mm_setzero_ps();
        for (int dy = y_lo; dy <= y_hi; ++dy) {
            const float* crow = c.row(y + dy) + x;
            const float* krow = k.row(dy);
            int dx = x_lo;
            for (; dx + 7 <= x_hi; dx += 8) {
                const __m128 v0 = _mm_loadu_ps(crow + dx);
                const __m128 v1 = _mm_loadu_ps(crow + dx + 4);
                const __m128 g0 = _mm_mul_ps(t.lookup4(_mm_sub_ps(v0, centre4)), _mm_loadu_ps(krow + dx));
                const __m128 g1 = _mm_mul_ps(t.lookup4(_mm_sub_ps(v1, centre4)), _mm_loadu_ps(krow + dx + 4));
                lo = _mm_add_ps(lo, g0);
                lov = _mm_add_ps(lov, _mm_mul_ps(g0, v0));
                hi = _mm_add_ps(hi, g1);
                hiv = _mm_add_ps(hiv, _mm_mul_ps(g1, v1));
            }
            for (; dx + 3 <= x_hi; dx += 4) {
                const __m128 v = _mm_loadu_ps(crow + dx);
                const __m128 g = _mm_mul_ps(t.lookup4(_mm_sub_ps(v, centre4)),
                                            _mm_loadu_ps(krow + dx));
                sg4 = _mm_add_ps(sg4, g);
                sgv4 = _mm_add_ps(sgv4, _mm_mul_ps(g, v));
            }
            for (; dx <= x_hi; ++dx) {
                const float v = crow[dx];
                const float g = t(v - centre) * krow[dx];
                sg += g;
                sgv += g * v;
            }
        }
        sg4 = _mm_add_ps(_mm_add_ps(lo, sg4), hi);
        sgv4 = _mm_add_ps(_mm_add_ps(lov, sgv4), hiv);
        alignas(16) float p[4];
        alignas(16) float q[4];
        _mm_store_ps(p, sg4);
        _mm_store_ps(q, sgv4);
        sg += (p[0] + p[1]) + (p[2] + p[3]);
        sgv += (q[0] + q[1]) + (q[2] + q[3]);
    } else
#endif
    {
        (void)sse;
        for (int dy = y_lo; dy <= y_hi; ++dy) {
            const float* crow = c.row(y + dy) + x;
            const float* krow = k.row(dy);
            for (int dx = x_hi; dx >= x_lo; --dx) {
                const float v = crow[dx];
                const float g = t(v - centre) * krow[dx];
                sg += g;
                sgv += g * v;
            }
        }
    }
    // The centre sample counts with the weight of a zero difference.
    const float d = k.centre() * (t(0.f) - t(c.at(x, y) - centre));
    return (sgv + centre * d) / (sg + d);
}

// ---------------------------------------------------------------- filters ---

// The Gaussian pipeline: destination = source; box-downsample by the plan's
// factor; separable Gaussian of the reduced radius (rows, then columns);
// interpolate back into the destination, blended by the mask.
void gauss_average_into(_const_plane source, float radius, float downsampling,
                        const _const_plane* mask, _plane destination,
                        _task_controller& controller);

// The Gaussian pipeline without a mask, each row of the result handed to
// the sink instead of stored (the same values gauss_average_into writes).
// The sink is first called after the last read of the source, so it may
// rewrite the source's rows. The stages before the last report on
// `preparation` (0 to 1); the last one, which feeds the sink, steps a
// counter of one step per row on `rows`.
void gauss_average_rows(_const_plane source, float radius, float downsampling,
                        _task_controller& preparation, _task_controller& rows,
                        const _row_sink& sink);

// The smallest sample above FLT_MIN of the rows gauss_average_rows hands
// over (the same values), +infinity when there is none, reporting as it
// does; the full-size rows that cannot hold it are not made.
float gauss_average_positive_min(_const_plane source, float radius, float downsampling,
                                 _task_controller& preparation, _task_controller& rows);

// The edge-aware average of every source sample into the destination (same
// size), blended by the mask; one progress step per row.
void advanced_average_into(_const_plane source, _task_controller& controller,
                           const _gauss_kernel_2d& kernel, const _range_weights& range,
                           const _const_plane* mask, _plane destination);

// The fast edge-aware average into the destination (source size).
void fast_advanced_average_into(_const_plane source, float radius, float threshold,
                                float tolerance, float downsampling,
                                const _const_plane* mask, _plane destination,
                                _task_controller& controller);

// ---------------------------------------------------- channel entry helper ---

// Copies `source` into `destination` (same size), or zero-fills the
// destination when `source` is null; rows in parallel.
void copy_rows(const _const_plane* source, _plane destination);

// A plane of the given size whose samples are left uninitialised (the
// filters write every one of them).
_channel<float> scratch_channel(int width, int height);

// Runs `fill(source, mask)` for a member filter of `destination`: checks the
// mask's size, works from copies when the source or the mask is the
// destination itself, and gives the destination the source's size first,
// zero-filled (what a cancelled call leaves in the rows it did not reach).
template <typename Fill>
void fill_channel(_channel<float>& destination, const _channel<float>& source,
                  const _channel<float>* mask, Fill&& fill) {
    if (mask) {
        ZEL_ASSERT(( mask->width() == source.width() ) && ( mask->height() == source.height() ));
        ZEL_ASSERT(mask->buffer().is_loaded());
    }
    ZEL_ASSERT(source.buffer().is_loaded());
    std::unique_ptr<_channel<float>> own_source;
    std::unique_ptr<_channel<float>> own_mask;
    const _channel<float>* src = &source;
    if (src == &destination) {
        own_source = std::make_unique<_channel<float>>(source);
        src = own_source.get();
    }
    if (mask == &destination) {
        own_mask = std::make_unique<_channel<float>>(*mask);
        mask = own_mask.get();
    }
    // A parked destination is replaced as well: its old contents are not
    // needed.
    if (destination.width() != src->width() || destination.height() != src->height() ||
        !destination.buffer().is_loaded())
        destination.resize(src->width(), src->height());
    copy_rows(nullptr, view(destination));
    fill(*src, mask);
}

}  // namespace zel::image::averaging
