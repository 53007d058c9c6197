// Planes for kernels that write every sample of their result: allocated
// without the zero fill, so the first touch of the memory happens in the
// (parallel) loops that write it. Large buffers are marked for transparent
// huge pages before that first touch, which turns hundreds of thousands of
// page faults into a few hundred.
#pragma once

#include <zel/channel.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace zel::transformation {

// Asks for huge pages on the whole 2 MiB pages inside [data, data + bytes).
// Only advice: without support nothing changes.
inline void advise_huge_pages(void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t HUGE = std::uintptr_t(2) << 20;
    if (bytes < 2 * HUGE) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE - 1) & ~(HUGE - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(HUGE - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

inline _channel<float> uninitialised_plane(int width, int height) {
    _channel<float> plane(0, 0);
    plane.resize(width, height);
    advise_huge_pages(plane.data(), static_cast<std::size_t>(plane.size()) * sizeof(float));
    return plane;
}

}  // namespace zel::transformation
