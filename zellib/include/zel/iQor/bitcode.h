// Canonical Huffman codes of a code-length table, for the compressor.
#pragma once

#include <cstdint>
#include <vector>

#include <zel/iQor/codelength.h>

namespace zel::iQor {

template <typename T>
class bitcode {
public:
    struct code {
        std::uint32_t value = 0;
        std::int32_t length = -1;  // -1: the symbol has no code
    };

    explicit bitcode(const codelength<T>& lengths);

    // The code of a symbol ("Assertion 'm_map.end() != iter'" if it has none).
    code find(T symbol) const {
        const std::int64_t i = static_cast<std::int64_t>(symbol) - m_min;
        if (i >= 0 && i < static_cast<std::int64_t>(m_map.size()) && m_map[i].length >= 0)
            return m_map[i];
        missing();
    }

private:
    [[noreturn]] static void missing();

    // Dense by symbol - m_min over the table's symbol range.
    std::vector<code> m_map;
    std::int64_t m_min = 0;
};

extern template class bitcode<int>;
extern template class bitcode<short>;

}  // namespace zel::iQor
