// Histogram, cumulative table and their linear inverses.
#include <zel/hdri/raster_distribution.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <zel/errors.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

// Highest bin index; bin_of clamps into it, and fraction_below interpolates from its cumulative
// value up to 1.
constexpr int last_bin = _raster_distribution::bins - 1;

// The bin of a sample; NaN and negative values go to bin 0, so no value that
// is not a number ever becomes an index.
inline int bin_of(float v) noexcept {
    // Scaled in double so the product is exact for any float; values under one bin width (a < 1)
    // also land in bin 0, while v = 0.25 gives a = 16384 and bin 16384 when that is below
    // last_bin.
    const double a = static_cast<double>(v) * 65536.0;
    if (!(a >= 1.0))
        return 0;
    // Values past the table, +infinity included, go to the last bin.
    if (a >= static_cast<double>(last_bin))
        return last_bin;
    return static_cast<int>(a);
}

// Counts of one thread, and the largest sample it saw.
struct partial_counts {
    std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(_raster_distribution::bins, 0);
    float maximum = -std::numeric_limits<float>::infinity();
    // Set only when some sample rose above the running maximum, so a thread that saw only NaN
    // keeps it false and its maximum is ignored in the merge.
    bool any = false;
};

// Samples per task: large enough that the per-thread tables are worth it.
constexpr std::int64_t block = 1 << 16;

}  // namespace

_raster_distribution::_raster_distribution(std::int64_t count, const float* samples)
    : m_table(bins, {0.0f, 0.0f}) {
    if (count <= 0)
        return;

    tbb::enumerable_thread_specific<partial_counts> partials;
    // Rounded-up block count: count = 100000 gives 2 blocks, the second holding 34464 samples.
    const std::int64_t blocks = (count + block - 1) / block;
    threads::parallel_for(std::int64_t{0}, blocks, [&partials, count, samples](std::int64_t b0,
                                                                              std::int64_t b1) {
        // Each thread adds into its own table, so no locking; several ranges run by one thread
        // share that table.
        partial_counts& local = partials.local();
        std::uint64_t* counts = local.counts.data();
        float maximum = local.maximum;
        bool any = local.any;
        const std::int64_t end = std::min(count, b1 * block);
        for (std::int64_t i = b0 * block; i < end; ++i) {
            const float v = samples[i];
            ++counts[bin_of(v)];
            if (v > maximum) {
                maximum = v;
                any = true;
            }
        }
        local.maximum = maximum;
        local.any = any;
    });

    // Integer sums and the maximum do not depend on how the samples were
    // split among threads.
    std::vector<std::uint64_t> counts(bins, 0);
    bool any = false;
    // count > 0 here, so samples[0] exists; it stays the maximum when no thread set any.
    float maximum = samples[0];
    for (const partial_counts& p : partials) {
        for (int i = 0; i < bins; ++i)
            counts[static_cast<std::size_t>(i)] += p.counts[static_cast<std::size_t>(i)];
        if (p.any && (!any || p.maximum > maximum)) {
            maximum = p.maximum;
            any = true;
        }
    }
    m_maximum = maximum;

    const double inv = 1.0 / static_cast<double>(count);
    float s = 0.0f;
    // entry.first is the share of samples in bin i and entry.second the share in all earlier bins:
    // counts {2, 1, 1} of 4 samples give (0.5, 0), (0.25, 0.5), (0.25, 0.75).
    for (int i = 0; i < bins; ++i) {
        auto& entry = m_table[static_cast<std::size_t>(i)];
        entry.first = static_cast<float>(static_cast<double>(counts[static_cast<std::size_t>(i)]) * inv);
        entry.second = s;
        s = static_cast<float>(static_cast<double>(s) + entry.first);
    }
}

// Interpolates the cumulative table linearly within the bin of v: a = 10.25 returns the value a
// quarter of the way from bin 10's earlier-share to bin 11's.
float _raster_distribution::fraction_below(float v) const {
    const float a = 65536.0f * v;
    if (!(a >= 0.0f))
        return 0.0f;
    if (a >= 65536.0f)
        return 1.0f;
    const int k = static_cast<int>(std::floor(a));
    if (k == last_bin) {
        const double c = m_table[last_bin].second;
        return static_cast<float>(c + (1.0 - c) * (static_cast<double>(a) - last_bin));
    }
    const double c0 = m_table[static_cast<std::size_t>(k)].second;
    const double c1 = m_table[static_cast<std::size_t>(k) + 1].second;
    return static_cast<float>(c0 + (c1 - c0) * (static_cast<double>(a) - k));
}

float _raster_distribution::quantile(float q) const {
    if (!(q > 0.0f))
        return 0.0f;
    if (q > 1.0f)
        return 1.0f;
    int i = 0;
    // Finds the first bin whose earlier-share exceeds q; entry 0 holds 0 and q > 0 here, so the
    // loop passes it and the index is at least 1.
    while (i < bins && !(q < m_table[static_cast<std::size_t>(i)].second))
        ++i;
    if (i == bins)
        return 1.0f;
    const int index = i;
    ZEL_ASSERT(index > 0);
    const double c = m_table[static_cast<std::size_t>(i) - 1].second;
    const double d = m_table[static_cast<std::size_t>(i)].second;
    // Places q linearly between the neighbouring cumulative values: c = 0.5, d = 0.75, q = 0.625
    // at i = 3 gives (0.5 + 2) / 65535.
    return static_cast<float>(((static_cast<double>(q) - c) / (d - c) + (i - 1)) / 65535.0);
}

}  // namespace zel::hdri
