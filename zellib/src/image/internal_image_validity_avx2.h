// The working image's range check eight values at a time.
#pragma once

#include <cstdint>

namespace zel::image::validity {

// How many of the first n values of each plane (n rounded down to a multiple
// of 8) are out of range, counted as the scalar check counts them: b below
// 0, b - bmax above epsilon or NaN; e or f with e - (-tolerant) below
// -epsilon, e - tolerant above epsilon, or NaN. Sets `done` to the number of
// values per plane it looked at; the caller checks the rest. Only where
// utils::has_avx2_fma() says so.
std::int64_t count_bad_values_avx2(const float* b, const float* e, const float* f, std::int64_t n, float bmax,
                                   float tolerant, float epsilon, std::int64_t& done);

}  // namespace zel::image::validity
