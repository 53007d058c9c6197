// The legacy ("0004") payload decompressor.
#include <zel/iQor/iqor_decompressor.h>

#include <cmath>

#include <zel/color/brightness.h>
#include <zel/errors.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/decoder.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>

namespace zel::iQor {

namespace {

// Decodes count samples of one plane from in into out and checks each returned length. A length of
// zero, or one longer than the table's longest code, raises an assertion failure; the latter uses
// the too_long message. A single-symbol plane reads no bits, so the next plane of the same tile
// stream starts right here.
template <typename T>
void decode_iqor_plane(bitistream& in, const decoder<T>& dec, const codelength<T>& table, T* out, std::int64_t count,
                  const char* too_long) {
    if (table.single_symbol()) {
        // This payload stores no bits for a single-symbol plane.
        std::fill(out, out + count, table.min_symbol());
        return;
    }
    const auto max_len = static_cast<std::uint32_t>(table.max_codelength());
    for (std::int64_t i = 0; i < count; ++i) {
        // decode is handed out[i] to fill, and its return value is checked below as the code's bit
        // count.
        const std::uint32_t _clen = dec.decode(in, out[i]);
        if (_clen == 0)
            raise_assertion_failure(ZEL_HERE, "Assertion '_clen != 0'");
        if (_clen > max_len)
            raise_assertion_failure(ZEL_HERE, too_long);
    }
}

// Copies the flat band sequence of one channel to the bands' places.
template <typename T>
void place(std::vector<_tile_rect> scheme, const std::vector<T>& flat, _channel<T>& channel) {
    // Bands are taken from the scheme's back, lowest first, and each is copied row by row from
    // flat. For a 40 × 10 channel the order is a 10 × 10 band at left 0, a 10 × 10 band at left 10
    // and a 20 × 10 band at left 20, which is 100 + 100 + 200 = 400 samples.
    const std::int64_t channel_length = channel.size();
    std::int64_t tail_offset = 0;
    const int row_length = channel.width();
    while (!scheme.empty()) {
        const _tile_rect next_tile = scheme.back();
        scheme.pop_back();
        for (int r = 0; r < next_tile.height; ++r) {
            if (!(tail_offset + next_tile.width <= channel_length))
                raise_assertion_failure(ZEL_HERE, "Assertion 'tail_offset + next_tile.width <= channel_length'");
            T* dst = channel.data() + static_cast<std::int64_t>(next_tile.top + r) * row_length + next_tile.left;
            std::copy(flat.begin() + tail_offset, flat.begin() + tail_offset + next_tile.width, dst);
            tail_offset += next_tile.width;
        }
    }
    // Every flat sample must have gone to a place, so the flat length must equal the channel's
    // size.
    if (!(tail_offset == channel_length))
        raise_assertion_failure(ZEL_HERE, "Assertion 'tail_offset == channel_length'");
}

// Undoes the wavelet, lowest band first.
template <typename T>
void inverse_transform(std::vector<_tile_rect> scheme, _channel<T>& channel) {
    const int channel_width = channel.width();
    const int channel_height = channel.height();
    const _tile_rect lowest = scheme.back();
    scheme.pop_back();
    int unpacked_width = lowest.width;
    int unpacked_height = lowest.height;
    ZEL_ASSERT(unpacked_width <= channel_width);
    ZEL_ASSERT(unpacked_height <= channel_height);
    while (!scheme.empty()) {
        const _tile_rect updating_tile = scheme.back();
        scheme.pop_back();
        // A band with nonzero top lies below the block, starting at column 0 with the block's
        // width. Each column is lifted with stride channel_width over the taller block.
        if (updating_tile.top != 0) {
            ZEL_ASSERT(0 == updating_tile.left);
            ZEL_ASSERT(unpacked_height == updating_tile.top);
            ZEL_ASSERT(unpacked_width == updating_tile.width);
            // A lifted line's low part has (n + 1) / 2 samples and its high part n / 2. The block
            // is therefore as tall as the band or one taller, e.g. 21 rows over a 20-row band make
            // a 41-sample line.
            if (!(( unpacked_height == updating_tile.height ) ||
                  ( unpacked_height == updating_tile.height + 1 )))
                raise_assertion_failure(ZEL_HERE, "Assertion '( unpacked_height == updating_tile.height ) || "
                                                  "( unpacked_height == updating_tile.height + 1 )'");
            unpacked_height += updating_tile.height;
            ZEL_ASSERT(unpacked_height <= channel_height);
            for (int c = 0; c < unpacked_width; ++c)
                inverse_lifting(channel.data() + c, unpacked_height, channel_width);
        } else {
            // Otherwise the band sits right of the block at its full height, and each row is
            // lifted with step 1 over the widened block. In the 40 × 10 example the widths go 10,
            // 20, 40.
            ZEL_ASSERT(unpacked_width == updating_tile.left);
            ZEL_ASSERT(unpacked_height == updating_tile.height);
            if (!(( unpacked_width == updating_tile.width ) ||
                  ( unpacked_width == updating_tile.width + 1 )))
                raise_assertion_failure(ZEL_HERE, "Assertion '( unpacked_width == updating_tile.width ) || "
                                                  "( unpacked_width == updating_tile.width + 1 )'");
            unpacked_width += updating_tile.width;
            ZEL_ASSERT(unpacked_width <= channel_width);
            for (int r = 0; r < unpacked_height; ++r)
                inverse_lifting(channel.data() + static_cast<std::int64_t>(r) * channel_width, unpacked_width, 1);
        }
    }
    ZEL_ASSERT(channel_width == unpacked_width);
    ZEL_ASSERT(channel_height == unpacked_height);
}

// Reads four bytes with the first as most significant, so 00 00 01 02 gives 258.
std::int32_t be32(const unsigned char* p) {
    return static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}
// Two bytes, first high, taken as signed: FF FE gives -2.
std::int16_t be16(const unsigned char* p) { return static_cast<std::int16_t>(std::uint16_t((p[0] << 8) | p[1])); }

}  // namespace

// Checks a record's sizes against the band scheme of its width and height before any plane is
// allocated. The miniature must match the lowest band at 8 bytes per sample, so 10 × 10 needs 800
// bytes. The tiles must match the remaining bands one for one, in order from the back.
void check_legacy_record_sizes(const _compressed_data& record, std::uint64_t miniature_length) {
    const std::int64_t W = record.header.width;
    const std::int64_t H = record.header.height;
    if (W <= 0 || H <= 0)
        raise_runtime_error_with_details(ZEL_HERE, "File read error", "Image sizes are not positive");
    image::check_image_size(W, H);

    // The tiles against the scheme, before anything is allocated.
    std::vector<_tile_rect> _tiles_info = legacy_tile_scheme(static_cast<int>(W), static_cast<int>(H));
    const _tile_rect _cur_tile = _tiles_info.back();
    _tiles_info.pop_back();
    const _background_record& m_background = record.background;
    ZEL_ASSERT(m_background.i32MiniatureWidth == _cur_tile.width);
    ZEL_ASSERT(m_background.i32MiniatureHeight == _cur_tile.height);
    if (miniature_length !=
        static_cast<std::uint64_t>(_cur_tile.width) * static_cast<std::uint64_t>(_cur_tile.height) * 8u)
        raise_runtime_error_with_details(ZEL_HERE, "File read error", "Miniature sizes did not match prediction");
    // A tile beyond the last band fails here, and a band with no tile fails the check after the
    // loop.
    for (const _compressed_tile& tile : record.tiles) {
        if (_tiles_info.empty())
            raise_assertion_failure(ZEL_HERE, "Assertion '! _tiles_info.empty()'");
        const _tile_rect _iter = _tiles_info.back();
        _tiles_info.pop_back();
        if (!(_iter.width == tile.width))
            raise_assertion_failure(ZEL_HERE, "Assertion '_iter->i32TileWidth == _cur_tile.width'");
        if (!(_iter.height == tile.height))
            raise_assertion_failure(ZEL_HERE, "Assertion '_iter->i32TileHeight == _cur_tile.height'");
    }
    ZEL_ASSERT(_tiles_info.empty());
}

// Builds the three integer channels. In each flat sequence the miniature's samples come first,
// then each tile's band in scheme order. After that the sequences are placed and the wavelet is
// undone.
_llb_image _iqor_decompressor::decode_integers() const {
    check_legacy_record_sizes(*this, background.miniature.size());
    const std::int64_t W = header.width;
    const std::int64_t H = header.height;
    const std::vector<_tile_rect> scheme = legacy_tile_scheme(static_cast<int>(W), static_cast<int>(H));
    const _tile_rect _cur_tile = scheme.back();
    const _background_record& m_background = background;

    _llb_image img(static_cast<int>(W), static_cast<int>(H));
    const auto total = static_cast<std::size_t>(W * H);
    std::vector<std::int32_t> flatB;
    std::vector<std::int16_t> flatE, flatF;
    flatB.reserve(total);
    flatE.reserve(total);
    flatF.reserve(total);
    // Miniature samples are 8 bytes each: B as big-endian int32 at offset 0, e at 4 and f at 6.
    const auto* p = reinterpret_cast<const unsigned char*>(m_background.miniature.data());
    const std::int64_t mini = static_cast<std::int64_t>(_cur_tile.width) * _cur_tile.height;
    for (std::int64_t i = 0; i < mini; ++i, p += 8) {
        flatB.push_back(be32(p));
        flatE.push_back(be16(p + 4));
        flatF.push_back(be16(p + 6));
    }
    // No tiles matches only a single-band scheme, with both sides under 20. There the miniature is
    // the whole image and needs no transform.
    if (tiles.empty()) {
        std::copy(flatB.begin(), flatB.end(), img.B.data());
        std::copy(flatE.begin(), flatE.end(), img.e.data());
        std::copy(flatF.begin(), flatF.end(), img.f.data());
        return img;
    }

    // Counts the samples outside the miniature. The e/f table is read with twice that count
    // because e and f share it.
    const std::uint64_t samples = total - static_cast<std::uint64_t>(mini);
    const codelength<int> _codelenB = codelength<int>::read(background.codelen_B, samples);
    const codelength<short> _codelenC = codelength<short>::read(background.codelen_C, 2 * samples);
    const decoder<int> decB(_codelenB);
    const decoder<short> decC(_codelenC);
    // Each tile is its own bit stream, holding the B band, then e, then f, read in that order.
    for (const _compressed_tile& tile : tiles) {
        const std::int64_t n = static_cast<std::int64_t>(tile.width) * tile.height;
        bitistream in(tile.bytes.data(), tile.bytes.size(), true);
        const std::size_t b0 = flatB.size();
        flatB.resize(b0 + static_cast<std::size_t>(n));
        decode_iqor_plane(in, decB, _codelenB, flatB.data() + b0, n,
                     "Assertion '_clen <= static_cast<unsigned>(_codelenB.max_codelength())'");
        const std::size_t c0 = flatE.size();
        flatE.resize(c0 + static_cast<std::size_t>(n));
        // flatE and flatF always have the same length, so one offset c0 serves both.
        flatF.resize(c0 + static_cast<std::size_t>(n));
        decode_iqor_plane(in, decC, _codelenC, flatE.data() + c0, n,
                     "Assertion '_clen <= static_cast<unsigned>(_codelenC.max_codelength())'");
        decode_iqor_plane(in, decC, _codelenC, flatF.data() + c0, n,
                     "Assertion '_clen <= static_cast<unsigned>(_codelenC.max_codelength())'");
    }
    // Bands are placed before the transform, which works on the 2-D positions.
    place(scheme, flatB, img.B);
    place(scheme, flatE, img.e);
    place(scheme, flatF, img.f);
    inverse_transform(scheme, img.B);
    inverse_transform(scheme, img.e);
    inverse_transform(scheme, img.f);
    return img;
}

// Fills the float image from the integers. B is divided by the brightness scale, with negatives
// set to 0. e and f are divided by the chroma scale and clamped to ±ef_limit. The reference
// brightness is also written as a meta tag.
void _iqor_decompressor::decompress(image::_internal_image* pimage, _task_controller*) {
    ZEL_ASSERT(pimage != 0);
    const _llb_image ints = decode_integers();
    ZEL_ASSERT(pimage->get_width() == ints.width && pimage->get_height() == ints.height);
    const _converter_setup_decompressor setup(background.brightness_scale, background.chroma_scale,
                                              background.Blin);
    pimage->get_meta().set_tag(image::b0_tag_name(), image::float_to_meta_tag(setup.reference_brightness()));
    const float m_K = setup.brightness_scale();
    const float m_C = setup.chroma_scale();
    const float m_Blin = setup.reference_brightness();
    ZEL_ASSERT(( m_K > 0.f ) && ( m_Blin > 0. ));
    // Multiplies by the inverse: with a scale of 30, a stored 90 becomes about 3.
    const float inv_K = 1.f / m_K;
    const std::int64_t n = ints.B.size();
    float* B = pimage->get_channel_B().data();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t v = ints.B.data()[i];
        B[i] = v < 0 ? 0.f : static_cast<float>(v) * inv_K;
    }
    ZEL_ASSERT(m_C > 0.f);
    const float inv_C = 1.f / m_C;
    const float limit = color::ef_limit();
    auto chroma = [&](const std::int16_t* in, float* out) {
        for (std::int64_t i = 0; i < n; ++i) {
            const float v = static_cast<float>(in[i]) * inv_C;
            // Values beyond the limit keep their sign: with a limit of 2, -3 becomes -2.
            out[i] = std::fabs(v) > limit ? std::copysign(limit, v) : v;
        }
    };
    chroma(ints.e.data(), pimage->get_channel_e().data());
    chroma(ints.f.data(), pimage->get_channel_f().data());
}

}  // namespace zel::iQor
