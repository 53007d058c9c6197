// Inverse lifting of one line of the legacy wavelet.
//
// The line's low band (first (n + 1) / 2 samples) and high band are
// interleaved into a buffer with 10 mirrored samples at each end (the edge
// sample not repeated). With P(m) = (9 (x[m-1] + x[m+1]) - x[m-3] - x[m+3]) / 16
// (truncating), the even positions lose P / 2 and, after mirroring again,
// the odd positions gain P. 16-bit lines compute P in 32 bits and narrow it.
// Sums are formed in 64 bits and narrowed to the sample type, so damaged
// data wraps instead of overflowing; valid data never comes near the limits.
#include <zel/iQor/iqor_decompressor.h>

#include <vector>

namespace zel::iQor {

namespace {

template <typename T>
void mirror(std::vector<T>& buf, int n) {
    for (int k = 1; k <= 10; ++k) {
        buf[10 - k] = buf[10 + k];
        buf[n + 9 + k] = buf[n + 9 - k];
    }
}

template <typename T>
T lifting_predict(const std::vector<T>& buf, int m) {
    const std::int64_t p = (9 * (static_cast<std::int64_t>(buf[m - 1]) + buf[m + 1]) -
                            static_cast<std::int64_t>(buf[m - 3]) - buf[m + 3]) / 16;
    return static_cast<T>(p);
}

template <typename T>
void inverse(T* line, int n, std::int64_t step) {
    if (n < 2)
        return;
    std::vector<T> buf(static_cast<std::size_t>(n) + 20);
    const int low = (n + 1) / 2;
    for (int j = 0; j < low; ++j)
        buf[10 + 2 * j] = line[j * step];
    for (int j = 0; j < n - low; ++j)
        buf[11 + 2 * j] = line[(low + j) * step];
    mirror(buf, n);
    for (int m = 10; m < 10 + n; m += 2)
        buf[m] = static_cast<T>(static_cast<std::int64_t>(buf[m]) - lifting_predict(buf, m) / 2);
    mirror(buf, n);
    for (int m = 11; m < 10 + n; m += 2)
        buf[m] = static_cast<T>(static_cast<std::int64_t>(buf[m]) + lifting_predict(buf, m));
    for (int i = 0; i < n; ++i)
        line[i * step] = buf[10 + i];
}

}  // namespace

void inverse_lifting(std::int32_t* line, int n, std::int64_t step) { inverse(line, n, step); }
void inverse_lifting(std::int16_t* line, int n, std::int64_t step) { inverse(line, n, step); }

}  // namespace zel::iQor
