#include "core/crc32.h"

#include <array>
#include <cstdint>

namespace {

// The table of the byte-wise reflected algorithm; built once, on first use,
// by whichever thread comes first (a function-local static).
const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

unsigned crc32(const unsigned char* data, int length) {
    const auto& table = crc_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
