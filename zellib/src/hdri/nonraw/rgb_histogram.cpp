// Logarithmic brightness histogram of one exposure.
#include <zel/hdri/rgb_histogram.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cfloat>
#include <cmath>

#include <zel/errors.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

const float kHistogramInvLn2 = static_cast<float>(1.0 / std::log(2.0));

void check_channel(int channel) {
    if (channel != _rgb_histogram::kAllChannels)
        raise_logic_error(ZEL_HERE, "Unknown channel in histogram (should never happens)");
}

// The bin by the logarithm, as defined.
int bin_by_log(float sample) noexcept {
    const float L = std::log(sample) * kHistogramInvLn2;
    if (L >= 0.0f)
        return _rgb_histogram::kBins - 1;
    if (L > -16.0f) {
        const float i = std::floor((L + 16.0f) * 64.0f + 0.5f);
        return std::clamp(static_cast<int>(i), 0, _rgb_histogram::kBins - 1);
    }
    return 0;  // also 0, negative samples and NaN
}

// The same bins without a logarithm per sample. bin_by_log never decreases
// as a positive sample grows, and a cell of 2^-12 of an octave is far
// narrower than a bin (1/64 stop), so every cell of samples in
// (2^-16, 1) holds at most one bin boundary: the cell's first bin, and the
// bit pattern of the first sample of the next bin when it lies in the cell.
class _bin_table {
public:
    static constexpr int kCellBits = 12;

    _bin_table() : cells_(16u << kCellBits) {
        for (std::uint32_t i = 0; i < cells_.size(); ++i) {
            const std::uint32_t first = cell_bits(i), last = first + (1u << (23 - kCellBits)) - 1;
            _cell& c = cells_[i];
            c.bin = bin_by_log(std::bit_cast<float>(first));
            c.next = UINT32_MAX;
            if (bin_by_log(std::bit_cast<float>(last)) != c.bin) {
                std::uint32_t lo = first, hi = last;  // bin(lo) = c.bin < bin(hi)
                while (hi - lo > 1) {
                    const std::uint32_t mid = lo + (hi - lo) / 2;
                    (bin_by_log(std::bit_cast<float>(mid)) == c.bin ? lo : hi) = mid;
                }
                c.next = hi;
            }
        }
    }

    // Samples at or above 1 have log2 >= 0 (the top bin); samples at or
    // below 2^-16, 0, negative ones and NaN go to bin 0: what bin_by_log
    // gives them, without its logarithm.
    int bin(float sample) const noexcept {
        if (sample >= 1.0f)
            return _rgb_histogram::kBins - 1;
        if (!(sample > 0x1p-16f))
            return 0;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(sample);
        const _cell& c = cells_[(bits - kFirstBits) >> (23 - kCellBits)];
        return bits >= c.next ? c.bin + 1 : c.bin;
    }

private:
    static constexpr std::uint32_t kFirstBits = 0x37800000u;  // 2^-16
    static std::uint32_t cell_bits(std::uint32_t i) { return kFirstBits + (i << (23 - kCellBits)); }

    struct _cell {
        std::uint32_t next;
        int bin;
    };
    std::vector<_cell> cells_;
};

const _bin_table& bin_table() {
    static const _bin_table table;
    return table;
}

// Integer bin counts and the largest pixel maximum of a range of rows. Each
// channel counts into a table of its own, so neighbouring samples of one bin
// do not wait on each other's increments; the tables are summed at the end.
struct _count_rows {
    const float* samples;
    int width;
    const _bin_table* table;
    std::array<std::array<std::int64_t, _rgb_histogram::kBins>, 3> counts{};
    float maximum = 0.0f;

    _count_rows(const float* s, int w) : samples(s), width(w), table(&bin_table()) {}
    _count_rows(_count_rows& other, tbb::split) : samples(other.samples), width(other.width), table(other.table) {}

    void operator()(const tbb::blocked_range<int>& rows) {
        const _bin_table& t = *table;
        auto& c0 = counts[0];
        auto& c1 = counts[1];
        auto& c2 = counts[2];
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const float* p = samples + static_cast<std::int64_t>(y) * width * 3;
            for (int x = 0; x < width; ++x, p += 3) {
                maximum = std::max(maximum, std::max(p[0], std::max(p[1], p[2])));
                ++c0[t.bin(p[0])];
                ++c1[t.bin(p[1])];
                ++c2[t.bin(p[2])];
            }
        }
    }

    void join(const _count_rows& other) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < _rgb_histogram::kBins; ++i)
                counts[c][i] += other.counts[c][i];
        maximum = std::max(maximum, other.maximum);
    }
};

}  // namespace

_rgb_histogram::_rgb_histogram()
    : m_bins(kBins, 0.0f), m_cumulative(kBins, 0.0f), m_counts(kBins, 0) {}

_rgb_histogram::_rgb_histogram(const image::_bitmap_image_common<float>& image) : _rgb_histogram() {
    const int width = image.get_meta().get_width();
    const int height = image.get_meta().get_height();
    ZEL_ASSERT(image.get_channels() == 3);
    ZEL_ASSERT(image.get_buffer().is_loaded());
    if (width > 0 && height > 0) {
        _count_rows body(image.get_buffer().data(), width);
        threads::parallel_reduce(0, height, body);
        for (int i = 0; i < kBins; ++i)
            m_counts[i] = body.counts[0][i] + body.counts[1][i] + body.counts[2][i];
        m_samples = static_cast<std::int64_t>(width) * height * 3;
        m_maximum = body.maximum;
    }
    finish();
}

_rgb_histogram::_rgb_histogram(const float* values, const std::int64_t* counts, int n) : _rgb_histogram() {
    const _bin_table& t = bin_table();
    for (int i = 0; i < n; ++i) {
        if (counts[i] <= 0) continue;
        m_counts[t.bin(values[i])] += counts[i];
        m_samples += counts[i];
        m_maximum = std::max(m_maximum, values[i]);
    }
    finish();
}

int _rgb_histogram::bin_of(float sample) noexcept { return bin_table().bin(sample); }

int _rgb_histogram::bin_of_by_log(float sample) noexcept { return bin_by_log(sample); }

void _rgb_histogram::add(float sample) {
    ZEL_ASSERT(m_samples >= 0);
    ++m_counts[bin_of(sample)];
    ++m_samples;
}

void _rgb_histogram::finish() {
    ZEL_ASSERT(m_samples != 0);
    if (m_samples < 0)
        return;
    const double n = static_cast<double>(m_samples);
    for (int i = 0; i < kBins; ++i)
        m_bins[i] = static_cast<float>(static_cast<double>(m_counts[i]) / n);
    // Each bin's mass also covers the empty bins above it.
    for (int j = 0; j < kBins;) {
        int i = j + 1;
        while (i < kBins && !(m_bins[i] > FLT_MIN))
            ++i;
        const float share = m_bins[j] / static_cast<float>(i - j);
        for (int k = j; k < i; ++k)
            m_bins[k] = share;
        j = i;
    }
    float sum = 0.0f;
    for (int i = 0; i < kBins; ++i) {
        m_cumulative[i] = sum;
        sum += m_bins[i];
    }
    m_samples = -1;
}

float _rgb_histogram::fraction_below(float x, int channel) const {
    check_channel(channel);
    if (x <= -16.0f)
        return 0.0f;
    if (x >= 0.0f)
        return 1.0f;
    const float a = static_cast<float>((static_cast<double>(x) + 16.0) * 1024.0 / 16.0);
    const int k = std::min(static_cast<int>(std::floor(a)), kBins - 1);
    const float c0 = m_cumulative[k];
    const float c1 = k >= kBins - 1 ? 1.0f : m_cumulative[k + 1];
    return static_cast<float>(c0 + (static_cast<double>(c1) - c0) * (static_cast<double>(a) - k));
}

float _rgb_histogram::level_at(float q, int channel) const {
    check_channel(channel);
    if (q <= 0.0f)
        return -16.0f;
    if (q >= 1.0f)
        return 0.0f;
    int lo = 0, hi = kBins;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (q < m_cumulative[mid])
            hi = mid;
        else
            lo = mid;
    }
    const double c = m_cumulative[lo];
    const double d = hi > kBins - 1 ? 1.0 : m_cumulative[hi];
    return static_cast<float>(((q - c) * (hi - lo) / (d - c) + lo) / 1024.0 * 16.0 - 16.0);
}

}  // namespace zel::hdri
