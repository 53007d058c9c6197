#include "helpers/image/parallel_copy.h"

#include <zel/threads.h>

#include <cstring>

namespace {

// Pieces of 1 MB keep the copy spread over all workers while each piece is
// large enough for the copy routine's fast path.
constexpr std::size_t kPiece = std::size_t(1) << 20;

}  // namespace

void for_each_piece(std::size_t bytes, std::size_t piece,
                    const std::function<void(std::size_t begin, std::size_t end)>& body) {
    if (bytes == 0 || piece == 0) return;
    const std::size_t pieces = (bytes + piece - 1) / piece;
    zel::threads::parallel_for(std::size_t(0), pieces, [&](std::size_t first, std::size_t last) {
        body(first * piece, last * piece < bytes ? last * piece : bytes);
    });
}

void parallel_copy_bytes(void* to, const void* from, std::size_t bytes) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (bytes < 4 * kPiece) {
        if (bytes > 0) std::memcpy(out, in, bytes);
        return;
    }
    for_each_piece(bytes, kPiece, [=](std::size_t begin, std::size_t end) {
        std::memcpy(out + begin, in + begin, end - begin);
    });
}

zel::_channel<float> parallel_copy_plane(const zel::_channel<float>& source) {
    // An empty plane grows without initialising its samples; the copy is
    // their first touch.
    zel::_channel<float> plane(0, 0);
    plane.resize(source.width(), source.height());
    parallel_copy_bytes(plane.data(), source.data(), static_cast<std::size_t>(source.size()) * sizeof(float));
    return plane;
}
