// Samples at the file boundary. A reader of float samples puts no NaN or
// infinity into an image: NaN and -inf become 0, +inf the largest sample a
// reader gives (as do finite samples beyond it), channel by channel, before
// the colour conversion. A writer clamps what its format cannot hold to the
// format's largest finite value and writes NaN as 0.
#pragma once

#include <cstddef>
#include <limits>

namespace zel::io::detail {

// The largest sample a reader puts into an image, and the magnitude it
// clamps finite samples to: the largest value the working image carries
// through the colour conversion and the transformations without overflow.
// It lies far above any light stored in a photograph or a rendering (the sun
// is about 1e9 cd/m2) and a factor 8 below the float range: the colour
// matrices of the conversion into the working image have rows whose
// magnitudes sum to less than 8 (5.3 for XYZ to linear sRGB), and the
// transformations work on the working image's logarithmic brightness and cap
// what would overflow.
inline constexpr float max_read_sample = 0x1p125f;

// One sample as a reader gives it.
inline float finite_read_sample(float v) {
    if (v != v || v == -std::numeric_limits<float>::infinity()) return 0.0f;
    if (v > max_read_sample) return max_read_sample;
    if (v < -max_read_sample) return -max_read_sample;
    return v;
}

// Every sample of [p, p + n) as a reader gives it.
void make_read_samples_finite(float* p, std::size_t n);

// One sample clamped to [-largest, largest], NaN as 0.
inline float clamped_write_sample(float v, float largest) {
    if (v != v) return 0.0f;
    return v < -largest ? -largest : (v > largest ? largest : v);
}

}  // namespace zel::io::detail
