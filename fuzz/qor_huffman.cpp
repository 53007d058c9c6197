// Code-length table and bit stream decoding of the native codec.
// fuzz-link: zel
//
// Input: one flag byte (bit 0: 16-bit symbols), a 16-bit little-endian
// sample count, a 16-bit little-endian table length, the table bytes, and the
// bit stream (the rest). The table is read for that many samples, a decoder
// is built and the samples are decoded as the codec's decoders do.
#include <cstddef>
#include <cstdint>
#include <string>

#include <zel/errors.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/decoder.h>

namespace {

template <typename T>
void run(const std::string& table, const std::string& stream, std::uint32_t samples) {
    using namespace zel::iQor;
    const codelength<T> lengths = codelength<T>::read(table, samples);
    if (lengths.empty() || stream.empty())
        return;
    bitistream in(stream.data(), stream.size(), true);
    if (lengths.single_symbol()) {
        for (std::uint32_t i = 0; i < samples; ++i)
            in.skip(1);
        return;
    }
    const decoder<T> dec(lengths);
    for (std::uint32_t i = 0; i < samples; ++i) {
        T s{};
        const std::uint32_t code_len = dec.decode(in, s);
        ZEL_ASSERT(code_len != 0);
        ZEL_ASSERT(code_len <= static_cast< uint32_t >( lengths.max_codelength() ));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const bool short_symbols = data[0] & 1;
    const std::uint32_t samples = data[1] | (data[2] << 8);
    const std::size_t table_len = data[3] | (data[4] << 8);
    const std::size_t rest = size - 5;
    const std::size_t tl = table_len < rest ? table_len : rest;
    const std::string table(reinterpret_cast<const char*>(data + 5), tl);
    const std::string stream(reinterpret_cast<const char*>(data + 5 + tl), rest - tl);
    try {
        if (short_symbols)
            run<short>(table, stream, samples);
        else
            run<int>(table, stream, samples);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
