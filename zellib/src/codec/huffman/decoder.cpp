// Canonical Huffman decoding tables.
#include <zel/iQor/decoder.h>

#include <algorithm>

#include <zel/errors.h>
#include <zel/iQor/huffman_limits.h>

namespace zel::iQor {

template <typename T>
decoder<T>::decoder(const codelength<T>& lengths) {
    const std::int32_t max_codelen = lengths.max_codelength();
    ZEL_ASSERT(max_codelen >= 0);
    // No code can be read in one piece beyond the stream's word size.
    ZEL_ASSERT(max_codelen <= CACHE_SIZE);
    m_max = max_codelen;
    m_hb = std::min(max_codelen, 16);

    const canonical_levels<T> lv = build_canonical_levels(lengths);
    m_symbols = lv.order;
    m_levels.resize(lv.levels.size());
    for (std::size_t i = 0; i < lv.levels.size(); ++i)
        m_levels[i] = {lv.levels[i].first, lv.levels[i].count, lv.levels[i].offset};

    const std::uint64_t hashsize = std::uint64_t(1) << m_hb;
    m_lookup.assign(static_cast<std::size_t>(hashsize), 0);
    m_short_symbols.assign(static_cast<std::size_t>(hashsize), T(0));
    for (int L = 1; L <= m_hb; ++L) {
        const level& level = m_levels[static_cast<std::size_t>(L)];
        if (level.count == 0)
            continue;
        const std::uint64_t step = std::uint64_t(1) << (m_hb - L);
        const std::uint64_t start_index = level.first * step;
        const std::uint64_t end_index =
            (level.first + static_cast<std::uint64_t>(level.count) - 1) * step + step - 1;
        ZEL_ASSERT(start_index < hashsize);
        ZEL_ASSERT(end_index < hashsize);
        std::fill(m_lookup.begin() + static_cast<std::ptrdiff_t>(start_index),
                  m_lookup.begin() + static_cast<std::ptrdiff_t>(end_index) + 1,
                  static_cast<std::uint8_t>(L));
        // Every pattern whose first L bits are the k-th code of this length
        // stands for that code's symbol.
        for (std::int64_t k = 0; k < level.count; ++k) {
            const T symbol = m_symbols[static_cast<std::size_t>(level.offset + k)];
            const std::uint64_t from = (level.first + static_cast<std::uint64_t>(k)) * step;
            std::fill(m_short_symbols.begin() + static_cast<std::ptrdiff_t>(from),
                      m_short_symbols.begin() + static_cast<std::ptrdiff_t>(from + step), symbol);
        }
    }
    // Bit patterns that are inner nodes at length hb lead to longer codes.
    if (m_hb > 0) {
        const std::uint64_t F = m_levels[static_cast<std::size_t>(m_hb)].first;
        ZEL_ASSERT(F <= hashsize);
        std::fill(m_lookup.begin(), m_lookup.begin() + static_cast<std::ptrdiff_t>(F),
                  static_cast<std::uint8_t>(m_hb + 1));
    }
    // The short-code table: a pattern of fast_bits() bits stands for a code
    // when the full lookup finds one of at most that many bits under it.
    m_fast_bits = std::min(m_hb, kFastBits);
    m_fast.assign(std::size_t(1) << m_fast_bits, fast_entry{T(0), 0});
    if (m_fast_bits > 0) {
        for (std::size_t p = 0; p < m_fast.size(); ++p) {
            const std::size_t full = p << (m_hb - m_fast_bits);
            const std::uint8_t len = m_lookup[full];
            if (len >= 1 && len <= m_fast_bits)
                m_fast[p] = fast_entry{m_short_symbols[full], len};
        }
    }
}

template <typename T>
decoder<T>::~decoder() = default;

template class decoder<int>;
template class decoder<short>;

}  // namespace zel::iQor
