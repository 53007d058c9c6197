// The distribution of the sample values of a float raster over 0..1, for
// comparing the brightness of two developed exposures.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zel::hdri {

// A linear histogram of 65536 bins over 0..1 with its cumulative table. Bin i
// covers [i / 65536, (i + 1) / 65536); values at or above 65535 / 65536 fall
// in the last bin, values below 0 (and NaN) in bin 0. All channels of all
// pixels count alike. Construction counts in 64 bits, rows of samples in
// parallel; the table is the same whatever the number of threads.
class _raster_distribution {
public:
    static constexpr int bins = 65536;

    // `count` samples from `samples` (a count of 0 gives an empty table: every
    // share and cumulative entry 0).
    _raster_distribution(std::int64_t count, const float* samples);

    // The fraction of samples below v, interpolated linearly inside v's bin;
    // 0 for v below 0 (or NaN), 1 from v = 1 on.
    float fraction_below(float v) const;

    // The value with the fraction q of the samples below it: 0 for q <= 0,
    // 1 for q > 1 or when no cumulative entry exceeds q. The start of bin i
    // maps to i / 65535.
    float quantile(float q) const;

    // The largest sample (NaN samples are skipped).
    float maximum() const noexcept { return m_maximum; }

    // (share, cumulative) of bin i: the fraction of samples in bin i and in
    // bins 0..i-1.
    const std::pair<float, float>& bin(int i) const { return m_table[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::pair<float, float>> m_table;
    float m_maximum = 0.0f;
};

}  // namespace zel::hdri
