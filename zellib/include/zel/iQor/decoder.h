// Decoding of canonical Huffman codes rebuilt from a code-length table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zel/iQor/bitistream.h>
#include <zel/iQor/codelength.h>

namespace zel::iQor {

template <typename T>
class decoder {
public:
    // Builds the levels and the 2^hb-byte lookup table, hb = min(longest
    // code, 16). Refuses tables whose longest code exceeds 32 bits or whose
    // lengths do not form a complete code (a single symbol of length 0
    // excepted), so a decoded value always names a stored symbol.
    explicit decoder(const codelength<T>& lengths);
    virtual ~decoder();

    // Decodes one symbol into `symbol` and returns the length of its code.
    // Returns 0 when the next bits are no valid code, and a value above the
    // table's longest code when the search for a long code ran past it; in
    // both cases nothing is consumed and `symbol` is unchanged.
    std::uint32_t decode(bitistream& in, T& symbol) const {
        const std::uint32_t head = in.peek(m_hb);
        std::uint32_t len = m_lookup[head];
        if (len == 0)
            return 0;
        if (len <= static_cast<std::uint32_t>(m_hb)) {
            // A code within the lookup bits: its symbol is in the table too.
            symbol = m_short_symbols[head];
            in.skip(static_cast<int>(len));
            return len;
        }
        if (len > static_cast<std::uint32_t>(m_hb)) {
            while (len <= static_cast<std::uint32_t>(m_max) &&
                   in.peek(static_cast<int>(len)) < m_levels[len].first)
                ++len;
            if (len > static_cast<std::uint32_t>(m_max))
                return len;
        }
        const level& lv = m_levels[len];
        const std::uint64_t index = in.get(static_cast<int>(len)) - lv.first;
        symbol = m_symbols[lv.offset + static_cast<std::int64_t>(index)];
        return len;
    }

    // A small table for the common short codes: indexed by the next
    // fast_bits() bits of the stream, the symbol and length of the code they
    // start with, or length 0 when that code is longer (or no code), which
    // decode() then has to read.
    struct fast_entry {
        T symbol;
        std::uint8_t length;
    };
    static constexpr int kFastBits = 11;
    int fast_bits() const noexcept { return m_fast_bits; }
    const fast_entry* fast_table() const noexcept { return m_fast.data(); }

    int lookup_bits() const noexcept { return m_hb; }
    std::int32_t max_codelength() const noexcept { return m_max; }

private:
    struct level {
        std::uint64_t first = 0;
        std::int64_t count = 0;
        std::int64_t offset = 0;
    };
    int m_hb = 0;
    std::int32_t m_max = 0;
    std::vector<level> m_levels;
    std::vector<T> m_symbols;
    std::vector<std::uint8_t> m_lookup;
    // For each lookup pattern that starts with a code of at most hb bits,
    // that code's symbol.
    std::vector<T> m_short_symbols;
    int m_fast_bits = 0;
    std::vector<fast_entry> m_fast;
};

extern template class decoder<int>;
extern template class decoder<short>;

}  // namespace zel::iQor
