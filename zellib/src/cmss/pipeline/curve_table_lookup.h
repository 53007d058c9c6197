// One value read from a curve's 65,536-entry table: the curves element's
// scalar lookup (its vector path does the same operations). The 8-bit code
// thresholds are built from this very function, so both must read alike.
#pragma once

namespace zel::cmss::detail {

inline float curve_table_lookup(const float* t, float x) {
    float v = x * 65535.0f;
    if (!(v > 0)) v = 0;
    if (v > 65535.0f) v = 65535.0f;
    const float vi = v < 65534.0f ? v : 65534.0f;
    const int i = int(vi);
    const float frac = v - float(i);
    return t[i] + frac * (t[i + 1] - t[i]);
}

}  // namespace zel::cmss::detail
