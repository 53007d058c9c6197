// The two-segment tone curve of the shadow/highlight dynamic range mappings.
// The local average a moves along [.., m] (m the mean average) with slope
// gamma_shadows in log form, ending at Lmid, and along [m, M] (M the largest
// average) onto [Lmid, Lmax] with slope gamma_highlights, Lmax = 1 +
// ln(contrast / 64); a pixel keeps its log distance from its average.
//
// A segment narrower than 0.001, or whose slope is not a positive finite
// float, counts as collapsed and keeps slope 1; the highlight segment starts
// where the shadow segment ends (m itself when that one collapsed), so the
// curve is continuous and rising for every m and M.
#pragma once

#include <cfloat>
#include <cmath>

namespace zel::transformation::wand {

struct _shl_curve {
    float m;    // mean of the average
    float mid;  // where the shadow segment ends: Lmid, or m when it collapsed
    float gs;   // gamma_shadows
    float gh;   // gamma_highlights
    float cap;  // 1 + ln(FLT_MAX)

    // The curve for an average of mean m (at least 1) and largest value M.
    static _shl_curve make(float m, float M, float contrast) noexcept {
        // Within 0.001 (the rounding of a float mean over a uniform plane is
        // far below that) a segment counts as collapsed.
        constexpr float COLLAPSED = 0.001f;
        _shl_curve c;
        c.m = m;
        const float Lmax = 1.0f + std::log(contrast / 64.0f);
        const float Lmid = Lmax / 2.0f;
        const float gs = m - 1.0f > COLLAPSED ? (Lmid - 1.0f) / (m - 1.0f) : 0.0f;
        const bool shadows_collapsed = !(gs > 0.0f && gs < FLT_MAX);
        c.gs = shadows_collapsed ? 1.0f : gs;
        c.mid = shadows_collapsed ? m : Lmid;
        const float gh = M - m > COLLAPSED ? (Lmax - c.mid) / (M - m) : 0.0f;
        c.gh = gh > 0.0f && gh < FLT_MAX ? gh : 1.0f;
        c.cap = static_cast<float>(std::log(static_cast<double>(FLT_MAX)) + 1.0);
        return c;
    }

    // The new lin-log value of a pixel y (at least FLT_MIN) whose local
    // average is a.
    float operator()(float y, float a) const noexcept {
        float r;
        if (a <= 1.0f) {
            // Linear part: the average goes to a^gs, the pixel keeps its
            // ratio to it.
            const float yl = y <= 1.0f ? y : std::exp(y - 1.0f);
            const float v = yl * std::pow(a, gs - 1.0f);
            r = v <= 1.0f ? v : 1.0f + std::log(v);
        } else if (a <= m) {
            const float v = log_form(y) + (a - 1.0f) * (gs - 1.0f);
            r = v < 1.0f ? std::exp(v - 1.0f) : v;
        } else {
            const float v = log_form(y) + (a - m) * (gh - 1.0f) + (mid - m);
            r = v < 1.0f ? std::exp(v - 1.0f) : v;
        }
        if (r > cap) return cap;
        return r >= 0.0f ? r : 0.0f;  // also NaN
    }

private:
    // ln-form of a lin-log value (1 + ln x below 1).
    static float log_form(float x) noexcept { return x < 1.0f ? std::log(x) + 1.0f : x; }
};

}  // namespace zel::transformation::wand
