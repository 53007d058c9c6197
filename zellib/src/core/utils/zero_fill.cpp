// Zero-filling large buffers on the worker threads.
#include <zel/utils/zero_fill.h>

#include <cstdint>
#include <cstring>

#include <zel/threads.h>

namespace zel::utils {

void zero_fill(void* data, std::size_t bytes) {
    constexpr std::size_t piece = std::size_t(1) << 20;
    auto* p = static_cast<unsigned char*>(data);
    // Below 4 MiB one memset is used; larger buffers are split into 1 MiB pieces shared out by
    // parallel_for.
    if (bytes < 4 * piece) {
        std::memset(p, 0, bytes);
        return;
    }
    const std::size_t pieces = (bytes + piece - 1) / piece;
    threads::parallel_for(std::size_t(0), pieces, [=](std::size_t b, std::size_t e) {
        const std::size_t begin = b * piece;
        // The last piece is clamped: 5.5 MiB gives 6 pieces, the sixth covering 0.5 MiB.
        const std::size_t end = e * piece < bytes ? e * piece : bytes;
        std::memset(p + begin, 0, end - begin);
    });
}

}  // namespace zel::utils
