// Linear <-> lin-log brightness mappings.
#include <zel/color/brightness.h>

#include "color/brightness_vector.h"

#include <zel/utils/cpu_features.h>

#include <cfloat>
#include <cmath>

namespace zel::color {

_B2b_mapping::_B2b_mapping(float t) noexcept : m_threshold(t), m_inverse(1.0f / t) {}

float _B2b_mapping::map(float B) const noexcept {
    if (B <= 0.0f)
        return 0.0f;
    if (B <= m_threshold)
        return B * m_inverse;
    const float ratio = B * m_inverse;
    if (std::isinf(ratio) && !std::isinf(B)) {
        // B / t beyond the float range (t < 1 and B near FLT_MAX): take the
        // ratio in double so that b stays finite and maps back to B.
        return static_cast<float>(1.0 + std::log(static_cast<double>(B) / m_threshold));
    }
    return 1.0f + std::log(ratio);
}

namespace {

float map_one_B(const void* mapping, float B) { return static_cast<const _B2b_mapping*>(mapping)->map(B); }

}  // namespace

void _B2b_mapping::map_in_place(float* values, int n) const noexcept { map_range(values, values, n); }

float* _B2b_mapping::map_range(const float* source, float* destination, int n) const noexcept {
    if (n >= 8 && utils::has_sse() && detail::b2B_vector_available())
        detail::B2b_vector(source, destination, n, m_threshold, m_inverse, map_one_B, this);
    else
        for (int i = 0; i < n; ++i)
            destination[i] = map(source[i]);
    return destination + (n > 0 ? n : 0);
}

_b2B_mapping::_b2B_mapping(float t) noexcept
    : m_threshold(t),
      m_limit(static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX) / t))) {}

float _b2B_mapping::map(float b) const noexcept {
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 1.0f)
        return b * m_threshold;
    if (b < m_limit) {
        const float B = std::exp(b - 1.0f) * m_threshold;
        if (B <= FLT_MAX)
            return B;
        // exp(b - 1) alone overflows (t < 1), or rounding just below the
        // limit pushed the product over FLT_MAX: redo it in double and cap
        // at the float range.
        const double wide = std::exp(static_cast<double>(b) - 1.0) * m_threshold;
        return wide < FLT_MAX ? static_cast<float>(wide) : FLT_MAX;
    }
    return FLT_MAX;  // also for NaN
}

namespace {

float map_one(const void* mapping, float b) {
    return static_cast<const _b2B_mapping*>(mapping)->map(b);
}

}  // namespace

void _b2B_mapping::map_in_place(float* values, int n) const noexcept {
    map_range(values, values, n);
}

float* _b2B_mapping::map_range(const float* source, float* destination, int n) const noexcept {
    if (n >= 8 && utils::has_sse() && detail::b2B_vector_available())
        detail::b2B_vector(source, destination, n, m_threshold, m_limit, map_one, this);
    else
        for (int i = 0; i < n; ++i)
            destination[i] = map(source[i]);
    return destination + (n > 0 ? n : 0);
}

float ef_limit() noexcept {
    return 0.96f;
}

}  // namespace zel::color
