/*
 * Runs one level of a lifting wavelet on a strided line. The line is copied into a work buffer
 * with GUARD mirrored samples on each side. Odd positions become their difference from a cubic
 * prediction built from even neighbours, then even positions gain half the prediction built from
 * the new odd values. The forward pass stores the evens first, then the odds. The inverse reads
 * them in that order and undoes the two steps in reverse order with the opposite signs, so it
 * rebuilds the line up to float rounding.
 */
#include "transform/misc/wavelet.h"

#include <zel/errors.h>

#include <cstddef>

namespace zel::utils {

namespace {

constexpr int GUARD = G_WAVELET_MIN_ARRAY_LENGTH;

// Whole-sample symmetric extension of the samples at GUARD .. n + GUARD - 1.
void mirror(float* w, int n) {
    // Reflects about the first and last samples without repeating them: for n = 12 the samples sit
    // at 10..21, w[9] = w[11] and w[22] = w[20]. predict reads up to three positions away, which
    // GUARD covers.
    const int last = n + GUARD - 1;
    for (int j = 1; j <= GUARD; ++j) {
        w[GUARD - j] = w[GUARD + j];
        w[last + j] = w[last - j];
    }
}

// The cubic interpolation of position i from its neighbours of the other
// parity.
inline float predict(const float* w, int i) {
    // Weights (9, 9, -1, -1) / 16: a constant line v predicts (18v - 2v) / 16 = v, so its details
    // are zero.
    return ((w[i - 1] + w[i + 1]) * 9.0f - (w[i - 3] + w[i + 3])) * 0.0625f;
}

float* work_line(std::vector<float>& work, int n) {
    const std::size_t needed = static_cast<std::size_t>(n) + 2 * GUARD;
    // Only grows, so one work vector can be reused across lines and passes.
    if (work.size() < needed) work.resize(needed);
    return work.data();
}

}  // namespace

void wavelet_forward(float* samples, int n, std::ptrdiff_t stride, std::vector<float>& work) {
    ZEL_ASSERT(n > G_WAVELET_MIN_ARRAY_LENGTH);
    float* w = work_line(work, n);
    for (int k = 0; k < n; ++k) w[GUARD + k] = samples[k * stride];
    const int end = GUARD + n;
    mirror(w, n);
    // The edges are mirrored again before the update step because this step changed the odd
    // samples that get reflected.
    for (int i = GUARD + 1; i < end; i += 2) w[i] -= predict(w, i);
    mirror(w, n);
    for (int i = GUARD; i < end; i += 2) w[i] += 0.5f * predict(w, i);
    int k = 0;
    for (int i = GUARD; i < end; i += 2) samples[(k++) * stride] = w[i];
    for (int i = GUARD + 1; i < end; i += 2) samples[(k++) * stride] = w[i];
}

void wavelet_inverse(float* samples, int n, std::ptrdiff_t stride, std::vector<float>& work) {
    ZEL_ASSERT(n > G_WAVELET_MIN_ARRAY_LENGTH);
    float* w = work_line(work, n);
    const int end = GUARD + n;
    int k = 0;
    for (int i = GUARD; i < end; i += 2) w[i] = samples[(k++) * stride];
    for (int i = GUARD + 1; i < end; i += 2) w[i] = samples[(k++) * stride];
    mirror(w, n);
    for (int i = GUARD; i < end; i += 2) w[i] -= 0.5f * predict(w, i);
    mirror(w, n);
    for (int i = GUARD + 1; i < end; i += 2) w[i] += predict(w, i);
    for (int j = 0; j < n; ++j) samples[j * stride] = w[GUARD + j];
}

}  // namespace zel::utils
