// Gaussian kernels, the tabulated range weight and the shared plane helpers
// of the channel averages.
#include "core/averaging/averaging.h"

#include <bit>
#include <cfloat>
#include <cstdint>

namespace zel::image::averaging {

_plane view(_channel<float>& channel) {
    return {channel.data(), channel.width(), channel.height()};
}

_const_plane view(const _channel<float>& channel) {
    return {channel.data(), channel.width(), channel.height()};
}

// A count of zero or less still gets one float. A byte size past PTRDIFF_MAX throws std::bad_alloc
// before the multiplication could overflow. Storage is 16-byte aligned.
_aligned_floats::_aligned_floats(std::int64_t count) {
    const std::int64_t n = count > 0 ? count : 1;
    if (static_cast<std::uint64_t>(n) > PTRDIFF_MAX / sizeof(float))
        throw std::bad_alloc();
    data_.reset(static_cast<float*>(
        ::operator new[](static_cast<std::size_t>(n) * sizeof(float), std::align_val_t(16))));
}

// sqrt(ln 100), about 2.146: the x where exp(-x^2) falls to 0.01. It is computed once, in double.
float root_ln100() {
    static const float value = static_cast<float>(std::sqrt(-std::log(0.01)));
    return value;
}

namespace {

// The half-width for an extent, capped at the limit (also for an infinite
// extent) before it is converted, so it never overflows.
int capped_half_width(float extent, std::int64_t limit) {
    // INT32_MAX / 2 - 1 keeps the 2n + 1 taps within int. A NaN or infinite extent fails the
    // comparison and takes the cap.
    const std::int64_t cap = std::clamp<std::int64_t>(limit, 1, INT32_MAX / 2 - 1);
    const float e = std::ceil(extent);
    if (!(e < static_cast<float>(cap)))
        return static_cast<int>(cap);
    return static_cast<int>(e);
}

}  // namespace

_gauss_kernel::_gauss_kernel(float radius, std::int64_t limit)
    : m_scale(0.f), m_intradius(0), m_weights(1) {
    ZEL_ASSERT(radius >= 0.f);
    m_scale = radius + 0.5f;
    const float extent = root_ln100() * m_scale;
    m_intradius = capped_half_width(extent, limit);
    ZEL_ASSERT(m_intradius >= 1);

    const int n = m_intradius;
    m_weights = _aligned_floats(2 * static_cast<std::int64_t>(n) + 1);
    float* w = m_weights.data() + n;
    const float s2 = m_scale * m_scale;
    for (int i = 0; i <= n; ++i) {
        const float fi = static_cast<float>(i);
        const float e = std::exp(-(fi * fi) / s2);
        w[i] = e;
        w[-i] = e;
    }
    float sum = 0.f;
    for (int i = -n; i <= n; ++i)
        sum += w[i];
    const float inv = 1.f / sum;
    for (int i = -n; i <= n; ++i)
        w[i] *= inv;
}

// A row-major (2n + 1)^2 table of products of the 1D weights, so it too sums to 1; dy picks the
// row and dx the column.
_gauss_kernel_2d::_gauss_kernel_2d(float radius, std::int64_t limit)
    : m_kernel(radius, limit),
      m_n(m_kernel.half_width()),
      m_size(2 * m_n + 1),
      m_table(static_cast<std::int64_t>(m_size) * m_size) {
    const float* w = m_kernel.weights();
    float* k = m_table.data();
    for (int dy = -m_n; dy <= m_n; ++dy)
        for (int dx = -m_n; dx <= m_n; ++dx)
            *k++ = w[dy] * w[dx];
}

// Entry i is exp(-x^2) at x = i * r / count, covering [0, r), and the last entry is 0. Here count
// is ceil(0.858 * 2.146 / 0.01) = 185, so table_size must be 186.
_range_weights::_range_weights(float q) : m_q(q) {
    const float r = root_ln100();
    // The table step keeps neighbouring entries at most 0.01 apart: the
    // steepest slope of exp(-x^2) is sqrt(2) e^(-1/2).
    float p = static_cast<float>(std::exp(-0.5)) * static_cast<float>(std::sqrt(2.0));
    p = p * r;
    p = p / 0.01f;
    m_count = static_cast<int>(std::ceil(p));
    ZEL_ASSERT(m_count + 1 == table_size);
    m_countf = static_cast<float>(m_count);
    for (int i = 0; i < m_count; ++i) {
        const float x = static_cast<float>(i) * r / m_countf;
        m_table[i] = std::exp(-(x * x));
    }
    m_table[m_count] = 0.f;
    // A value v scaled by m_scale lands at v * q * count / r table steps. The clamp keeps an
    // infinite q finite.
    float scale = m_countf / r * q;
    if (scale > FLT_MAX)
        scale = FLT_MAX;
    else if (scale < -FLT_MAX)
        scale = -FLT_MAX;
    m_scale = scale;
    m_count4.fill(m_countf);
    m_scale4.fill(m_scale);
    m_abs4.fill(std::bit_cast<float>(0x7FFFFFFFu));
}

// The factor stays 1 unless threshold < radius, and a NaN fails this test too. Otherwise the
// factor is floor(radius / threshold) and the radius is divided by it: radius 10 and threshold 3
// give factor 3 and radius 3.33.
_downsampling plan_downsampling(float radius, float threshold, int width, int height) {
    _downsampling plan;
    plan.factor = 1;
    plan.radius = radius;
    if (!(threshold < radius))
        return plan;
    const float q = std::floor(radius / threshold);
    const int limit = std::max({width, height, 1});
    if (q >= static_cast<float>(limit)) {
        // Every factor from the longer side on gives the same one-sample
        // plane, and with it the same result.
        plan.factor = limit;
        const float reduced = radius / q;
        // A non-finite quotient, as from an infinite radius, becomes 0.
        plan.radius = std::isfinite(reduced) ? reduced : 0.f;
    } else if (q >= 1.f) {
        plan.factor = static_cast<int>(q);
        plan.radius = radius / static_cast<float>(plan.factor);
    }
    return plan;
}

// One bilinear lookup per full-size column. The array holds at least one element, so width 0 still
// allocates.
_column_lookups::_column_lookups(int width, int d, int small_width)
    : axis(new _bilinear_axis[static_cast<std::size_t>(std::max(width, 1))]) {
    for (int x = 0; x < width; ++x)
        axis[x] = bilinear_axis(small_coordinate(x, d), small_width);
}

}  // namespace zel::image::averaging
