// Brightness transfer curves between two exposures of a bracket, learned
// from their histograms: y = 2^(c0 + c1 L + c2 L^2) with L = log2 x inside
// [lo, hi], a linear factor outside it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <zel/hdri/rgb_histogram.h>
#include <zel/image/bitmap_image.h>
#include <zel/task_controller.h>

namespace zel::hdri {

struct _img2img_curve_impl {
    float lo = 0.0f;
    float hi = 0.0f;
    float k_lo = 1.0f;
    float k_hi = 1.0f;
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
};

// (log2 level in the brighter exposure, level of the same cumulative
// fraction in the darker one).
using _level_pair = std::pair<float, float>;

class _img2img_curve {
public:
    explicit _img2img_curve(std::unique_ptr<_img2img_curve_impl> impl);
    _img2img_curve(const _img2img_curve& curve);
    _img2img_curve& operator=(const _img2img_curve& curve);

    // The curve from the brighter exposure A to the darker B, d = EV(A) -
    // EV(B) (negative). Falls back to the pure scaling 2^d when the
    // histograms do not overlap enough, or the fit is singular or not finite.
    static _img2img_curve build(const _rgb_histogram& A, const _rgb_histogram& B, float d);

    float apply(float x) const noexcept;
    // Every sample of the bitmap, in place (rows in parallel).
    void apply(image::_bitmap_image_common<float>& image) const;

    const _img2img_curve_impl& impl() const;

private:
    std::unique_ptr<_img2img_curve_impl> m_pimpl;
};

std::vector<_level_pair> collect_matching_levels(const _rgb_histogram& A, const _rgb_histogram& B,
                                                 int channel = _rgb_histogram::kAllChannels);
// Least-squares quadratic through the pairs with x in [lo, hi]; null when
// the normal equations are singular or the result is not finite.
std::unique_ptr<_img2img_curve_impl> fit_log_quadratic(const std::vector<_level_pair>& pairs,
                                                       float lo, float hi);
// Whether every pair has y <= x.
bool levels_below_diagonal(const std::vector<_level_pair>& pairs);

}  // namespace zel::hdri
