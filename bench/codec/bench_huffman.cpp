// Huffman coding of a 24 Mpx scene's quantised residuals, and the reduction
// and prediction of its planes, beside zlib's Huffman-only deflate and inflate
// of the same residuals as int16.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <zel/errors.h>
#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/decoder.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/plane_writer.h>
#include <zel/iQor/pyramid.h>

#include "codec/synthetic_scene.h"

using namespace zel::iQor;

namespace {

constexpr int kHuffmanWidth = 6000, kHuffmanHeight = 4000;

// levels[0] is full, built over the buffers of planes, and levels[k] for k ≥ 1 points at owned[k -
// 1], so after build_levels levels has one more entry than owned.
struct pyramid_data {
    scene::planes planes;
    std::unique_ptr<_image_t<float>> full;
    std::vector<std::unique_ptr<_image_t<float>>> owned;
    std::vector<const _image_t<float>*> levels;

    void build_levels() {
        full = std::make_unique<_image_t<float>>(kHuffmanWidth, kHuffmanHeight, planes.B.data(), planes.e.data(), planes.f.data());
        levels = {full.get()};
        // Each coarser level is sized from and reduced out of the previous one, so the levels must
        // be built in this order; pyramid_depth decides how many are added.
        for (int k = 0; k < pyramid_depth(kHuffmanWidth, kHuffmanHeight); ++k) {
            auto [cw, ch] = coarser_size(levels.back()->get_width(), levels.back()->get_height());
            owned.push_back(std::make_unique<_image_t<float>>(cw, ch));
            reduce(*levels.back(), *owned.back());
            levels.push_back(owned.back().get());
        }
    }
};

// Built once on first use and shared by every benchmark in this file; BM_Reduce rewrites its
// coarser levels in place.
pyramid_data& scene_data() {
    static pyramid_data d = [] {
        pyramid_data p;
        p.planes = scene::make(scene::kind::photo, kHuffmanWidth, kHuffmanHeight, 2026);
        p.build_levels();
        return p;
    }();
    return d;
}

// quants[0] takes part in nothing here: every loop starts at 1, and tiles[i - 1] holds level i.
// span_B and span_C count the values from each minimum to its maximum inclusive.
struct coded {
    std::vector<_quant_image> quants;
    codelength<int> lenB;
    codelength<short> lenC;
    std::vector<std::string> tiles;
    std::vector<std::int16_t> residuals16;  // every residual sample as int16
    std::int64_t span_B = 0, span_C = 0;
};

coded code_at(float precision) {
    auto& d = scene_data();
    coded c;
    build_pyramid(d.levels, quantiser_scales(precision, static_cast<int>(d.levels.size()) - 1), c.quants, nullptr);
    // cmin and cmax start at the opposite int16 ends, so the first e or f sample replaces both; e
    // and f share one range because they share one histogram and one code.
    int bmin = INT32_MAX, bmax = INT32_MIN, cmin = 32767, cmax = -32768;
    for (size_t i = 1; i < c.quants.size(); ++i) {
        const auto& q = c.quants[i];
        const auto n = q.get_size();
        auto [b0, b1] = std::minmax_element(q.B(), q.B() + n);
        bmin = std::min(bmin, *b0);
        bmax = std::max(bmax, *b1);
        for (const std::int16_t* p : {q.e(), q.f()}) {
            auto [c0, c1] = std::minmax_element(p, p + n);
            cmin = std::min<int>(cmin, *c0);
            cmax = std::max<int>(cmax, *c1);
        }
    }
    // Computed in 64 bits because bmax - bmin can exceed int; bmin = -5 and bmax = 7 give a span
    // of 13. A chroma span is at most 65,536, so int suffices there.
    c.span_B = static_cast<std::int64_t>(bmax) - bmin + 1;
    c.span_C = cmax - cmin + 1;
    histogram<int> hB;
    histogram<short> hC;
    for (size_t i = 1; i < c.quants.size(); ++i) {
        const auto& q = c.quants[i];
        // Histograms need their range at construction, hence the earlier min/max pass: level 1
        // creates them with the global range and later levels add, with f joining e in hC at every
        // level.
        if (i == 1) {
            hB = histogram<int>(q.B(), q.get_size(), bmin, bmax);
            hC = histogram<short>(q.e(), q.get_size(), static_cast<short>(cmin), static_cast<short>(cmax));
        } else {
            hB.add(q.B(), q.get_size());
            hC.add(q.e(), q.get_size());
        }
        hC.add(q.f(), q.get_size());
    }
    c.lenB = codelength<int>(hB);
    c.lenC = codelength<short>(hC);  // may raise "Histogram index out of range"
    for (size_t i = 1; i < c.quants.size(); ++i) {
        const auto& q = c.quants[i];
        const auto n = q.get_size();
        // B residuals are int and are clamped to int16, so 40000 becomes 32767; per level the
        // order is B, e, f, the same as in the tiles.
        for (std::int64_t k = 0; k < n; ++k)
            c.residuals16.push_back(static_cast<std::int16_t>(std::clamp(q.B()[k], -32768, 32767)));
        c.residuals16.insert(c.residuals16.end(), q.e(), q.e() + n);
        c.residuals16.insert(c.residuals16.end(), q.f(), q.f() + n);
    }
    return c;
}

// Precision-1 data, built once and shared by the encode, decode and zlib benches; encode_tiles
// fills its tiles, which BM_HuffmanDecode reuses.
coded& coded_p1() {
    static coded c = code_at(1.f);
    return c;
}

// One tile per level from 1 on: B with the int code, then e and f with the shared chroma code;
// tiles is cleared first so repeated calls replace rather than append.
void encode_tiles(coded& c) {
    bitcode<int> cb(c.lenB);
    bitcode<short> cc(c.lenC);
    c.tiles.clear();
    for (size_t i = 1; i < c.quants.size(); ++i) {
        const auto& q = c.quants[i];
        std::string bytes;
        bytes.reserve(static_cast<size_t>(q.get_size()) * 3);
        bitostream out(bytes, true);
        write_plane(out, q.B(), cb, c.lenB, q.get_height(), q.get_width(), nullptr);
        write_plane(out, q.e(), cc, c.lenC, q.get_height(), q.get_width(), nullptr);
        write_plane(out, q.f(), cc, c.lenC, q.get_height(), q.get_width(), nullptr);
        // The stream writes into bytes, so it is closed before bytes is moved into tiles.
        out.close();
        c.tiles.push_back(std::move(bytes));
    }
}

std::int64_t residual_samples(const coded& c) {
    std::int64_t n = 0;
    for (size_t i = 1; i < c.quants.size(); ++i)
        n += 3 * c.quants[i].get_size();
    return n;
}

void BM_Reduce(benchmark::State& state) {
    auto& d = scene_data();
    for (auto _ : state) {
        for (size_t k = 1; k < d.levels.size(); ++k)
            reduce(*d.levels[k - 1], *d.owned[k - 1]);
        benchmark::ClobberMemory();
    }
    // Items are counted as the 72,000,000 full-size samples, though only the smaller coarser
    // levels are produced.
    state.SetItemsProcessed(state.iterations() * std::int64_t(kHuffmanWidth) * kHuffmanHeight * 3);
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Predict(benchmark::State& state) {
    auto& d = scene_data();
    std::vector<std::unique_ptr<_image_t<float>>> out;
    // out[k] is sized like level k, and predict fills it from the next coarser level k + 1.
    for (size_t k = 0; k + 1 < d.levels.size(); ++k)
        out.push_back(std::make_unique<_image_t<float>>(d.levels[k]->get_width(), d.levels[k]->get_height()));
    for (auto _ : state) {
        for (size_t k = 0; k + 1 < d.levels.size(); ++k)
            predict(*d.levels[k + 1], *out[k]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kHuffmanWidth) * kHuffmanHeight * 3);
}
BENCHMARK(BM_Predict)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HuffmanEncode(benchmark::State& state) {
    auto& c = coded_p1();
    for (auto _ : state)
        encode_tiles(c);
    std::int64_t bytes = 0;
    for (auto& t : c.tiles)
        bytes += static_cast<std::int64_t>(t.size());
    state.counters["coded_bytes"] = static_cast<double>(bytes);
    state.counters["max_len_B"] = c.lenB.max_codelength();
    state.counters["max_len_C"] = c.lenC.max_codelength();
    state.SetItemsProcessed(state.iterations() * residual_samples(c));
}
BENCHMARK(BM_HuffmanEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HuffmanDecode(benchmark::State& state) {
    auto& c = coded_p1();
    // Run alone, this bench finds no tiles yet, so they are encoded once, untimed.
    if (c.tiles.empty())
        encode_tiles(c);
    const std::int64_t total = residual_samples(c);
    // Buffers sized for the full image fit any level, and each level overwrites them from index 0.
    std::vector<int> outB(static_cast<size_t>(kHuffmanWidth) * kHuffmanHeight);
    std::vector<short> outC(static_cast<size_t>(kHuffmanWidth) * kHuffmanHeight);
    for (auto _ : state) {
        // The decoders are rebuilt inside the timed loop, so their construction counts in every
        // iteration.
        decoder<int> db(c.lenB);
        decoder<short> dc(c.lenC);
        for (size_t i = 1; i < c.quants.size(); ++i) {
            const auto n = c.quants[i].get_size();
            const std::string& t = c.tiles[i - 1];
            bitistream in(t.data(), t.size(), true);
            for (std::int64_t k = 0; k < n; ++k)
                if (db.decode(in, outB[static_cast<size_t>(k)]) == 0)
                    zel::raise_logic_error(ZEL_HERE, "bad code");
            // e and f are decoded in turn into the same outC, following the B, e, f order of each
            // tile.
            for (int p = 0; p < 2; ++p)
                for (std::int64_t k = 0; k < n; ++k)
                    if (dc.decode(in, outC[static_cast<size_t>(k)]) == 0)
                        zel::raise_logic_error(ZEL_HERE, "bad code");
        }
        benchmark::DoNotOptimize(outB.data());
    }
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string deflate_huffman_only(const std::vector<std::int16_t>& in) {
    z_stream z{};
    // windowBits 15, memLevel 8 and Z_HUFFMAN_ONLY: no string matching, only Huffman coding of the
    // int16 bytes in memory order.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY);
    // Sized with deflateBound, so one Z_FINISH call has room to finish the stream.
    std::string out(deflateBound(&z, in.size() * 2), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::int16_t*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void BM_ZlibHuffmanOnlyDeflate(benchmark::State& state) {
    auto& c = coded_p1();
    std::string out;
    for (auto _ : state)
        out = deflate_huffman_only(c.residuals16);
    // Compares with the coded_bytes of BM_HuffmanEncode for the same residuals.
    state.counters["coded_bytes"] = static_cast<double>(out.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.residuals16.size()));
}
BENCHMARK(BM_ZlibHuffmanOnlyDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibHuffmanOnlyInflate(benchmark::State& state) {
    auto& c = coded_p1();
    const std::string packed = deflate_huffman_only(c.residuals16);
    std::vector<std::int16_t> out(c.residuals16.size());
    for (auto _ : state) {
        z_stream z{};
        // The stream is set up anew each iteration and that setup is timed; inflateInit's default
        // window accepts the 15-bit window used above.
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size() * 2);
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.residuals16.size()));
}
BENCHMARK(BM_ZlibHuffmanOnlyInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether the finest precision reaches the chroma span limit (32768 values)
// or the 32-bit code limit on the scene.
void BM_LimitsAtFinestPrecision(benchmark::State& state) {
    for (auto _ : state) {
        try {
            // A fresh, uncached coding at precision 0.01; if code_at or encode_tiles throws
            // zel::_nvserror, refused is 1, the label holds the message and the span and length
            // counters stay unset.
            coded c = code_at(0.01f);
            encode_tiles(c);
            state.counters["span_B"] = static_cast<double>(c.span_B);
            state.counters["span_C"] = static_cast<double>(c.span_C);
            state.counters["max_len_B"] = c.lenB.max_codelength();
            state.counters["max_len_C"] = c.lenC.max_codelength();
            state.counters["refused"] = 0;
        } catch (const zel::_nvserror& e) {
            state.counters["refused"] = 1;
            state.SetLabel(e.what());
        }
    }
}
BENCHMARK(BM_LimitsAtFinestPrecision)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
