// Estimation of a shift with rotation between two exposures: edge masks,
// points of interest in a wavelet detail band, coarse block matching on
// reduced masks, a coarse fit, parallel refinement at full resolution,
// outlier rejection and the final fit.
#include <zel/hdri/plane_motion.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <zel/errors.h>
#include <zel/hdri/lifting.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEL_MOTION_SSE 1
#else
#define ZEL_MOTION_SSE 0
#endif

namespace zel::hdri {

namespace {

constexpr const char* kTooFewPoints =
    "Need at least 2 points of interest to calculate shift & rotation in order to merge images";

// The largest sample of one row (NaN samples passed over): four running
// maxima side by side where SSE is there (a sample NaN or not above the
// running one leaves it, as std::max(m, sample) does), then their largest.
float row_largest(const float* p, std::int64_t n) {
    float m = -FLT_MAX;
    std::int64_t i = 0;
#if ZEL_MOTION_SSE
    if (utils::has_sse() && n >= 4) {
        __m128 lanes = _mm_set1_ps(-FLT_MAX);
        for (; i + 4 <= n; i += 4)
            lanes = _mm_max_ps(_mm_loadu_ps(p + i), lanes);
        alignas(16) float part[4];
        _mm_store_ps(part, lanes);
        for (const float v : part)
            m = std::max(m, v);
    }
#endif
    for (; i < n; ++i)
        m = std::max(m, p[i]);
    return m;
}

// The largest sample of a float bitmap (all channels, all pixels): the
// largest of each row's, rows in parallel (NaN samples are passed over either
// way).
float largest_sample(const image::_bitmap_image_common<float>& bitmap) {
    const float* data = bitmap.get_buffer().data();
    const int h = bitmap.get_meta().get_height();
    const std::int64_t row = static_cast<std::int64_t>(bitmap.get_meta().get_width()) * bitmap.get_channels();
    std::vector<float> rows(static_cast<std::size_t>(std::max(h, 0)), -FLT_MAX);
    threads::parallel_for(0, h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            rows[static_cast<std::size_t>(y)] = row_largest(data + y * row, row);
    });
    float m = -FLT_MAX;
    for (const float r : rows)
        m = std::max(m, r);
    return m;
}

// The mask of the first pixels of a row of three channels, four pixels at a
// time: the scalar rule's operations on each pixel (std::max(a, b) is
// _mm_max_ps(b, a)). Returns the number of pixels done.
int mask_rgb_sse(const float* src, float* dst, int w, float lo, float hi, float range) {
    int col = 0;
#if ZEL_MOTION_SSE
    if (!utils::has_sse())
        return 0;
    const bool ramp = range > 0.0f;
    const __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi), range4 = _mm_set1_ps(range);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (; col + 4 <= w; col += 4, src += 12) {
        // a = R0 G0 B0 R1, b = G1 B1 R2 G2, c = B2 R3 G3 B3.
        const __m128 a = _mm_loadu_ps(src), b = _mm_loadu_ps(src + 4), c = _mm_loadu_ps(src + 8);
        const __m128 red = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 green = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                            _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 blue = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                           _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 v = _mm_max_ps(blue, _mm_max_ps(green, red));
        __m128 m = ramp ? _mm_div_ps(_mm_sub_ps(v, lo4), range4) : zero;
        const __m128 above = _mm_cmpgt_ps(v, hi4);
        m = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, m));
        m = _mm_andnot_ps(_mm_cmplt_ps(v, lo4), m);
        _mm_storeu_ps(dst + col, m);
    }
#else
    (void)src, (void)dst, (void)w, (void)lo, (void)hi, (void)range;
#endif
    return col;
}

}  // namespace

_channel<float> motion_edge_mask(const image::_bitmap_image_common<float>& bitmap, float lo,
                                 float hi) {
    const int w = bitmap.get_meta().get_width();
    const int h = bitmap.get_meta().get_height();
    const int channels = bitmap.get_channels();
    const int used = std::min(channels, 3);
    // Every sample is written below: skip the zero fill of a fresh plane.
    _channel<float> mask(0, 0);
    mask.resize(w, h);
    const float* data = bitmap.get_buffer().data();
    const float range = hi - lo;
    // The mask of one row: 0 below lo, 1 above hi, the linear ramp between
    // (0 where the range is empty). Written without branches, selecting
    // among the same values, so that the compiler vectorises it for three
    // channels, the common case.
    auto row_mask = [lo, hi, range](const float* src, float* dst, int w, int channels, int used) {
        const bool ramp = range > 0.0f;
        for (int col = 0; col < w; ++col, src += channels) {
            float v = src[0];
            for (int c = 1; c < used; ++c)
                v = std::max(v, src[c]);
            float m = ramp ? (v - lo) / range : 0.0f;
            m = v > hi ? 1.0f : m;
            m = v < lo ? 0.0f : m;
            dst[col] = m;
        }
    };
    threads::parallel_for(0, h, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const float* src = data + static_cast<std::int64_t>(row) * w * channels;
            if (channels == 3) {
                const int done = mask_rgb_sse(src, mask[row], w, lo, hi, range);
                row_mask(src + static_cast<std::int64_t>(done) * 3, mask[row] + done, w - done, 3, 3);
            } else
                row_mask(src, mask[row], w, channels, used);
        }
    });
    return mask;
}

void motion_mask_range(const image::_bitmap_image_common<float>& Q, float L, float H, float& lo,
                       float& hi) {
    const float m = largest_sample(Q);
    lo = m * L;
    hi = m * H;
}

namespace {

// The diagonal detail band of a plane, in absolute values, reduced by 2.
// Rows, then columns, are transformed independently of each other, so they
// are spread over the worker threads (columns in groups of neighbours, which
// share cache lines); each body call works in a scratch vector of its own.
_channel<float> diagonal_details(const _channel<float>& plane) {
    _channel<float> work(plane);
    const int w = work.width();
    const int h = work.height();
    threads::parallel_for(0, h, [&](int begin, int end) {
        std::vector<float> scratch;
        _lifting lifting(scratch);
        for (int row = begin; row < end; ++row)
            lifting.forward(work[row], work[row] + w);
    });
    constexpr int group = 16;
    threads::parallel_for(0, (w + group - 1) / group, [&](int begin, int end) {
        std::vector<float> scratch;
        _lifting lifting(scratch);
        for (int col = begin * group; col < std::min(end * group, w); ++col)
            lifting.forward_strided(w, work.data() + col, work.data() + col + static_cast<std::int64_t>(w) * h);
    });
    const int top = (h + 1) / 2;
    const int left = (w + 1) / 2;
    _channel<float> band(w - left, h - top);
    for (int row = 0; row < band.height(); ++row)
        for (int col = 0; col < band.width(); ++col)
            band[row][col] = std::fabs(work[top + row][left + col]);
    return downscale_box(band, 2);
}

// The first marked pixel of each of the 8 x 8 cells tiling the middle 80%.
std::vector<std::pair<int, int>> points_of_interest(const _channel<float>& edges) {
    const int w = edges.width();
    const int h = edges.height();
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const int r0 = (i + 1) * h / 10, r1 = (i + 2) * h / 10;
            const int c0 = (j + 1) * w / 10, c1 = (j + 2) * w / 10;
            bool found = false;
            for (int row = r0; row < r1 && !found; ++row)
                for (int col = c0; col < c1; ++col)
                    if (edges[row][col] > 1.1754944e-38f) {
                        points.emplace_back(col, row);
                        found = true;
                        break;
                    }
        }
    return points;
}

}  // namespace

_plane_motion_shift_rotate::_plane_motion_shift_rotate(
    const image::_bitmap_image_common<float>& P, const image::_bitmap_image_common<float>& Q,
    float L, float H, _task_controller& controller)
    : m_width(P.get_meta().get_width()), m_height(P.get_meta().get_height()) {
    const auto& Lo = Q.get_meta();
    ZEL_ASSERT(m_width == Lo.get_width());
    ZEL_ASSERT(m_height == Lo.get_height());

    float lo = 0.0f, hi = 0.0f;
    motion_mask_range(Q, L, H, lo, hi);
    const _channel<float> MP = motion_edge_mask(P, lo, hi);
    const _channel<float> MQ = motion_edge_mask(Q, lo, hi);
    estimate(MP, MQ, controller);
}

_plane_motion_shift_rotate::_plane_motion_shift_rotate(const _channel<float>& MP,
                                                       const _channel<float>& MQ,
                                                       _task_controller& controller)
    : m_width(MP.width()), m_height(MP.height()) {
    ZEL_ASSERT(m_width == MQ.width());
    ZEL_ASSERT(m_height == MQ.height());
    estimate(MP, MQ, controller);
}

void _plane_motion_shift_rotate::estimate(const _channel<float>& MP, const _channel<float>& MQ,
                                          _task_controller& controller) {
    // Images of up to a million pixels are matched at full resolution.
    const int E = static_cast<int>(std::ceil(std::sqrt(
        static_cast<float>(static_cast<double>(m_width) * m_height / 1000000.0))));
    const _channel<float> DP = E > 1 ? downscale_box(MP, E) : MP;
    const _channel<float> DQ = E > 1 ? downscale_box(MQ, E) : MQ;

    _channel<float> EQ = diagonal_details(DQ);
    binarize_edges(EQ);
    const auto points = points_of_interest(EQ);
    if (points.size() < 2)
        raise_runtime_error(ZEL_HERE, kTooFewPoints);

    // Each point's block matching is its own: the points are matched in
    // parallel and listed in their order.
    std::vector<_motion_point> matched(points.size());
    const double kx = static_cast<double>(DQ.width()) / EQ.width();
    const double ky = static_cast<double>(DQ.height()) / EQ.height();
    threads::parallel_for(std::size_t(0), points.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k != end; ++k) {
            const auto [px, py] = points[k];
            const int X = static_cast<int>(std::floor(px * kx + 0.5));
            const int Y = static_cast<int>(std::floor(py * ky + 0.5));
            int dx = 0, dy = 0;
            const float score = best_block_shift(DP, DQ, X, Y, dx, dy);
            matched[k] = {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(dx),
                          static_cast<float>(dy), score};
        }
    });
    const std::list<_motion_point> coarse(matched.begin(), matched.end());
    float a0, tx0, ty0;
    fit_shift_rotation(coarse, a0, tx0, ty0);

    const std::size_t n = coarse.size();
    std::vector<_motion_point> refined(n, _motion_point{-1.0f, -1.0f, 0.0f, 0.0f, FLT_MAX});
    _optimal_shift_calculator::_accumulator progress(controller, static_cast<std::int64_t>(n));
    const _optimal_shift_calculator body(coarse, MP, MQ, tx0, ty0, a0, E, refined, progress);
    threads::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), body);

    while (reject_outliers(refined)) {
    }
    if (refined.size() < 2)
        raise_runtime_error(ZEL_HERE, kTooFewPoints);
    float a, tx, ty;
    fit_shift_rotation(refined, a, tx, ty);
    m_tx = tx;
    m_ty = ty;
    m_cos = std::cos(a);
    m_sin = std::sin(a);
}

void _plane_motion_shift_rotate::source_point(int x, int y, float& sx, float& sy) const {
    const double u = static_cast<double>(x) - m_tx;
    const double v = static_cast<double>(y) - m_ty;
    sx = static_cast<float>(m_cos * u - m_sin * v);
    sy = static_cast<float>(m_cos * v + m_sin * u);
}

void _plane_motion_shift_rotate::source_point_int(int, int, int&, int&) const {
    raise_not_implemented(ZEL_HERE,
                          "Integer prototype function for shift/rotate camera motion "
                          "compensation will never be implemented");
}

void _plane_motion_shift_rotate::restrict_rect(int& left, int& top, int& right,
                                               int& bottom) const {
    // The corners of the moved image carried into the reference frame.
    auto to_reference = [&](double u, double v, double& x, double& y) {
        x = m_tx + m_cos * u + m_sin * v;
        y = m_ty - m_sin * u + m_cos * v;
    };
    const double w1 = m_width - 1, h1 = m_height - 1;
    double x00, y00, x01, y01, x10, y10, x11, y11;
    to_reference(0, 0, x00, y00);
    to_reference(0, h1, x01, y01);
    to_reference(w1, 0, x10, y10);
    to_reference(w1, h1, x11, y11);
    left = std::max(left, static_cast<int>(std::ceil(std::max(x00, x01))));
    top = std::max(top, static_cast<int>(std::ceil(std::max(y00, y10))));
    right = std::min(right, static_cast<int>(std::floor(std::min(x10, x11))));
    bottom = std::min(bottom, static_cast<int>(std::floor(std::min(y01, y11))));
}

}  // namespace zel::hdri
