// Occurrence counts of quantised samples.
#include <zel/iQor/histogram.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <zel/errors.h>
#include <zel/threads.h>

namespace zel::iQor {

namespace {
[[noreturn]] void out_of_range() {
    raise_runtime_error(ZEL_HERE, "Histogram index out of range");
}
}  // namespace

template <typename T>
histogram<T>::histogram(const T* samples, std::int64_t count, T min, T max) : m_min(min), m_max(max) {
    ZEL_ASSERT(m_max >= m_min);
    m_map.assign(static_cast<std::size_t>(static_cast<std::int64_t>(m_max) - m_min + 1), 0);
    add(samples, count);
}

namespace {

// Counts samples[0 .. count) into counts[0 .. n) (value v at index v - lo).
template <typename T, typename C>
void count_into(const T* samples, std::int64_t count, std::int64_t lo, std::uint64_t n, C* counts) {
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t index = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i]) - lo);
        if (index >= n)
            out_of_range();
        ++counts[index];
    }
}

// The same counts kept in four interleaved tables (sample i in table i % 4,
// at counts[4 * index + i % 4]) and added up into the first n entries: runs
// of equal samples, the common case near zero, then increment different
// counters instead of waiting on one. counts holds 4 n zeroed entries.
template <typename T>
void count_into_four(const T* samples, std::int64_t count, std::int64_t lo, std::uint64_t n,
                     std::uint32_t* counts) {
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i]) - lo);
        const std::uint64_t b = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i + 1]) - lo);
        const std::uint64_t c = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i + 2]) - lo);
        const std::uint64_t d = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i + 3]) - lo);
        if ((a >= n) | (b >= n) | (c >= n) | (d >= n))
            out_of_range();
        ++counts[4 * a];
        ++counts[4 * b + 1];
        ++counts[4 * c + 2];
        ++counts[4 * d + 3];
    }
    for (; i < count; ++i) {
        const std::uint64_t index = static_cast<std::uint64_t>(static_cast<std::int64_t>(samples[i]) - lo);
        if (index >= n)
            out_of_range();
        ++counts[4 * index];
    }
    for (std::uint64_t k = 0; k < n; ++k)
        counts[k] = counts[4 * k] + counts[4 * k + 1] + counts[4 * k + 2] + counts[4 * k + 3];
}

}  // namespace

template <typename T>
void histogram<T>::add(const T* samples, std::int64_t count) {
    ZEL_ASSERT(0 != m_map.size());
    const std::int64_t lo = m_min;
    const std::uint64_t n = m_map.size();
    std::uint64_t* counts = m_map.data();
    // Large inputs are counted in pieces on the worker threads, each into
    // its own 32-bit counts that are then added up; integer sums do not
    // depend on the order. A piece is long against the range, so clearing
    // and adding its counts costs little beside counting it.
    constexpr std::int64_t min_piece = std::int64_t(1) << 18;
    constexpr std::int64_t max_piece = std::int64_t(1) << 30;  // 32-bit counts cannot wrap
    const std::int64_t piece = std::max(min_piece, static_cast<std::int64_t>(4 * n));
    if (piece > max_piece || count < 2 * piece) {
        count_into(samples, count, lo, n, counts);
        return;
    }
    const std::int64_t pieces = count / piece;
    std::mutex merge_lock;
    threads::parallel_for(std::int64_t(0), pieces, [&, samples, count, lo, n, counts](std::int64_t b, std::int64_t e) {
        std::vector<std::uint32_t> local(static_cast<std::size_t>(4 * n), 0);
        const std::int64_t begin = b * piece;
        const std::int64_t end = e == pieces ? count : e * piece;
        count_into_four(samples + begin, end - begin, lo, n, local.data());
        const std::lock_guard<std::mutex> hold(merge_lock);
        for (std::uint64_t i = 0; i < n; ++i)
            counts[i] += local[i];
    });
}

template <typename T>
void histogram<T>::merge(const histogram& other) {
    ZEL_ASSERT(0 != m_map.size());
    ZEL_ASSERT(0 != other.m_map.size());
    const T new_min = std::min(m_min, other.m_min);
    const T new_max = std::max(m_max, other.m_max);
    const std::int64_t combined_size = static_cast<std::int64_t>(new_max) - new_min + 1;
    ZEL_ASSERT(combined_size >= static_cast<std::int64_t>(m_map.size()));
    std::vector<std::uint64_t> merged(static_cast<std::size_t>(combined_size), 0);
    const std::int64_t diff = static_cast<std::int64_t>(m_min) - new_min;
    std::copy(m_map.begin(), m_map.end(), merged.begin() + diff);
    const std::int64_t odiff = static_cast<std::int64_t>(other.m_min) - new_min;
    for (std::size_t i = 0; i < other.m_map.size(); ++i)
        merged[odiff + i] += other.m_map[i];
    m_map.swap(merged);
    m_min = new_min;
    m_max = new_max;
}

template <typename T>
std::uint64_t histogram<T>::count(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(m_map.size()))
        out_of_range();
    return m_map[static_cast<std::size_t>(index)];
}

template class histogram<int>;
template class histogram<short>;

}  // namespace zel::iQor
