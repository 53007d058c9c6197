// The sQor compressor.
#include <zel/iQor/sqor_compressor.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <zel/errors.h>
#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/plane_writer.h>
#include <zel/iQor/pyramid.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include "codec/sqor/plane_range_avx2.h"

namespace zel::iQor {

namespace {

// Hands large scratch buffers to a worker thread to be freed. Returning
// hundreds of megabytes to the system (munmap, heap trimming) takes tens of
// milliseconds of kernel time; done on the calling thread it would be a
// serial tail of every save. With a single thread the buffers are freed
// here, as an enqueued task might then wait for the next parallel call.
template <typename T>
void release_in_background(T&& owned) {
    auto& arena = threads::internal::arena();
    if (arena.max_concurrency() <= 1) {
        T gone(std::move(owned));
        return;
    }
    auto box = std::make_shared<T>(std::move(owned));
    arena.enqueue([box] { T gone(std::move(*box)); });
}

template <typename V>
void put_sample_le(std::string& out, V value) {
    auto u = static_cast<std::make_unsigned_t<V>>(value);
    for (std::size_t i = 0; i < sizeof(V); ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The miniature: per sample B (int32), e, f (int16), little-endian.
std::string miniature_bytes(const _quant_image& q) {
    std::string out;
    out.reserve(static_cast<std::size_t>(q.get_size()) * 8);
    for (std::int64_t i = 0; i < q.get_size(); ++i) {
        put_sample_le<std::int32_t>(out, q.B()[i]);
        put_sample_le<std::int16_t>(out, q.e()[i]);
        put_sample_le<std::int16_t>(out, q.f()[i]);
    }
    return out;
}

// The smallest and largest of count > 0 samples, in pieces on the worker
// threads.
template <typename T>
std::pair<T, T> plane_range(const T* samples, std::int64_t count) {
    constexpr std::int64_t piece = std::int64_t(1) << 18;
    const std::int64_t pieces = (count + piece - 1) / piece;
    std::vector<std::pair<T, T>> found(static_cast<std::size_t>(pieces));
    const bool vector = utils::has_avx2_fma();
    threads::parallel_for(std::int64_t(0), pieces, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t k = b; k < e; ++k) {
            const T* p = samples + k * piece;
            const std::int64_t n = std::min(piece, count - k * piece);
            if (vector) {
                found[static_cast<std::size_t>(k)] = detail::plane_range_avx2(p, n);
                continue;
            }
            // Sixteen lanes side by side, so the compiler can keep them in
            // vector registers; then the lanes and the tail.
            constexpr int lanes = 16;
            T lo_lane[lanes], hi_lane[lanes];
            for (int l = 0; l < lanes; ++l)
                lo_lane[l] = hi_lane[l] = p[0];
            std::int64_t i = 0;
            for (; i + lanes <= n; i += lanes)
                for (int l = 0; l < lanes; ++l) {
                    lo_lane[l] = std::min(lo_lane[l], p[i + l]);
                    hi_lane[l] = std::max(hi_lane[l], p[i + l]);
                }
            T lo = p[0], hi = p[0];
            for (int l = 0; l < lanes; ++l) {
                lo = std::min(lo, lo_lane[l]);
                hi = std::max(hi, hi_lane[l]);
            }
            for (; i < n; ++i) {
                lo = std::min(lo, p[i]);
                hi = std::max(hi, p[i]);
            }
            found[static_cast<std::size_t>(k)] = {lo, hi};
        }
    });
    std::pair<T, T> range = found.front();
    for (const auto& [lo, hi] : found) {
        range.first = std::min(range.first, lo);
        range.second = std::max(range.second, hi);
    }
    return range;
}

// One piece of a tile: some rows of one plane, coded on its own.
struct segment {
    int plane;  // 0 B, 1 e, 2 f
    int row_begin;
    int row_end;
    std::string bytes;  // big-endian words, the last one zero-padded
    std::uint64_t bits = 0;
};

inline std::uint32_t load_be(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline void store_be(unsigned char* p, std::uint32_t w) {
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}

// A segment's share of the joined stream: its bits start `first_bit` bits
// into the stream. The words it fills alone are written into `out`; the first
// and the last word it touches may hold bits of its neighbours too, so its
// bits of those two go to `edge` and are merged afterwards, in order.
struct placed_segment {
    std::uint64_t first_bit = 0;
    std::uint32_t edge[2] = {0, 0};
};

void place_segment(const segment& seg, placed_segment& place, unsigned char* out) {
    if (seg.bits == 0)
        return;
    const auto* src = reinterpret_cast<const unsigned char*>(seg.bytes.data());
    const std::uint64_t src_words = (seg.bits + 31) / 32;
    const std::uint64_t first = place.first_bit / 32;
    const std::uint64_t last = (place.first_bit + seg.bits - 1) / 32;
    const int shift = static_cast<int>(place.first_bit % 32);
    // Word first + k of the stream gets the low part of source word k - 1
    // and the high part of source word k (bits past the segment's end are
    // the zero padding of its last word).
    auto word = [&](std::uint64_t k) -> std::uint32_t {
        if (shift == 0)
            return load_be(src + 4 * k);
        const std::uint32_t hi = k < src_words ? load_be(src + 4 * k) >> shift : 0;
        const std::uint32_t lo = k > 0 ? load_be(src + 4 * (k - 1)) << (32 - shift) : 0;
        return hi | lo;
    };
    place.edge[0] = word(0);
    if (last == first)
        return;
    for (std::uint64_t d = first + 1; d < last; ++d)
        store_be(out + 4 * d, word(d - first));
    place.edge[1] = word(last - first);
}

// Joins the segments' bits, in order, into `target` (whole words, the last
// one zero-padded), as if they had been written to one stream.
void join_segments(const std::vector<segment>& segments, std::string& target) {
    std::vector<placed_segment> places(segments.size());
    std::uint64_t total_bits = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        places[i].first_bit = total_bits;
        total_bits += segments[i].bits;
    }
    const std::uint64_t words = (total_bits + 31) / 32;
    target.assign(static_cast<std::size_t>(words * 4), '\0');
    auto* out = reinterpret_cast<unsigned char*>(target.data());
    threads::parallel_for(std::size_t(0), segments.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            place_segment(segments[i], places[i], out);
    });
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const segment& seg = segments[i];
        if (seg.bits == 0)
            continue;
        const std::uint64_t first = places[i].first_bit / 32;
        const std::uint64_t last = (places[i].first_bit + seg.bits - 1) / 32;
        store_be(out + 4 * first, load_be(out + 4 * first) | places[i].edge[0]);
        if (last != first)
            store_be(out + 4 * last, load_be(out + 4 * last) | places[i].edge[1]);
    }
}

// Writes the B, e and f planes of a level as one bit stream. The rows are
// coded in pieces on the worker threads and the pieces joined in order, so
// the bytes are those of coding the planes row by row in one stream.
void write_tile(const _quant_image& q, const bitcode<int>& codesB, const codelength<int>& codelenB,
                const bitcode<short>& codesC, const codelength<short>& codelenC, std::string& target,
                _task_controller& progress) {
    const int rows = q.get_height();
    const int cols = q.get_width();
    const int step = std::max(1, static_cast<int>((1 << 16) / std::max(cols, 1)));
    std::vector<segment> segments;
    for (int plane = 0; plane < 3; ++plane)
        for (int r = 0; r < rows; r += step)
            segments.push_back({plane, r, std::min(rows, r + step), {}, 0});
    _task_progress_counter counter(progress, static_cast<std::int64_t>(segments.size()));
    threads::parallel_for(std::size_t(0), segments.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            segment& seg = segments[i];
            counter.step();
            const std::int64_t offset = static_cast<std::int64_t>(seg.row_begin) * cols;
            const int n = seg.row_end - seg.row_begin;
            bitostream out(seg.bytes, true);
            if (seg.plane == 0)
                write_plane(out, q.B() + offset, codesB, codelenB, n, cols, nullptr);
            else
                write_plane(out, (seg.plane == 1 ? q.e() : q.f()) + offset, codesC, codelenC, n, cols, nullptr);
            seg.bits = out.bit_count();
            out.close();
        }
    });
    join_segments(segments, target);
    release_in_background(std::move(segments));
}

}  // namespace

void _sqor_compressor::compress(image::_internal_image* pimage, float precision, _task_controller* progress) {
    if (pimage == nullptr)
        raise_assertion_failure(ZEL_HERE, "Assertion 'pimage != 0'");
    if (!pimage->is_valid())
        raise_runtime_error(ZEL_HERE, "Image could not be saved because some colors in the image are invalid");
    _task_controller_dummy dummy;
    _task_controller& ctl = progress ? *progress : dummy;

    const int width = pimage->get_width();
    const int height = pimage->get_height();
    const int depth = pyramid_depth(width, height);

    // Level images: the working image itself, then each 3:1 reduction.
    _task_controller_scaled level_progress(ctl, 0.f, 0.3f);
    const _qor_image_t full(*pimage);
    std::vector<std::unique_ptr<_image_t<float>>> owned;
    std::vector<const _image_t<float>*> levels = {&full};
    for (int k = 0; k < depth; ++k) {
        const auto [cw, ch] = coarser_size(levels.back()->get_width(), levels.back()->get_height());
        owned.push_back(std::make_unique<_image_t<float>>(cw, ch));
        reduce(*levels.back(), *owned.back());
        levels.push_back(owned.back().get());
        level_progress.set_progress(static_cast<float>(k + 1) / static_cast<float>(depth));
    }

    // The quantised pyramid.
    _task_controller_scaled pyramid_progress(ctl, 0.3f, 0.5f);
    std::vector<_quant_image> quants;
    build_pyramid(levels, quantiser_scales(precision, depth), quants, &pyramid_progress);
    levels.clear();
    owned.clear();

    header.width = width;
    header.height = height;
    header.precision = precision;
    background.Blin = pimage->get_B0();
    background.brightness_scale = 30.000002f;
    background.chroma_scale = 100.0f;
    background.miniature = miniature_bytes(quants[0]);
    background.i32MiniatureWidth = quants[0].get_width();
    background.i32MiniatureHeight = quants[0].get_height();
    background.codelen_B.clear();
    background.codelen_C.clear();
    tiles.clear();
    quants.erase(quants.begin());
    if (depth == 0) {
        ctl.set_progress(1.f);
        return;
    }

    // Plane ranges over the remaining levels.
    std::int32_t bmin = std::numeric_limits<std::int32_t>::max(), bmax = std::numeric_limits<std::int32_t>::min();
    std::int16_t emin = 32767, emax = -32768, fmin = 32767, fmax = -32768;
    std::int64_t total = 0;
    for (const _quant_image& q : quants) {
        const std::int64_t n = q.get_size();
        const auto [b0, b1] = plane_range(q.B(), n);
        const auto [e0, e1] = plane_range(q.e(), n);
        const auto [f0, f1] = plane_range(q.f(), n);
        bmin = std::min(bmin, b0);
        bmax = std::max(bmax, b1);
        emin = std::min(emin, e0);
        emax = std::max(emax, e1);
        fmin = std::min(fmin, f0);
        fmax = std::max(fmax, f1);
        total += n;
    }

    // Code lengths: one code for B, one shared by e and f.
    _task_controller_scaled table_progress(ctl, 0.5f, 0.75f);
    histogram<int> hB;
    histogram<short> hE, hF;
    for (std::size_t i = 0; i < quants.size(); ++i) {
        const _quant_image& q = quants[i];
        if (i == 0) {
            hB = histogram<int>(q.B(), q.get_size(), bmin, bmax);
            hE = histogram<short>(q.e(), q.get_size(), emin, emax);
            hF = histogram<short>(q.f(), q.get_size(), fmin, fmax);
        } else {
            hB.add(q.B(), q.get_size());
            hE.add(q.e(), q.get_size());
            hF.add(q.f(), q.get_size());
        }
        table_progress.set_progress(static_cast<float>(i + 1) / static_cast<float>(quants.size()));
    }
    hE.merge(hF);
    const codelength<int> codelenB(hB);
    const codelength<short> codelenC(hE);
    codelenB.write(background.codelen_B);
    codelenC.write(background.codelen_C);

    // Tiles, coarsest first.
    const bitcode<int> codesB(codelenB);
    const bitcode<short> codesC(codelenC);
    float from = 0.75f;
    for (const _quant_image& q : quants) {
        const float to = from + 0.25f * static_cast<float>(q.get_size()) / static_cast<float>(total);
        _task_controller_scaled tile_progress(ctl, from, std::min(to, 1.f));
        _compressed_tile tile;
        tile.width = q.get_width();
        tile.height = q.get_height();
        write_tile(q, codesB, codelenB, codesC, codelenC, tile.bytes, tile_progress);
        tiles.push_back(std::move(tile));
        from = to;
    }
    release_in_background(std::move(quants));
    ctl.set_progress(1.f);
}

}  // namespace zel::iQor
