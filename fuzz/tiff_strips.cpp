// One TIFF strip's bytes decoded under each compression (none, LZW,
// PackBits). The first four bytes give the declared byte count.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <zel/io/tiff32_input/strip_stream.h>

using namespace zel::io::tiff32_input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::uint32_t count = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
    static _lzw_table table;
    for (int scheme = 0; scheme < 3; ++scheme) {
        std::istringstream source(bytes);
        _decompressor_none_buf none(source, count);
        _decompressor_packbits_buf packbits(source, count);
        _decompressor_lzw_buf lzw(source, count, table);
        std::streambuf& buffer = scheme == 0 ? static_cast<std::streambuf&>(none)
                                 : scheme == 1 ? static_cast<std::streambuf&>(packbits)
                                               : static_cast<std::streambuf&>(lzw);
        // Decoded output is bounded by the scheme's expansion of the input;
        // stop early all the same.
        char sink[4096];
        std::size_t total = 0;
        while (total < (std::size_t(16) << 20)) {
            const std::streamsize n = buffer.sgetn(sink, sizeof sink);
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
        }
    }
    return 0;
}
