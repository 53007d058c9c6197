// The distribution of the base-2 logarithms of the samples of one exposure:
// 64 bins per stop over the 16 stops below 1.0, its cumulative table and the
// inverse of that table.
#pragma once

#include <cstdint>
#include <vector>

#include <zel/image/bitmap_image.h>

namespace zel::hdri {

class _rgb_histogram {
public:
    static constexpr int kBins = 1024;
    // The only channel kind the histogram holds: R, G and B together.
    static constexpr int kAllChannels = 3;

    // Empty; add samples, then finish.
    _rgb_histogram();
    // Every sample of an interleaved RGB float bitmap (rows counted in
    // parallel with integer counts, so the result does not depend on the
    // thread count); finished.
    explicit _rgb_histogram(const image::_bitmap_image_common<float>& image);
    // The samples of a bitmap given as values with their counts (value i
    // occurring counts[i] times); the same histogram as that of a bitmap
    // holding those samples when no value is NaN. Finished.
    _rgb_histogram(const float* values, const std::int64_t* counts, int n);

    // One sample: log2 >= 0 goes to the top bin, <= -16 (also 0, negative
    // and NaN) to bin 0. Assertion 'm_samples >= 0' once finished.
    void add(float sample);
    // Normalises, spreads each bin's mass over the empty bins above it and
    // builds the cumulative table. Assertion 'm_samples != 0' when empty.
    void finish();

    // The fraction of samples below the log2 level x (channel 3 only; any
    // other raises the logic error "Unknown channel in histogram (should
    // never happens)").
    float fraction_below(float x, int channel = kAllChannels) const;
    // The log2 level (-16..0) below which the fraction q of samples lies.
    float level_at(float q, int channel = kAllChannels) const;

    // The largest max(R, G, B) of a pixel.
    float max_value() const noexcept { return m_maximum; }
    static constexpr float lowest_level() noexcept { return -16.0f; }

    const std::vector<float>& bins() const noexcept { return m_bins; }
    const std::vector<float>& cumulative() const noexcept { return m_cumulative; }

    // The bin of one sample (through a table, equal to bin_of_by_log).
    static int bin_of(float sample) noexcept;
    // The bin by log2 of the sample, as the bins are defined.
    static int bin_of_by_log(float sample) noexcept;

private:
    std::vector<float> m_bins;
    std::vector<float> m_cumulative;
    std::vector<std::int64_t> m_counts;
    std::int64_t m_samples = 0;
    float m_maximum = 0.0f;
};

}  // namespace zel::hdri
