// Payload records of legacy ("0004") Qor files, decoded by the legacy decompressor.
// fuzz-link: zel
//
// Input (little-endian): width and height (16 bits each), precision (float),
// the brightness and chroma tables (16-bit length, bytes each), miniature
// width and height (16 bits each), the miniature (16-bit length, bytes), a
// tile count (8 bits) and per tile its width and height (16 bits each) and
// its bytes (16-bit length, bytes). Missing input reads as zeros. The record
// is decoded into an image of the header's size when the header size is
// within 2^20 pixels (to keep runs short).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <zel/errors.h>
#include <zel/iQor/iqor_decompressor.h>
#include <zel/image/internal_image.h>

namespace {

class input {
public:
    input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    std::uint32_t u(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(m_pos < m_size ? m_data[m_pos++] : 0) << (8 * i);
        return v;
    }
    std::string str() {
        const size_t n = u(2);
        const size_t take = n < m_size - m_pos ? n : m_size - m_pos;
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), take);
        m_pos += take;
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel::iQor;
    input in(data, size);
    _iqor_decompressor rec;
    rec.header.width = static_cast<std::int32_t>(in.u(2));
    rec.header.height = static_cast<std::int32_t>(in.u(2));
    const std::uint32_t pbits = in.u(4);
    std::memcpy(&rec.header.precision, &pbits, 4);
    rec.background.codelen_B = in.str();
    rec.background.codelen_C = in.str();
    rec.background.i32MiniatureWidth = static_cast<std::int32_t>(in.u(2));
    rec.background.i32MiniatureHeight = static_cast<std::int32_t>(in.u(2));
    rec.background.miniature = in.str();
    const int tiles = static_cast<int>(in.u(1));
    for (int i = 0; i < tiles; ++i) {
        _compressed_tile t;
        t.width = static_cast<std::int32_t>(in.u(2));
        t.height = static_cast<std::int32_t>(in.u(2));
        t.bytes = in.str();
        rec.tiles.push_back(std::move(t));
    }
    try {
        if (rec.header.width <= 0 || rec.header.height <= 0 ||
            static_cast<std::int64_t>(rec.header.width) * rec.header.height > (1 << 20))
            return 0;
        zel::image::_internal_image image(
            std::make_unique<zel::image::_internal_image_meta>(rec.header.width, rec.header.height, 1.f));
        rec.decompress(&image, nullptr);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
