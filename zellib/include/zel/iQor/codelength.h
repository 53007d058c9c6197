// Huffman code lengths of the symbols of one plane kind, and their table
// bytes.
//
// Table bytes (all numbers little-endian, S = sizeof(T)): the signature
// 'R', 'L', 'E', S; the byte length of the body (unsigned 32 bits); the body:
// smallest symbol, largest symbol, then entries until the largest symbol's
// length is given. An entry is a length (>= 0, or -1 for a symbol without a
// code) for the next symbol, or a negative run count -r followed by the
// length of the next r symbols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zel/iQor/histogram.h>

namespace zel::iQor {

template <typename T>
class codelength {
public:
    using entry = std::pair<T, std::int32_t>;  // symbol, code length (>= 0)

    // An empty table (maximum length -1).
    codelength() = default;

    // The Huffman code lengths of a histogram: leaves for the values that
    // occur, merged lightest first on a binary heap. A single occurring value
    // gets length 0. For 16-bit symbols a histogram spanning more than 32768
    // values raises "Histogram index out of range".
    explicit codelength(const histogram<T>& hist);

    // Appends the table bytes to `out`. The table must not be empty.
    void write(std::string& out) const;

    // Reads a table from `size` bytes at `data`. Refuses (logic error) a bad
    // signature, a body of 2 S bytes or less, a largest symbol below the
    // smallest, entries past the body or past the largest symbol, a body that
    // ends early, and a table with more coded symbols than `max_symbols` (the
    // number of samples it is to decode), the latter before any symbol is
    // stored. Runs are taken by their count, never symbol by symbol.
    static codelength read(const char* data, std::size_t size, std::uint64_t max_symbols);
    static codelength read(const std::string& bytes, std::uint64_t max_symbols) {
        return read(bytes.data(), bytes.size(), max_symbols);
    }

    // The (symbol, length) pairs in ascending symbol order.
    const std::vector<entry>& entries() const noexcept { return m_map; }
    bool empty() const noexcept { return m_map.empty(); }
    // Smallest and largest symbol with a code (the table must not be empty).
    T min_symbol() const { return m_map.front().first; }
    T max_symbol() const { return m_map.back().first; }
    // A table of one symbol: its samples are stored as one 0 bit each.
    bool single_symbol() const { return !m_map.empty() && min_symbol() == max_symbol(); }
    // The longest code (-1 for an empty table).
    std::int32_t max_codelength() const noexcept { return m_max_codelen; }
    // The length of a symbol's code, -1 when it has none.
    std::int32_t length_of(T symbol) const;

private:
    std::vector<entry> m_map;
    std::int32_t m_max_codelen = -1;
};

extern template class codelength<int>;
extern template class codelength<short>;

// The canonical code walk shared by the encoder's and the decoder's tables:
// for every length from the longest down to 0, the first leaf code at that
// length and how many leaves (in `order`) have it. `order` lists the symbols
// sorted by length, longest first, ascending symbols within a length.
template <typename T>
struct canonical_levels {
    struct level {
        std::uint64_t first = 0;  // first leaf code of this length
        std::int64_t count = 0;   // leaves of this length
        std::int64_t offset = 0;  // index of its first leaf in `order`
    };
    std::vector<level> levels;  // indexed by code length 0 .. max
    std::vector<T> order;
};

// Builds the canonical code levels of a table; raises the walk's assertions
// ("Assertion '0 != wrk_array.size()'", the parity and completeness checks).
template <typename T>
canonical_levels<T> build_canonical_levels(const codelength<T>& lengths);

}  // namespace zel::iQor
