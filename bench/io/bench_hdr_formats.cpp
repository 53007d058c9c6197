// The HDR file formats on a 24 Mpx frame (6000 x 4000): OpenEXR save and load
// through our drivers beside the OpenEXR library writing and reading the same
// halves directly (same thread count, same run), and the Radiance reader on an
// adaptive run-length file beside ImageMagick reading it (`convert x.hdr null:`).
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>

#include <oneapi/tbb/global_control.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kHdrWidth = 6000;
constexpr int kHdrHeight = 4000;

// Built once, on first use. It holds a temporary folder, the scene as half-float pixels for the
// library, the same scene as our working image, and a Radiance file.
struct hdr_fixture {
    std::string dir;
    std::vector<Imf::Rgba> halves;
    std::unique_ptr<zel::image::_internal_image> working;
    std::string hdr_file;

    hdr_fixture() {
        zel::utils::detect_cpu_features();
        bench_io::prepare_library();
        // The library's writer and reader get as many threads as our arena
        // from the start, also when a benchmark of the library runs alone.
        const int threads = int(zel::threads::internal::arena().max_concurrency());
        // A count of 0 keeps the library's reading and writing on the calling thread. A one-thread
        // arena therefore adds no library threads, and any larger arena gives the library the same
        // count.
        Imf::setGlobalThreadCount(threads > 1 ? threads : 0);
        std::string templ = (std::filesystem::temp_directory_path() / "zelbench_XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        halves.resize(std::size_t(kHdrWidth) * kHdrHeight);
        auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(
            std::make_unique<zel::image::_bitmap_image_meta>(kHdrWidth, kHdrHeight, zel::color::make_colorspace_sRGB(false)));
        float* f = bitmap->get_buffer().data();
        for (int y = 0; y < kHdrHeight; ++y)
            for (int x = 0; x < kHdrWidth; ++x) {
                const std::size_t k = std::size_t(y) * kHdrWidth + x;
                // The exponent gives values from 2^-8 to 2^8, and k % 97 adds up to 0.96. Example:
                // at x = 0, y = 0, k = 0 the value is 2^0 = 1.
                const float v = std::exp2(8.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f)) + 0.01f * float(k % 97);
                halves[k] = Imf::Rgba(v, 0.8f * v, 0.6f * v, 1.0f);
                // The float image takes its values back from the halves, so our path and the
                // library's path start from exactly the same numbers.
                f[3 * k] = halves[k].r;
                f[3 * k + 1] = halves[k].g;
                f[3 * k + 2] = halves[k].b;
            }
        // Converted once. The save benchmarks time only the writers on this image.
        working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
        hdr_file = dir + "/frame.hdr";
        const std::string exr = dir + "/frame.exr";
        // The Radiance file is made from a ZIP OpenEXR file by the external converter. If no file
        // appears, write_hdr writes one directly.
        write_direct(exr, Imf::ZIP_COMPRESSION);
        std::system(("convert " + exr + " " + hdr_file + " 2>/dev/null").c_str());
        if (!std::filesystem::exists(hdr_file)) write_hdr();
    }
    ~hdr_fixture() { std::filesystem::remove_all(dir); }

    void write_direct(const std::string& path, Imf::Compression c) const {
        // Writes the halves straight from memory. A stride of 1 pixel and kHdrWidth pixels per row
        // describes a packed, row-major buffer.
        Imf::Header header(kHdrWidth, kHdrHeight);
        header.compression() = c;
        // WRITE_RGB leaves the alpha of 1.0 out of the file.
        Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGB);
        file.setFrameBuffer(halves.data(), 1, kHdrWidth);
        file.writePixels(kHdrHeight);
    }

    // Adaptive run-length scanlines, literal chunks only.
    void write_hdr() const {
        std::ofstream out(hdr_file, std::ios::binary);
        // -Y height +X width means rows are stored top to bottom, each one left to right.
        out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " << kHdrHeight << " +X " << kHdrWidth << "\n";
        std::vector<unsigned char> line(std::size_t(kHdrWidth) * 4);
        for (int y = 0; y < kHdrHeight; ++y) {
            for (int x = 0; x < kHdrWidth; ++x) {
                const Imf::Rgba& p = halves[std::size_t(y) * kHdrWidth + x];
                // Shared exponent of the pixel: frexp splits the largest channel m into a mantissa
                // in [0.5, 1) and e, and s scales every channel so that m maps to mantissa x 256.
                // Example: m = 3 gives 0.75 and e = 2, so s = 64, the channel 3 becomes 192 and
                // the exponent byte is 130.
                const float m = std::max({float(p.r), float(p.g), float(p.b)});
                int e;
                const float s = std::frexp(m, &e) * 256.0f / m;
                line[std::size_t(x) * 4] = static_cast<unsigned char>(p.r * s);
                line[std::size_t(x) * 4 + 1] = static_cast<unsigned char>(p.g * s);
                line[std::size_t(x) * 4 + 2] = static_cast<unsigned char>(p.b * s);
                line[std::size_t(x) * 4 + 3] = static_cast<unsigned char>(e + 128);
            }
            // Each scanline opens with 2, 2 and the width as two big-endian bytes: 6000 = 23 x 256
            // + 112.
            out.put(2).put(2).put(char(kHdrWidth >> 8)).put(char(kHdrWidth & 0xFF));
            // The four components go out as separate planes, each cut into chunks behind a count
            // byte of at most 128. A 6000-wide plane takes 46 full chunks plus one of 112 bytes.
            for (int c = 0; c < 4; ++c)
                for (int x = 0; x < kHdrWidth; x += 128) {
                    const int n = std::min(128, kHdrWidth - x);
                    out.put(char(n));
                    for (int k = 0; k < n; ++k) out.put(char(line[std::size_t(x + k) * 4 + c]));
                }
        }
    }
};

hdr_fixture& hdr_data() {
    static hdr_fixture f;
    return f;
}

// Indexed by the benchmark argument: 0 is ZIP and 1 is PIZ. The same index picks the label, our
// option value and the library's compression.
const char* const kNames[] = {"zip", "piz"};
const Imf::Compression kCompressions[] = {Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION};

void BM_ExrSaveOurs(benchmark::State& state) {
    auto& d = hdr_data();
    const std::string path = d.dir + "/ours.exr";
    zel::_config_params options;
    // The option value is the name's first three characters widened to wchar_t; both names are
    // exactly three long.
    options.set("compression", std::wstring(kNames[state.range(0)], kNames[state.range(0)] + 3));
    for (auto _ : state) {
        // A new writer and a new file stream on every pass, so setup and closing are timed along
        // with the write.
        auto file = zel::io::output_factories().create_output_file("exr", &d.working->get_meta(), false);
        file->apply_options(options);
        std::ofstream out(path, std::ios::binary);
        zel::_task_controller_dummy controller;
        file->write(*d.working, &out, 0, &controller);
    }
    state.SetLabel(kNames[state.range(0)]);
}

void BM_ExrSaveLibrary(benchmark::State& state) {
    auto& d = hdr_data();
    // The library writes the same halves our image came from, to its own file.
    for (auto _ : state) d.write_direct(d.dir + "/lib.exr", kCompressions[state.range(0)]);
    state.SetLabel(kNames[state.range(0)]);
}

// Processor time of the whole process (every thread), in seconds.
// The paired benchmarks' counters: the median of ours / the library's
// per pair, in time and in process CPU; the compression as the label.
void report_pairs(benchmark::State& state, std::vector<double>& ratios, std::vector<double>& cpu_ratios) {
    // Medians come from sorting. With the 9 pairs that BM_ExrSavePaired and BM_ExrLoadPaired run,
    // the fifth smallest ratio is reported. A ratio above 1 means ours took longer.
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpu_ratios.begin(), cpu_ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["cpu_ratio"] = cpu_ratios[cpu_ratios.size() / 2];
    state.SetLabel(kNames[state.range(0)]);
}

double hdr_process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User time and system time are each converted from seconds plus microseconds, then added
    // together.
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Ours and the library's write taken in turn, so that both meet the same
// load on a shared machine: the time is ours, "ratio" the median of ours
// over the library's of each pair, "cpu_ratio" the same for the processor
// time of all threads (steadier than the time while the machine is busy).
void BM_ExrSavePaired(benchmark::State& state) {
    auto& d = hdr_data();
    const std::string path = d.dir + "/ours.exr";
    zel::_config_params options;
    options.set("compression", std::wstring(kNames[state.range(0)], kNames[state.range(0)] + 3));
    std::vector<double> ratios, cpu_ratios;
    for (auto _ : state) {
        // The library's write goes first in each pair and ours right after, so both meet nearly
        // the same machine load. Each processor reading brackets one write only.
        double cpu = hdr_process_cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        d.write_direct(d.dir + "/lib.exr", kCompressions[state.range(0)]);
        const double library = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double library_cpu = hdr_process_cpu_seconds() - cpu;
        cpu = hdr_process_cpu_seconds();
        start = std::chrono::steady_clock::now();
        auto file = zel::io::output_factories().create_output_file("exr", &d.working->get_meta(), false);
        file->apply_options(options);
        {
            std::ofstream out(path, std::ios::binary);
            zel::_task_controller_dummy controller;
            file->write(*d.working, &out, 0, &controller);
        }
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Processor seconds of this pair, ours divided by the library's.
        cpu_ratios.push_back((hdr_process_cpu_seconds() - cpu) / library_cpu);
        // Only our time feeds the manual clock. The library's time shows only through the ratios.
        state.SetIterationTime(ours);
        ratios.push_back(ours / library);
    }
    report_pairs(state, ratios, cpu_ratios);
}

// The conversion part of our save alone: the working image into linear
// sRGB planes block by block, as the writer converts it (one thread, then all),
// rows taken as they come.
class _planes_sink : public zel::cmss::_float_planes_recipient {
public:
    // Receives each converted block and only keeps the compiler from discarding it. The time is
    // the conversion alone, with no compression and no file.
    void put(int, int, int, const float* const planes[3]) override { benchmark::DoNotOptimize(planes[0]); }
};

void BM_ExrSaveConversion(benchmark::State& state) {
    auto& d = hdr_data();
    const auto qor = zel::color::make_colorspace_Qor();
    auto srgb = zel::color::make_colorspace_sRGB(false);
    srgb->set_state(zel::color::_colorspace::STATE_DEVICE);
    const zel::cmss::_converter converter(*qor, *srgb, 0, true);
    // Argument 0 means every thread of the arena; any other value means that many threads.
    const int threads = state.range(0) ? int(state.range(0)) : int(zel::threads::internal::arena().max_concurrency());
    // Caps TBB parallelism for the whole process for as long as limit lives, so the cap is lifted
    // when the benchmark returns.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    _planes_sink sink;
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        // A fresh progress counter for each pass over the 4000 rows.
        zel::_task_progress_counter counter(none, kHdrHeight);
        // Rows are converted in bands of 256. The last band stops at the height: 4000 = 15 x 256 +
        // 160.
        for (int y = 0; y < kHdrHeight; y += 256)
            converter.convert_rows_to_planes(*d.working, y, std::min(kHdrHeight, y + 256), sink, counter);
    }
    state.SetLabel(std::to_string(threads) + " threads");
}

void BM_ExrLoadOurs(benchmark::State& state) {
    auto& d = hdr_data();
    const std::string path = d.dir + "/load.exr";
    // Written once, before the clock, with the compression under test. The library and paired load
    // benchmarks write the same path in the same way.
    d.write_direct(path, kCompressions[state.range(0)]);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        auto file = zel::io::input_factories().open("exr", in);
        zel::_task_controller_dummy controller;
        benchmark::DoNotOptimize(file->create_image(controller));
    }
    state.SetLabel(kNames[state.range(0)]);
}

void BM_ExrLoadLibrary(benchmark::State& state) {
    auto& d = hdr_data();
    const std::string path = d.dir + "/load.exr";
    d.write_direct(path, kCompressions[state.range(0)]);
    for (auto _ : state) {
        // A new raster each time, as every load of ours makes one.
        std::vector<Imf::Rgba> px(std::size_t(kHdrWidth) * kHdrHeight);
        Imf::RgbaInputFile file(path.c_str());
        file.setFrameBuffer(px.data(), 1, kHdrWidth);
        // readPixels takes the first and last row inclusive, so 0 to kHdrHeight - 1 covers the
        // whole frame.
        file.readPixels(0, kHdrHeight - 1);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}

// Ours and the library's read taken in turn, as BM_ExrSavePaired does for
// the writes.
void BM_ExrLoadPaired(benchmark::State& state) {
    auto& d = hdr_data();
    const std::string path = d.dir + "/load.exr";
    d.write_direct(path, kCompressions[state.range(0)]);
    std::vector<double> ratios, cpu_ratios;
    for (auto _ : state) {
        double cpu = hdr_process_cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        {
            // The raster is allocated inside the timed part, as in BM_ExrLoadLibrary.
            std::vector<Imf::Rgba> px(std::size_t(kHdrWidth) * kHdrHeight);
            Imf::RgbaInputFile file(path.c_str());
            file.setFrameBuffer(px.data(), 1, kHdrWidth);
            file.readPixels(0, kHdrHeight - 1);
            benchmark::DoNotOptimize(px.data());
        }
        const double library = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double library_cpu = hdr_process_cpu_seconds() - cpu;
        cpu = hdr_process_cpu_seconds();
        start = std::chrono::steady_clock::now();
        {
            // The inner block closes the file and frees the loaded image before the clock is read,
            // so that cleanup counts in our time.
            std::ifstream in(path, std::ios::binary);
            auto file = zel::io::input_factories().open("exr", in);
            zel::_task_controller_dummy controller;
            benchmark::DoNotOptimize(file->create_image(controller));
        }
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Same processor ratio as in the paired save, ours over the library's.
        cpu_ratios.push_back((hdr_process_cpu_seconds() - cpu) / library_cpu);
        state.SetIterationTime(ours);
        ratios.push_back(ours / library);
    }
    report_pairs(state, ratios, cpu_ratios);
}

void BM_RadianceLoadOurs(benchmark::State& state) {
    auto& d = hdr_data();
    for (auto _ : state) {
        std::ifstream in(d.hdr_file, std::ios::binary);
        // The Radiance reader is requested by the name "pic".
        auto file = zel::io::input_factories().open("pic", in);
        zel::_task_controller_dummy controller;
        benchmark::DoNotOptimize(file->create_image(controller));
    }
}

void BM_RadianceLoadImageMagick(benchmark::State& state) {
    auto& d = hdr_data();
    // Same external read as for BMP, timed by hand around the child process.
    const std::string command = "convert " + d.hdr_file + " null: 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(std::system(command.c_str()));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

// Arg(0) and Arg(1) select ZIP and PIZ through kNames and kCompressions.
BENCHMARK(BM_ExrSaveOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExrSaveLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Nine fixed pairs give the medians a single middle element. Manual time reports only our half of
// each pair.
BENCHMARK(BM_ExrSavePaired)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseManualTime();
// Arg(1) runs first for the one-thread figure, then Arg(0) for the whole arena.
BENCHMARK(BM_ExrSaveConversion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExrLoadOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExrLoadLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExrLoadPaired)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RadianceLoadOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time, so the figure covers the whole child process.
BENCHMARK(BM_RadianceLoadImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime();
