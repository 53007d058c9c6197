// The (4,4) interpolating wavelet by lifting, on lines of a plane, and the
// multi-level decomposition of a plane into tiles.
#pragma once

#include <zel/channel.h>

#include <deque>
#include <iosfwd>
#include <vector>

namespace zel::utils {

// The shortest line a wavelet pass accepts (also the guard length on each
// side of the work line).
inline constexpr int G_WAVELET_MIN_ARRAY_LENGTH = 10;

template <typename T>
constexpr const T& minimum(const T& a, const T& b) {
    return b < a ? b : a;
}

// One-dimensional transforms over n samples spaced `stride` apart. The work
// line grows as needed (n + 20 floats). Forward: approximation samples first,
// then details; inverse: the other way.
void wavelet_forward(float* samples, int n, std::ptrdiff_t stride, std::vector<float>& work);
void wavelet_inverse(float* samples, int n, std::ptrdiff_t stride, std::vector<float>& work);

}  // namespace zel::utils

namespace zel::transformation {

// Decomposes the plane into a wavelet pyramid down to `amount`-sized tiles,
// rebuilds it and writes it back, printing the size of every pass to `out`.
// Both sides must be at least max(2 * amount, 11). On failure the plane is
// unchanged.
void keypoints_kernel(_channel<float>& plane, int amount, std::ostream& out);

}  // namespace zel::transformation
