// Single-precision powers in the application's own namespace (a global pow
// would collide with the C library's).
#pragma once

#include <cmath>

namespace glinmere {

// x raised to y, computed in double precision and rounded to float.
inline float pow(float x, float y) { return static_cast<float>(std::pow(double(x), double(y))); }

// 2 raised to x: an exposure value as a linear factor.
inline float pow2(float x) { return glinmere::pow(2.0f, x); }

}  // namespace glinmere
