// DEF <-> Qor kernels: per value, over planes one value at a time, and over
// planes four values at a time with SSE.
#pragma once

#include <cfloat>

namespace zel::color::detail {

// Constants of the DEF -> Qor step.
struct _def2qor_limits {
    float sq_limit = 0.9216f;      // squared chromatic limit, 0.96^2
    float overflow = 1.7014117e38f;  // squared chroma from which the value is void
    float tiny = FLT_MIN;          // shorter DEF vectors become (0, 0, 0)
};

// One value in place: (D, E, F) -> (B, e, f).
void def_to_qor_value(float& v0, float& v1, float& v2, const _def2qor_limits& lim) noexcept;
// One value in place: (B, e, f) -> (D, E, F).
void qor_to_def_value(float& v0, float& v1, float& v2) noexcept;

// Planes in place, one value at a time.
void def_to_qor_scalar(float* p0, float* p1, float* p2, int n, const _def2qor_limits& lim) noexcept;
void qor_to_def_scalar(float* p0, float* p1, float* p2, int n) noexcept;

// Planes in place, four values at a time where SSE is built in (x86-64), the
// rest one at a time. Lanes whose numbers leave the range where single
// precision squares are exact enough (overflow, underflow, NaN, infinity) are
// done by the per-value code, so both forms agree for every input up to
// rounding.
void def_to_qor_vector(float* p0, float* p1, float* p2, int n, const _def2qor_limits& lim) noexcept;
void qor_to_def_vector(float* p0, float* p1, float* p2, int n) noexcept;

// True when the vector kernels above use SSE in this build.
bool sse_kernels_built() noexcept;

}  // namespace zel::color::detail
