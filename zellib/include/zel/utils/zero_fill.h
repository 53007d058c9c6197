// Zero-filling large buffers on the worker threads.
#pragma once

#include <cstddef>

namespace zel::utils {

// Sets `bytes` bytes at `data` to zero. A large buffer is cleared in pieces
// on the library's threads, so the first touch of its fresh pages (which the
// system clears too) is spread over the processors instead of one thread.
void zero_fill(void* data, std::size_t bytes);

}  // namespace zel::utils
