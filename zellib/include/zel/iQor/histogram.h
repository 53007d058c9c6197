// Occurrence counts of quantised samples over a known value range.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::iQor {

// Counts of the values m_min .. m_max (inclusive); index i counts the value
// m_min + i. Exists for int (brightness) and short (chroma) samples.
template <typename T>
class histogram {
public:
    // An empty histogram (no range, no counts).
    histogram() = default;

    // Counts `count` samples known to lie within [min, max]
    // ("Assertion 'm_max >= m_min'" otherwise). A sample outside the range
    // raises "Histogram index out of range".
    histogram(const T* samples, std::int64_t count, T min, T max);

    // Adds further samples of the same range.
    void add(const T* samples, std::int64_t count);

    // Widens this histogram to the union of both ranges and adds the other
    // histogram's counts. Both must be non-empty.
    void merge(const histogram& other);

    // The count at an index (0 .. size() - 1); any other index raises the
    // runtime error "Histogram index out of range".
    std::uint64_t count(std::int64_t index) const;

    T min() const noexcept { return m_min; }
    T max() const noexcept { return m_max; }
    // Number of values in the range (0 when empty).
    std::int64_t size() const noexcept { return static_cast<std::int64_t>(m_map.size()); }

private:
    // 64-bit counts: a plane of 2^31 samples, or the two chroma planes
    // together, must not wrap.
    std::vector<std::uint64_t> m_map;
    T m_min = 0;
    T m_max = 0;
};

extern template class histogram<int>;
extern template class histogram<short>;

}  // namespace zel::iQor
