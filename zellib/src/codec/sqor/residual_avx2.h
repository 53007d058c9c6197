// Quantised residuals eight samples at a time: q = floor(float(float((x - y) M)
// + 0.5)) in the same double operations and float roundings as the scalar
// rule, saturated to the sample type. Only where utils::has_avx2_fma() says so.
#pragma once

#include <cstdint>

namespace zel::iQor::detail {

// Samples begin, begin + 8, ... of x (source) and y (prediction) into out
// while eight remain and none of the eight is NaN; returns the first sample it
// left (the caller takes the rest, and reports a NaN in order).
std::int64_t residual_samples_avx2(const float* x, const float* y, std::int64_t begin, std::int64_t end, float M,
                                   std::int32_t* out);
std::int64_t residual_samples_avx2(const float* x, const float* y, std::int64_t begin, std::int64_t end, float M,
                                   std::int16_t* out);

}  // namespace zel::iQor::detail
