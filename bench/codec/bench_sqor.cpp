// Compressing and decompressing a 24 Mpx working image at precision 1,
// beside OpenEXR writing and reading the same scene as a PIZ half file in
// memory with the same thread count.
#include <benchmark/benchmark.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfThreading.h>
#include <Imath/half.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zel/iQor/sqor_compressor.h>
#include <zel/iQor/sqor_decompressor.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>

#include "codec/synthetic_scene.h"

using namespace zel::iQor;

namespace {

constexpr int kSqorWidth = 6000, kSqorHeight = 4000;

// The same photo scene as the Huffman benches, copied plane by plane into a working image once and
// kept for every benchmark here.
std::unique_ptr<zel::image::_internal_image>& scene_image() {
    static std::unique_ptr<zel::image::_internal_image> img = [] {
        const auto p = scene::make(scene::kind::photo, kSqorWidth, kSqorHeight, 2026);
        auto i = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(kSqorWidth, kSqorHeight, 1.f));
        std::copy(p.B.begin(), p.B.end(), i->get_channel_B().data());
        std::copy(p.e.begin(), p.e.end(), i->get_channel_e().data());
        std::copy(p.f.begin(), p.f.end(), i->get_channel_f().data());
        return i;
    }();
    return img;
}

// Sums the two background code length tables, the miniature and every tile's bytes; nothing else
// of the record is counted.
std::size_t payload_bytes(const _compressed_data& r) {
    std::size_t n = r.background.codelen_B.size() + r.background.codelen_C.size() + r.background.miniature.size();
    for (const auto& t : r.tiles)
        n += t.bytes.size();
    return n;
}

_compressed_data& compressed() {
    static _compressed_data rec = [] {
        _sqor_compressor c;
        c.compress(scene_image().get(), 1.f, nullptr);
        // Compressed once at precision 1; the cast copies out the _compressed_data part of the
        // compressor for BM_SqorDecompress.
        return static_cast<_compressed_data>(c);
    }();
    return rec;
}

void BM_SqorCompress(benchmark::State& state) {
    auto& img = scene_image();
    std::size_t bytes = 0;
    for (auto _ : state) {
        _sqor_compressor c;
        c.compress(img.get(), 1.f, nullptr);
        // Each iteration uses a new compressor; the counter reports the payload of the last one.
        bytes = payload_bytes(c);
    }
    state.counters["payload_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSqorWidth) * kSqorHeight);
}
BENCHMARK(BM_SqorCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqorDecompress(benchmark::State& state) {
    const auto& rec = compressed();
    zel::image::_internal_image out(std::make_unique<zel::image::_internal_image_meta>(kSqorWidth, kSqorHeight, 1.f));
    for (auto _ : state) {
        _sqor_decompressor d;
        // The record is copied into each new decompressor inside the timed loop, so that copy is
        // part of the time; out is allocated once and overwritten.
        static_cast<_compressed_data&>(d) = rec;
        d.decompress(&out, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSqorWidth) * kSqorHeight);
}
BENCHMARK(BM_SqorDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenEXR streams over memory.
class mem_ostream : public Imf::OStream {
public:
    mem_ostream() : Imf::OStream("memory") {}
    // Writes at the current position and grows the string only past its end: at size 100 and
    // position 90, 20 bytes resize it to 110; after seekp moves back, writes overwrite in place.
    void write(const char c[], int n) override {
        if (m_pos + n > m_data.size())
            m_data.resize(m_pos + n);
        std::memcpy(m_data.data() + m_pos, c, static_cast<std::size_t>(n));
        m_pos += static_cast<std::size_t>(n);
    }
    uint64_t tellp() override { return m_pos; }
    void seekp(uint64_t pos) override { m_pos = pos; }
    std::string m_data;
    std::size_t m_pos = 0;
};

class mem_istream : public Imf::IStream {
public:
    // Keeps a reference, so the string must outlive the stream, as file_bytes in BM_OpenExrPizRead
    // does.
    explicit mem_istream(const std::string& d) : Imf::IStream("memory"), m_data(d) {}
    bool read(char c[], int n) override {
        std::memcpy(c, m_data.data() + m_pos, static_cast<std::size_t>(n));
        m_pos += static_cast<std::size_t>(n);
        // Returns whether bytes remain after this read, so a read ending exactly at the last byte
        // gives false.
        return m_pos < m_data.size();
    }
    uint64_t tellg() override { return m_pos; }
    void seekg(uint64_t pos) override { m_pos = pos; }
    const std::string& m_data;
    std::size_t m_pos = 0;
};

// The scene as linear RGB halves (brightness from b, a plausible tint from
// e and f), which is what an OpenEXR of it would hold.
struct rgb_half {
    // Three full-size planes of 24,000,000 halves, 48 MB each.
    std::vector<half> r, g, b;
};

rgb_half& scene_rgb() {
    static rgb_half rgb = [] {
        auto& img = scene_image();
        rgb_half o;
        const std::size_t n = static_cast<std::size_t>(kSqorWidth) * kSqorHeight;
        o.r.resize(n);
        o.g.resize(n);
        o.b.resize(n);
        const float* B = img->get_channel_B().data();
        const float* e = img->get_channel_e().data();
        const float* f = img->get_channel_f().data();
        for (std::size_t i = 0; i < n; ++i) {
            // Y follows B up to 1 and grows as exp(B - 1) above it, continuous at B = 1: B = 2
            // gives Y ≈ 2.718. Positive e raises red and lowers green, positive f raises blue and
            // lowers green.
            const float Y = B[i] <= 1.f ? B[i] : std::exp(B[i] - 1.f);
            o.r[i] = half(Y * (1.f + 1.5f * e[i]));
            o.g[i] = half(Y * (1.f - 0.5f * e[i] - 0.5f * f[i]));
            o.b[i] = half(Y * (1.f + 1.5f * f[i]));
        }
        return o;
    }();
    return rgb;
}

Imf::FrameBuffer frame(rgb_half& p) {
    Imf::FrameBuffer fb;
    // Pixel stride 2 bytes and row stride 12,000 bytes; the slices point into p's vectors, which
    // must stay alive and unresized while the buffer is used.
    const std::size_t xs = sizeof(half), ys = sizeof(half) * kSqorWidth;
    fb.insert("R", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(p.r.data()), xs, ys));
    fb.insert("G", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(p.g.data()), xs, ys));
    fb.insert("B", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(p.b.data()), xs, ys));
    return fb;
}

std::string write_piz(rgb_half& p) {
    Imf::Header header(kSqorWidth, kSqorHeight);
    header.compression() = Imf::PIZ_COMPRESSION;
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    header.channels().insert("G", Imf::Channel(Imf::HALF));
    header.channels().insert("B", Imf::Channel(Imf::HALF));
    mem_ostream os;
    {
        Imf::OutputFile file(os, header, Imf::globalThreadCount());
        file.setFrameBuffer(frame(p));
        file.writePixels(kSqorHeight);
    }
    return os.m_data;
}

void set_exr_threads() {
    zel::threads::initialize_scheduler();
    // OpenEXR gets the same thread count as zel's arena; the scheduler is initialised before the
    // arena is read.
    Imf::setGlobalThreadCount(zel::threads::internal::arena().max_concurrency());
}

void BM_OpenExrPizWrite(benchmark::State& state) {
    set_exr_threads();
    auto& p = scene_rgb();
    std::size_t bytes = 0;
    // Each iteration writes a whole file into a new in-memory stream; file_bytes reports the last
    // one.
    for (auto _ : state)
        bytes = write_piz(p).size();
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["threads"] = Imf::globalThreadCount();
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSqorWidth) * kSqorHeight);
}
BENCHMARK(BM_OpenExrPizWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenExrPizRead(benchmark::State& state) {
    set_exr_threads();
    auto& p = scene_rgb();
    // The file is written once, untimed; the stream and InputFile are rebuilt every iteration, so
    // header reading is timed, and rows 0 to 3999 inclusive cover the whole image.
    const std::string file_bytes = write_piz(p);
    rgb_half out;
    out.r.resize(p.r.size());
    out.g.resize(p.g.size());
    out.b.resize(p.b.size());
    for (auto _ : state) {
        mem_istream is(file_bytes);
        Imf::InputFile file(is, Imf::globalThreadCount());
        file.setFrameBuffer(frame(out));
        file.readPixels(0, kSqorHeight - 1);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSqorWidth) * kSqorHeight);
}
BENCHMARK(BM_OpenExrPizRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
