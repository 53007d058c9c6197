// The smallest and largest quantised sample of a plane, 32 bytes at a time.
// Only where utils::has_avx2_fma() says so.
#pragma once

#include <cstdint>
#include <utility>

namespace zel::iQor::detail {

// Of count > 0 samples.
std::pair<std::int32_t, std::int32_t> plane_range_avx2(const std::int32_t* samples, std::int64_t count);
std::pair<std::int16_t, std::int16_t> plane_range_avx2(const std::int16_t* samples, std::int64_t count);

}  // namespace zel::iQor::detail
