// Canonical Huffman codes for the compressor.
#include <zel/iQor/bitcode.h>

#include <zel/errors.h>

namespace zel::iQor {

// The table is indexed by symbol minus m_min. The symbols of each length get consecutive values
// starting at that level's first. For example, first = 2 and count = 3 give values 2, 3 and 4 with
// that length. Symbols without a length keep a default code.
template <typename T>
bitcode<T>::bitcode(const codelength<T>& lengths) {
    const canonical_levels<T> lv = build_canonical_levels(lengths);
    m_min = lengths.min_symbol();
    const std::int64_t span = static_cast<std::int64_t>(lengths.max_symbol()) - m_min + 1;
    // The compressor's tables span at most its histograms' ranges.
    ZEL_ASSERT(span <= (std::int64_t(1) << 28));
    m_map.assign(static_cast<std::size_t>(span), code{});
    for (std::size_t len = 0; len < lv.levels.size(); ++len) {
        const auto& level = lv.levels[len];
        for (std::int64_t i = 0; i < level.count; ++i) {
            const T symbol = lv.order[static_cast<std::size_t>(level.offset + i)];
            code& c = m_map[static_cast<std::size_t>(static_cast<std::int64_t>(symbol) - m_min)];
            c.value = static_cast<std::uint32_t>(level.first + static_cast<std::uint64_t>(i));
            c.length = static_cast<std::int32_t>(len);
        }
    }
}

// Raises an assertion failure with a fixed message.
template <typename T>
void bitcode<T>::missing() {
    raise_assertion_failure(ZEL_HERE, "Assertion 'm_map.end() != iter'");
}

template class bitcode<int>;
template class bitcode<short>;

}  // namespace zel::iQor
