// Planes for kernels that write every sample of their result: allocated
// without the zero fill, so the first touch of the memory happens in the
// (parallel) loops that write it.
#pragma once

#include <zel/channel.h>

namespace zel::transformation {

inline _channel<float> uninitialised_plane(int width, int height) {
    _channel<float> plane(0, 0);
    plane.resize(width, height);
    return plane;
}

}  // namespace zel::transformation
