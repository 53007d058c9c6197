// One-dimensional steps of the interpolating lifting wavelet with a
// four-point predictor, used to find points of interest for alignment.
#pragma once

#include <cstddef>
#include <vector>

namespace zel::hdri {

// Analysis and synthesis of one sequence in place. A transformed sequence of
// n samples holds the approximations first (ceil(n / 2), from the even
// positions) and then the details (floor(n / 2), from the odd positions).
// Odd samples are replaced by their error against the four-point prediction
// from the even neighbours, then even samples are raised by half the same
// filter applied to the details. Borders are extended by whole-sample
// mirroring (ten samples each side; shorter sequences reflect repeatedly
// inside themselves). A sequence of 0 or 1 samples is left unchanged.
//
// The object works in a scratch vector owned by its user and reused between
// calls: the vector is grown (zero-filled) to n + 20 elements when it is
// smaller and never shrunk, so no step allocates once it is large enough.
// One scratch vector per thread.
class _lifting {
public:
    explicit _lifting(std::vector<float>& scratch) : t_(scratch) {}

    // Contiguous sequence [first, last).
    void forward(float* first, float* last);
    void inverse(float* first, float* last);

    // Strided sequence: first, first + stride, ... before end; n = (end -
    // first) / stride. A column of a row-major plane of width w is
    // (w, data + col, data + col + w * height).
    void forward_strided(std::ptrdiff_t stride, float* first, float* end);
    void inverse_strided(std::ptrdiff_t stride, float* first, float* end);

    // The four-point prediction at scratch index i (3 <= i, i + 3 < size):
    // ((t[i-1] + t[i+1]) * 9 - (t[i-3] + t[i+3])) * 0.0625 in single
    // precision.
    static float predict4(const std::vector<float>& scratch, std::size_t i) {
        const float* t = scratch.data();
        return ((t[i - 1] + t[i + 1]) * 9.0f - (t[i - 3] + t[i + 3])) * 0.0625f;
    }

private:
    void analyse(float* first, std::ptrdiff_t stride, std::ptrdiff_t n);
    void synthesise(float* first, std::ptrdiff_t stride, std::ptrdiff_t n);
    void prepare(std::ptrdiff_t n);
    void mirror(std::ptrdiff_t n);

    std::vector<float>& t_;
};

}  // namespace zel::hdri
