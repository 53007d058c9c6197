// Shared limits of the codec's bit streams and code tables.
#pragma once

namespace zel::iQor {

// No single read or write of a bit stream moves more than this many bits, so
// no code may be longer.
inline constexpr int CACHE_SIZE = 32;

}  // namespace zel::iQor
