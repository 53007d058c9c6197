// A transfer curve applied sample by sample, as fast as the values allow:
// the straight scalings without the logarithm where the curve's bounds
// decide, repeated values remembered. Gives _img2img_curve::apply's value
// bit for bit.
#pragma once

#include <cmath>
#include <limits>

#include <zel/hdri/img2img_curve.h>

#include "hdri/nonraw/float_memo.h"

namespace zel::hdri::detail {

class _curve_sampler {
public:
    explicit _curve_sampler(const _img2img_curve& curve)
        : m_k_lo(curve.impl().k_lo), m_k_hi(curve.impl().k_hi), m_memo(_apply{&curve}) {
        // Samples clearly below 2^lo or above 2^hi (by 2^-10, far more than
        // the logarithm's rounding) take the straight scaling; both bounds
        // stay NaN, so no sample takes them, where that is not certain.
        const _img2img_curve_impl& c = curve.impl();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const bool bounded = std::fabs(c.lo) <= 64.0f && std::fabs(c.hi) <= 64.0f;
        m_below = bounded ? static_cast<float>(std::exp2(double(c.lo)) * (1.0 - 1.0 / 1024.0)) : nan;
        m_above = bounded && c.lo <= c.hi ? static_cast<float>(std::exp2(double(c.hi)) * (1.0 + 1.0 / 1024.0))
                                          : nan;
    }

    float operator()(float x) {
        if (x >= 0.0f && x <= m_below)
            return x * m_k_lo;
        if (x >= m_above)
            return x * m_k_hi;
        return m_memo(x);
    }

private:
    struct _apply {
        const _img2img_curve* curve;
        float operator()(float x) const { return curve->apply(x); }
    };
    float m_below, m_above, m_k_lo, m_k_hi;
    _float_memo<_apply> m_memo;
};

}  // namespace zel::hdri::detail
