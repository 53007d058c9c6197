// Writing a 6000 x 4000 float RGB file as 4000 raw strips of 72,000 bytes
// through the container model, beside libtiff writing the same strips with
// TIFFWriteRawStrip, both into a file in the temporary folder.
#include <benchmark/benchmark.h>

#include <zel/io/basic_types.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/zelstream.h>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each strip is one row: 6000 pixels x 3 samples x 4 bytes = 72,000 bytes. The 4000 strips make
// 288,000,000 bytes per file.
constexpr int container_width = 6000, container_height = 4000;
constexpr std::size_t strip_bytes = std::size_t(container_width) * 3 * 4;

// mkstemp replaces XXXXXX with a unique suffix and creates the file. The descriptor is closed at
// once, so each benchmark reopens the file by name.
std::string container_scratch_path(const char* name) {
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    const int fd = ::mkstemp(templ.data());
    if (fd >= 0) ::close(fd);
    return templ;
}

// One 72,000-byte strip, built once. Byte i holds i * 7 truncated to a char; for example, byte 40
// holds 280 - 256 = 24.
const std::string& strip_data() {
    static const std::string data = [] {
        std::string s(strip_bytes, '\0');
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
        return s;
    }();
    return data;
}

void BM_model_write_strips(benchmark::State& state) {
    using namespace zel::io::tiff;
    const std::string path = container_scratch_path("zel_bench_model");
    // The strips are made once and lent to each file, as the libtiff run
    // writes from one set of buffers.
    std::vector<std::string> pool(container_height, strip_data());
    for (auto _ : state) {
        // The file model and its tags are built with timing paused, so only writing is measured.
        state.PauseTiming();
        _wtifffile file;
        auto& d = *file.get_ifds().emplace_back(std::make_unique<_ifd>());
        // Adds an unsigned-integer tag with the given id and type to the directory and returns it,
        // so that later tags can refer to it.
        auto add_uint = [&](std::uint32_t id, int type, std::vector<std::uint32_t> v) {
            auto* t = static_cast<_tag_uint*>(d.add_tag(std::make_unique<_tag_uint>(id, type)));
            t->as_unsigned() = std::move(v);
            return t;
        };
        // These tags carry the same values that the libtiff run sets: width, height, 32 bits per
        // sample, no compression, RGB, 3 samples, one row per strip, and sample format 3 for each
        // sample.
        add_uint(256, TYPE_LONG, {container_width});
        add_uint(257, TYPE_LONG, {container_height});
        add_uint(258, TYPE_SHORT, {32, 32, 32});
        add_uint(259, TYPE_SHORT, {1});
        add_uint(262, TYPE_SHORT, {2});
        add_uint(277, TYPE_SHORT, {3});
        add_uint(278, TYPE_LONG, {1});
        add_uint(339, TYPE_SHORT, {3, 3, 3});
        // Offsets and counts start empty and are handed to the striped-data tag together with the
        // strips.
        auto* offsets = add_uint(273, TYPE_LONG, {});
        auto* counts = add_uint(279, TYPE_LONG, {});
        auto* strips = d.add_tag(std::make_unique<_tag_striped_data>(offsets, counts));
        // swap lends the 4000 strings to the tag without copying them. The second swap, after
        // writing, hands them back, so pool is full again at the start of each iteration.
        strips->as_string().swap(pool);
        state.ResumeTiming();
        // Opening and truncating the file are timed, as TIFFOpen is timed in the libtiff run.
        zel::io::_zelofstream out(std::wstring(path.begin(), path.end()),
                                  std::ios::out | std::ios::binary | std::ios::trunc);
        zel::io::basic_types::_writer w(out, false);
        file.write(w);
        // Closing flushes the last bytes inside the timed region.
        out.close();
        state.PauseTiming();
        strips->as_string().swap(pool);
        state.ResumeTiming();
    }
    // All iterations rewrite one file, which is removed once at the end.
    std::remove(path.c_str());
    // 4000 strips of 72,000 bytes give 288,000,000 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * strip_bytes * container_height));
}

void BM_libtiff_write_raw_strips(benchmark::State& state) {
    const std::string path = container_scratch_path("zel_bench_libtiff");
    // The same 4000 separate strip buffers the model writes from.
    const std::vector<std::string> strips(container_height, strip_data());
    for (auto _ : state) {
        // Opening, setting every field, writing 4000 raw strips and closing are all timed.
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, container_width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, container_height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        // TIFFWriteRawStrip skips any encoding, so libtiff only places the bytes and records each
        // strip's offset and count.
        for (int s = 0; s < container_height; ++s)
            TIFFWriteRawStrip(tif, static_cast<tstrip_t>(s), const_cast<char*>(strips[s].data()),
                              static_cast<tmsize_t>(strips[s].size()));
        TIFFClose(tif);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * strip_bytes * container_height));
}

}  // namespace

// A fixed five iterations caps the number of 288 MB writes per run.
BENCHMARK(BM_model_write_strips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_libtiff_write_raw_strips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
