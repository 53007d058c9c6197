// The sQor decompressor and the size check of a payload record.
#include <zel/iQor/sqor_decompressor.h>

#include <algorithm>
#include <exception>
#include <tuple>
#include <vector>

#include <zel/errors.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/decoder.h>
#include <zel/iQor/pyramid.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/zero_fill.h>

namespace zel::iQor {

namespace {

[[noreturn]] void read_error(const char* details) {
    raise_runtime_error_with_details(ZEL_HERE, "File read error", details);
}

// Decodes `count` samples of one plane. A single-symbol table stores one bit
// per sample. Invalid codes and codes past the table's longest raise the
// assertions named after the plane's table.
// The 64 stream bits from `bit` on (MSB first, zero past the end): the
// bytes from bit / 8 on, shifted by bit % 8, so at least 57 are valid.
inline std::uint64_t stream_window(const unsigned char* data, std::size_t size, std::uint64_t bit) {
    const std::uint64_t at = bit / 8;
    std::uint64_t w = 0;
    if (at + 8 <= size) {
        for (int k = 0; k < 8; ++k)
            w = (w << 8) | data[at + static_cast<std::uint64_t>(k)];
    } else {
        for (int k = 0; k < 8; ++k)
            w = (w << 8) | (at + static_cast<std::uint64_t>(k) < size ? data[at + static_cast<std::uint64_t>(k)] : 0u);
    }
    return w << (bit % 8);
}

// Decodes `count` samples of one plane. A single-symbol table stores one bit
// per sample. Invalid codes and codes past the table's longest raise the
// assertions named after the plane's table. Short codes are read from a
// window of the stream's bytes; the others (and invalid ones) go through the
// decoder's full search on the bit stream.
template <typename T>
void decode_sqor_plane(bitistream& in, const decoder<T>& dec, const codelength<T>& table, T* out, std::int64_t count,
                  const char* too_long) {
    if (table.single_symbol()) {
        const T symbol = table.min_symbol();
        std::fill(out, out + count, symbol);
        in.seek(in.consumed() + static_cast<std::uint64_t>(count));
        return;
    }
    const auto max_len = static_cast<std::uint32_t>(table.max_codelength());
    auto decode_one = [&](T& symbol) {
        const std::uint32_t code_len = dec.decode(in, symbol);
        if (code_len == 0)
            raise_assertion_failure(ZEL_HERE, "Assertion 'code_len != 0'");
        if (code_len > max_len)
            raise_assertion_failure(ZEL_HERE, too_long);
    };
    const int fb = dec.fast_bits();
    if (fb == 0 || !in.swapped()) {
        for (std::int64_t i = 0; i < count; ++i)
            decode_one(out[i]);
        return;
    }
    const auto* fast = dec.fast_table();
    const unsigned char* data = in.data();
    const std::size_t size = in.size();
    std::uint64_t bit = in.consumed();
    std::int64_t i = 0;
    while (i < count) {
        std::uint64_t window = stream_window(data, size, bit);
        int avail = 64 - static_cast<int>(bit % 8);
        bool slow = false;
        while (i < count && avail >= fb) {
            const auto& e = fast[window >> (64 - fb)];
            if (e.length == 0) {
                slow = true;
                break;
            }
            out[i++] = e.symbol;
            window <<= e.length;
            avail -= e.length;
            bit += e.length;
        }
        if (slow) {
            in.seek(bit);
            decode_one(out[i++]);
            bit = in.consumed();
        }
    }
    in.seek(bit);
}

// Decodes one tile's B, e and f planes into `q`, which has the tile's size.
void decode_tile(const _compressed_tile& tile, _quant_image& q, const decoder<int>& decB,
                 const codelength<int>& codelenB, const decoder<short>& decC, const codelength<short>& codelenC) {
    const std::int64_t n = q.get_size();
    // Fresh pages are first touched here on all threads rather than one
    // sample at a time by the decoding thread.
    utils::zero_fill(q.B(), static_cast<std::size_t>(n) * sizeof(std::int32_t));
    utils::zero_fill(q.e(), static_cast<std::size_t>(n) * sizeof(std::int16_t));
    utils::zero_fill(q.f(), static_cast<std::size_t>(n) * sizeof(std::int16_t));
    bitistream in(tile.bytes.data(), tile.bytes.size(), true);
    decode_sqor_plane(in, decB, codelenB, q.B(), n,
                 "Assertion 'code_len <= static_cast< uint32_t >( codelenB.max_codelength() )'");
    decode_sqor_plane(in, decC, codelenC, q.e(), n,
                 "Assertion 'code_len <= static_cast< uint32_t >( codelenC.max_codelength() )'");
    decode_sqor_plane(in, decC, codelenC, q.f(), n,
                 "Assertion 'code_len <= static_cast< uint32_t >( codelenC.max_codelength() )'");
    // A tile holds exactly its codes, padded to whole 32-bit words: a
    // shorter stream (read on as zero bits) or a longer one did not come
    // from these tables.
    const std::uint64_t used_words = (in.consumed() + 31) / 32;
    if (used_words * 4 != tile.bytes.size())
        read_error("Tile data did not match its codes");
}

}  // namespace

void check_record_sizes(const _compressed_data& record) {
    check_record_sizes(record, record.background.miniature.size());
}

void check_record_sizes(const _compressed_data& record, std::uint64_t miniature_length) {
    const std::int64_t width = record.header.width;
    const std::int64_t height = record.header.height;
    if (width <= 0 || height <= 0)
        read_error("Image sizes are not positive");
    image::check_image_size(width, height);

    const int depth = pyramid_depth(static_cast<int>(width), static_cast<int>(height));
    if (!(static_cast<std::size_t>(depth) == record.tiles.size()))
        raise_assertion_failure(ZEL_HERE, "Assertion 'depth == m_tiles.size()'");
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    for (std::size_t i = record.tiles.size(); i-- > 0;) {
        if (record.tiles[i].width != w || record.tiles[i].height != h)
            read_error("Tile sizes did not match prediction");
        std::tie(w, h) = coarser_size(w, h);
    }
    const _background_record& bg = record.background;
    if (bg.i32MiniatureWidth != w || bg.i32MiniatureHeight != h ||
        miniature_length != static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 8u)
        read_error("Miniature sizes did not match prediction");
}

void _sqor_decompressor::decompress(image::_internal_image* pimage, _task_controller* progress) {
    ZEL_ASSERT(pimage != 0);
    check_record_sizes(*this);
    const int width = header.width;
    const int height = header.height;
    ZEL_ASSERT(pimage->get_width() == width && pimage->get_height() == height);
    _task_controller_dummy dummy;
    _task_controller& ctl = progress ? *progress : dummy;

    const int depth = pyramid_depth(width, height);
    std::vector<_quant_image> quants(static_cast<std::size_t>(depth) + 1);
    size_levels(quants, width, height);

    // The miniature: B int32, e and f int16 per sample, little-endian.
    {
        _quant_image& q = quants[0];
        const auto* p = reinterpret_cast<const unsigned char*>(background.miniature.data());
        for (std::int64_t i = 0; i < q.get_size(); ++i, p += 8) {
            q.B()[i] = static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                                 (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
            q.e()[i] = static_cast<std::int16_t>(std::uint16_t(p[4] | (p[5] << 8)));
            q.f()[i] = static_cast<std::int16_t>(std::uint16_t(p[6] | (p[7] << 8)));
        }
    }

    _task_controller_scaled decode_progress(ctl, 0.f, 0.5f);
    if (depth > 0) {
        std::uint64_t samples = 0;
        for (const _compressed_tile& t : tiles)
            samples += static_cast<std::uint64_t>(t.width) * static_cast<std::uint64_t>(t.height);
        const codelength<int> codelenB = codelength<int>::read(background.codelen_B, samples);
        const codelength<short> codelenC = codelength<short>::read(background.codelen_C, 2 * samples);
        const decoder<int> decB(codelenB);
        const decoder<short> decC(codelenC);
        // The tiles are independent streams: decoded side by side, the
        // largest first. A failure is reported as decoding them in order
        // would: the error of the first tile (in coding order) that fails.
        const std::size_t count = tiles.size();
        std::vector<std::exception_ptr> failures(count);
        _task_progress_counter counter(decode_progress, static_cast<std::int64_t>(count));
        threads::parallel_for(std::size_t(0), count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const std::size_t i = count - 1 - k;
                try {
                    counter.step();
                    decode_tile(tiles[i], quants[i + 1], decB, codelenB, decC, codelenC);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            }
        });
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    }
    decode_progress.set_progress(1.f);

    _task_controller_scaled recon_progress(ctl, 0.5f, 1.f);
    _qor_image_t out(*pimage);
    reconstruct(quants, quantiser_scales(header.precision, depth), out, &recon_progress);
    if (!pimage->is_valid())
        pimage->fix_problems();
}

}  // namespace zel::iQor
