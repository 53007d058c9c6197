// Brightness transfer curves between two exposures.
#include <zel/hdri/img2img_curve.h>

#include <cmath>

#include <zel/errors.h>
#include <zel/threads.h>

#include "hdri/nonraw/curve_sampler.h"

namespace zel::hdri {

namespace {

// Multiplier that turns a natural log into a base-2 log, so that apply compares levels in stops.
const float kCurveInvLn2 = static_cast<float>(1.0 / std::log(2.0));

// Builds a curve that only scales by 2^d. With lo and hi both 0, every x takes one of the two
// linear branches of apply (L <= 0 or L >= 0). Both gains are equal, so the quadratic is never
// used. For example, d = 1 gives k = 2, which doubles each sample.
std::unique_ptr<_img2img_curve_impl> scaling(float d) {
    auto impl = std::make_unique<_img2img_curve_impl>();
    impl->lo = impl->hi = 0.0f;
    impl->k_lo = impl->k_hi = static_cast<float>(std::exp2(static_cast<double>(d)));
    impl->c0 = impl->c1 = impl->c2 = 0.0f;
    return impl;
}

}  // namespace

_img2img_curve::_img2img_curve(std::unique_ptr<_img2img_curve_impl> impl)
    : m_pimpl(std::move(impl)) {}

// Deep-copies the coefficients, so two curves never share one implementation.
_img2img_curve::_img2img_curve(const _img2img_curve& curve) {
    ZEL_ASSERT(0 != curve.m_pimpl);
    m_pimpl = std::make_unique<_img2img_curve_impl>(*curve.m_pimpl);
}

_img2img_curve& _img2img_curve::operator=(const _img2img_curve& curve) {
    if (this != &curve) {
        ZEL_ASSERT(0 != curve.m_pimpl);
        m_pimpl = std::make_unique<_img2img_curve_impl>(*curve.m_pimpl);
    }
    return *this;
}

const _img2img_curve_impl& _img2img_curve::impl() const {
    ZEL_ASSERT(0 != m_pimpl);
    return *m_pimpl;
}

// Works in log2 space. Below lo and above hi the curve is a linear gain (k_lo or k_hi). Between
// them, log2 of the output is q(L) = c0 + c1 L + c2 L². Because fit_log_quadratic sets k_lo =
// 2^(q(lo) - lo), the pieces meet at the ends: at L = lo, x * k_lo = 2^lo * 2^(q(lo) - lo) =
// 2^q(lo).
float _img2img_curve::apply(float x) const noexcept {
    const _img2img_curve_impl& c = *m_pimpl;
    // For x = 0 the log is -infinity, so L <= lo holds and the result is 0 * k_lo = 0.
    const float L = std::log(x) * kCurveInvLn2;
    if (L <= c.lo)
        return x * c.k_lo;
    if (L >= c.hi)
        return x * c.k_hi;
    return std::exp2(c.c0 + L * (c.c1 + L * c.c2));
}

// Curves every sample in place, with rows split across threads, and the buffer must already be
// loaded. A row holds width * channels interleaved floats, so all channels get the same curve.
void _img2img_curve::apply(image::_bitmap_image_common<float>& image) const {
    ZEL_ASSERT(0 != m_pimpl);
    auto& buffer = image.get_buffer();
    ZEL_ASSERT(buffer.is_loaded());
    const int height = image.get_meta().get_height();
    const std::int64_t row = static_cast<std::int64_t>(image.get_meta().get_width()) *
                             image.get_channels();
    float* data = buffer.data();
    threads::parallel_for(0, height, [this, data, row](int begin, int end) {
        // Each task makes its own sampler from this curve, so no sampler state is shared between
        // threads.
        detail::_curve_sampler curve(*this);
        for (int y = begin; y < end; ++y) {
            float* p = data + static_cast<std::int64_t>(y) * row;
            for (std::int64_t i = 0; i < row; ++i)
                p[i] = curve(p[i]);
        }
    });
}

// Walks both histograms' quantiles in steps of 0.0001. A pair (A level, B level) is kept only
// where both levels rose by more than threshold / 100 since the previous step. As a result, flat
// stretches such as clipped or empty ranges yield no pairs. The previous levels advance at every
// step, whether or not a pair is kept.
std::vector<_level_pair> collect_matching_levels(const _rgb_histogram& A, const _rgb_histogram& B,
                                                 int channel) {
    std::vector<_level_pair> pairs;
    // 1/160 = 0.00625 after the ×100 scaling, i.e. a rise above 0.0000625 per quantile step.
    const float threshold = 1.0f / (16.0f * 10.0f);
    float prevA = A.level_at(0.0f, channel);
    float prevB = B.level_at(0.0f, channel);
    for (float q = 0.0001f; q <= 1.0f; q += 0.0001f) {
        const float a = A.level_at(q, channel);
        const float b = B.level_at(q, channel);
        const float da = (a - prevA) * 100.0f;
        const float db = (b - prevB) * 100.0f;
        prevA = a;
        prevB = b;
        if (threshold < da && threshold < db)
            pairs.emplace_back(a, b);
    }
    return pairs;
}

// True for an empty list. Otherwise every B level must be at most its A level, and a NaN on either
// side fails the test.
bool levels_below_diagonal(const std::vector<_level_pair>& pairs) {
    for (const auto& p : pairs)
        if (!(p.second <= p.first))
            return false;
    return true;
}

// Least-squares fit of y ≈ c0 + c1 x + c2 x², using only pairs whose x lies in [lo, hi]. Returns
// null when the normal equations are singular (for example, fewer than three distinct x in range),
// when a coefficient or gain is not finite, or when a gain is zero.
std::unique_ptr<_img2img_curve_impl> fit_log_quadratic(const std::vector<_level_pair>& pairs,
                                                       float lo, float hi) {
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (const auto& [x, y] : pairs) {
        if (!(x >= lo && x <= hi))
            continue;
        const float x2 = x * x;
        s0 += 1.0f;
        s1 += x;
        s2 += x2;
        s3 += x2 * x;
        s4 += x2 * x2;
        sy += y;
        sxy += x * y;
        sx2y += x2 * y;
    }
    // [s0 s1 s2; s1 s2 s3; s2 s3 s4] c = [sy sxy sx2y], through the adjugate.
    const double a = s0, b = s1, c = s2, d = s3, e = s4;
    // Cofactors of a symmetric matrix. The inverse is symmetric too, so A01, A02 and A12 also
    // serve as the mirrored entries.
    const double A00 = c * e - d * d, A01 = -(b * e - c * d), A02 = b * d - c * c;
    const double A11 = a * e - c * c, A12 = -(a * d - b * c), A22 = a * c - b * b;
    const double det = a * A00 + b * A01 + c * A02;
    if (!(std::isfinite(det) && det != 0.0))
        return nullptr;
    auto impl = std::make_unique<_img2img_curve_impl>();
    impl->lo = lo;
    impl->hi = hi;
    impl->c0 = static_cast<float>((A00 * sy + A01 * sxy + A02 * sx2y) / det);
    impl->c1 = static_cast<float>((A01 * sy + A11 * sxy + A12 * sx2y) / det);
    impl->c2 = static_cast<float>((A02 * sy + A12 * sxy + A22 * sx2y) / det);
    const double l = lo, h = hi;
    // Gains that join the linear branches to the quadratic, so the log2 gain at lo is q(lo) - lo,
    // and likewise at hi.
    impl->k_lo = static_cast<float>(std::exp2(impl->c0 + l * (impl->c1 + l * impl->c2) - l));
    impl->k_hi = static_cast<float>(std::exp2(impl->c0 + h * (impl->c1 + h * impl->c2) - h));
    for (float v : {impl->c0, impl->c1, impl->c2, impl->k_lo, impl->k_hi})
        if (!std::isfinite(v))
            return nullptr;
    if (impl->k_lo == 0.0f || impl->k_hi == 0.0f)
        return nullptr;
    return impl;
}

_img2img_curve _img2img_curve::build(const _rgb_histogram& A, const _rgb_histogram& B, float d) {
    const std::vector<_level_pair> pairs = collect_matching_levels(A, B);
    // b is B's share of samples below level -7, and a is A's share below level -1. Read back as
    // quantiles of A, they bound the fit range [lo, hi].
    const float b = B.fraction_below(-7.0f);
    const float a = A.fraction_below(-1.0f);
    // The fit is tried only when the range covers more than 1% of A's samples, spans more than 2
    // stops, and no pair has B above A. Otherwise, or if the fit fails, the curve falls back to
    // the plain 2^d scale.
    if (a - b > 0.01f) {
        const float lo = A.level_at(b);
        const float hi = A.level_at(a);
        if (hi - lo > 2.0f && levels_below_diagonal(pairs)) {
            if (auto impl = fit_log_quadratic(pairs, lo, hi))
                return _img2img_curve(std::move(impl));
        }
    }
    return _img2img_curve(scaling(d));
}

}  // namespace zel::hdri
