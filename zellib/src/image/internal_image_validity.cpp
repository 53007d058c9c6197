// Range check and repair of the working image's plane values.
#include <zel/image/internal_image.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <zel/color/brightness.h>
#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include "image/internal_image_validity_avx2.h"

namespace zel::image {

namespace {

// Tolerance of the check beyond every bound: the single-precision epsilon.
constexpr float k_epsilon = 1.1920929e-7f;

struct _bounds {
    float bmax;     // 1 + ln(FLT_MAX / B0): the b of the largest float
    float limit;    // L, the chromatic limit (repair bound)
    float tolerant; // 1.01 * L (check bound)
};

_bounds bounds_of(const _internal_image& image) {
    const float B0 = image.get_B0();
    // Without a positive B0 there is no upper bound for b.
    ZEL_ASSERT(0.f < B0);
    _bounds b;
    b.bmax = static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX) / B0));
    b.limit = color::ef_limit();
    b.tolerant = 1.01f * b.limit;
    return b;
}

inline bool b_is_bad(float v, const _bounds& k) {
    return v < 0.f || v - k.bmax > k_epsilon || std::isnan(v);
}

inline bool ef_is_bad(float v, const _bounds& k) {
    return v - (-k.tolerant) < -k_epsilon || v - k.tolerant > k_epsilon || std::isnan(v);
}

// Clamps one b; returns whether it was written.
inline bool fix_b(float& v, const _bounds& k) {
    if (v < 0.f) {
        v = 0.f;
        return true;
    }
    if (v > k.bmax || std::isnan(v)) {
        v = k.bmax;
        return true;
    }
    return false;
}

inline bool fix_ef(float& v, const _bounds& k) {
    if (v < -k.limit) {
        v = -k.limit;
        return true;
    }
    if (v > k.limit || std::isnan(v)) {
        v = k.limit;
        return true;
    }
    return false;
}

// Reduction body over rows: counts problems (Fix = false) or repairs them
// (Fix = true) in the three planes. Each row touches only its own values.
template <bool Fix>
class _plane_checker {
    using pointer = std::conditional_t<Fix, float*, const float*>;

public:
    _plane_checker(pointer b, pointer e, pointer f, std::int64_t width, const _bounds& bounds)
        : m_b(b), m_e(e), m_f(f), m_width(width), m_bounds(bounds) {}
    _plane_checker(_plane_checker& other, tbb::split)
        : m_b(other.m_b), m_e(other.m_e), m_f(other.m_f), m_width(other.m_width),
          m_bounds(other.m_bounds) {}

    void operator()(const tbb::blocked_range<int>& rows) {
        std::int64_t count = m_count;
        const bool vector = !Fix && utils::has_avx2_fma();
        for (int row = rows.begin(); row != rows.end(); ++row) {
            const std::int64_t first = static_cast<std::int64_t>(row) * m_width;
            const pointer b = m_b + first;
            const pointer e = m_e + first;
            const pointer f = m_f + first;
            std::int64_t i = 0;
            if (vector)
                count += validity::count_bad_values_avx2(b, e, f, m_width, m_bounds.bmax, m_bounds.tolerant,
                                                         k_epsilon, i);
            for (; i < m_width; ++i) {
                if constexpr (Fix) {
                    count += fix_b(b[i], m_bounds);
                    count += fix_ef(e[i], m_bounds);
                    count += fix_ef(f[i], m_bounds);
                } else {
                    count += b_is_bad(b[i], m_bounds);
                    count += ef_is_bad(e[i], m_bounds);
                    count += ef_is_bad(f[i], m_bounds);
                }
            }
        }
        m_count = count;
    }

    void join(const _plane_checker& other) { m_count += other.m_count; }

    std::int64_t count() const noexcept { return m_count; }

private:
    pointer m_b;
    pointer m_e;
    pointer m_f;
    std::int64_t m_width;
    _bounds m_bounds;
    std::int64_t m_count = 0;
};

template <bool Fix, typename Pointer>
std::int64_t run_checker(const _internal_image& image, Pointer b, Pointer e, Pointer f) {
    const _bounds bounds = bounds_of(image);
    _plane_checker<Fix> checker(b, e, f, image.get_channel_B().width(), bounds);
    threads::parallel_reduce(0, image.get_channel_B().height(), checker);
    return checker.count();
}

}  // namespace

bool _internal_image::is_valid() const {
    return run_checker<false>(*this, m_B.data(), m_e.data(), m_f.data()) == 0;
}

std::int64_t _internal_image::fix_problems() {
    return run_checker<true>(*this, m_B.data(), m_e.data(), m_f.data());
}

}  // namespace zel::image
