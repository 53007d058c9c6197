/*
 * One-dimensional two-step lifting transform of n floats, done in place over a contiguous or
 * strided run. analyse copies the samples into the scratch buffer t_ with kBorder padding on each
 * side. It mirrors the ends, updates the odd samples by subtracting predict4, mirrors again, then
 * updates the even samples by adding half of predict4. The results are written back with the evens
 * first and the odds after them. synthesise reads that layout and undoes the two steps in reverse
 * order with the opposite signs.
 */
#include <zel/hdri/lifting.h>

namespace zel::hdri {

namespace {

// Padding slots on each side of the scratch samples, filled by mirror before each lifting step.
constexpr std::ptrdiff_t kBorder = 10;

// Whole-sample symmetric reflection of position p into [0, n - 1], repeated
// as often as needed (n >= 2). For n >= 11 and |p| within ten samples of the
// sequence this is the single reflection about the first or last sample.
std::ptrdiff_t reflect(std::ptrdiff_t p, std::ptrdiff_t n) {
    // Example: n = 5 gives period 8. For p = -2, the remainder -2 becomes 6, which is above 4, so
    // the result is 8 - 6 = 2. p = 6 also maps to 2.
    const std::ptrdiff_t period = 2 * (n - 1);
    p %= period;
    if (p < 0)
        p += period;
    return p > n - 1 ? period - p : p;
}

}  // namespace

void _lifting::prepare(std::ptrdiff_t n) {
    // The buffer only grows, so repeated calls of one size do not reallocate.
    const std::size_t need = static_cast<std::size_t>(n + 2 * kBorder);
    if (t_.size() < need)
        t_.resize(need, 0.0f);
}

void _lifting::mirror(std::ptrdiff_t n) {
    float* t = t_.data();
    // The border holds copies of samples, so it goes stale after each lifting step and is refilled
    // before the next one.
    for (std::ptrdiff_t j = 1; j <= kBorder; ++j) {
        t[kBorder - j] = t[kBorder + reflect(-j, n)];
        t[n + kBorder - 1 + j] = t[kBorder + reflect(n - 1 + j, n)];
    }
}

void _lifting::analyse(float* first, std::ptrdiff_t stride, std::ptrdiff_t n) {
    if (n < 0)
        return;
    prepare(n);
    // With zero or one sample the data are left as they are.
    if (n < 2)
        return;
    float* t = t_.data();
    for (std::ptrdiff_t k = 0; k < n; ++k)
        t[kBorder + k] = first[k * stride];
    const std::ptrdiff_t evens = (n + 1) / 2;
    const std::ptrdiff_t odds = n / 2;
    mirror(n);
    for (std::ptrdiff_t k = 0; k < odds; ++k) {
        const std::size_t i = static_cast<std::size_t>(kBorder + 1 + 2 * k);
        t[i] = t[i] - predict4(t_, i);
    }
    // The odd samples changed, so the border copies are refreshed before the even step reads them.
    mirror(n);
    for (std::ptrdiff_t k = 0; k < evens; ++k) {
        const std::size_t i = static_cast<std::size_t>(kBorder + 2 * k);
        t[i] = t[i] + 0.5f * predict4(t_, i);
    }
    // Example: n = 5 puts the three even results at 0..2 and the two odd results at 3..4.
    for (std::ptrdiff_t k = 0; k < evens; ++k)
        first[k * stride] = t[kBorder + 2 * k];
    for (std::ptrdiff_t k = 0; k < odds; ++k)
        first[(evens + k) * stride] = t[kBorder + 1 + 2 * k];
}

void _lifting::synthesise(float* first, std::ptrdiff_t stride, std::ptrdiff_t n) {
    if (n < 0)
        return;
    prepare(n);
    if (n < 2)
        return;
    float* t = t_.data();
    const std::ptrdiff_t evens = (n + 1) / 2;
    const std::ptrdiff_t odds = n / 2;
    for (std::ptrdiff_t k = 0; k < evens; ++k)
        t[kBorder + 2 * k] = first[k * stride];
    for (std::ptrdiff_t k = 0; k < odds; ++k)
        t[kBorder + 1 + 2 * k] = first[(evens + k) * stride];
    mirror(n);
    // Undoes the even update first and the odd update after it, the reverse of analyse.
    for (std::ptrdiff_t k = 0; k < evens; ++k) {
        const std::size_t i = static_cast<std::size_t>(kBorder + 2 * k);
        t[i] = t[i] - 0.5f * predict4(t_, i);
    }
    mirror(n);
    for (std::ptrdiff_t k = 0; k < odds; ++k) {
        const std::size_t i = static_cast<std::size_t>(kBorder + 1 + 2 * k);
        t[i] = t[i] + predict4(t_, i);
    }
    for (std::ptrdiff_t k = 0; k < n; ++k)
        first[k * stride] = t[kBorder + k];
}

void _lifting::forward(float* first, float* last) {
    analyse(first, 1, last - first);
}

void _lifting::inverse(float* first, float* last) {
    synthesise(first, 1, last - first);
}

void _lifting::forward_strided(std::ptrdiff_t stride, float* first, float* end) {
    // A non-positive stride leaves the data untouched.
    if (stride <= 0)
        return;
    // The sample count is rounded down. Example: stride 3 over a span of 10 floats gives 3
    // samples, at offsets 0, 3 and 6.
    analyse(first, stride, (end - first) / stride);
}

void _lifting::inverse_strided(std::ptrdiff_t stride, float* first, float* end) {
    if (stride <= 0)
        return;
    synthesise(first, stride, (end - first) / stride);
}

}  // namespace zel::hdri
