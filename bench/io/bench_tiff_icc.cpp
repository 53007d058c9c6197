// A 16-bit sRGB TIFF converted into Adobe RGB, file in and file out, as a
// user does it: the whole road (load into a working image, save as 16-bit
// with the profile embedded), its two halves on their own, and tificc (Little
// CMS) converting the same file in the same run, with its precalculated
// transform (-w16 -e, one thread) and with its exact one (-c0). The source is
// written once by libtiff, uncompressed, one row per strip is not assumed
// (libtiff's default strip size).
//
// Argument: the width (height = 2/3 of it): 3000 or 6000.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/task_controller.h>

#include "support/peer_runner.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The destination profile, used by the save as tiff.profile, by the profile step, and by tificc
// through -o.
const std::string adobe_profile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// mkstemp fills in a unique suffix and creates the file. The descriptor is closed at once, so
// callers use only the name.
std::string icc_scratch_path(const char* name) {
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    const int fd = ::mkstemp(templ.data());
    if (fd >= 0) ::close(fd);
    return templ;
}

// Each byte becomes one wide character, which keeps ASCII paths unchanged.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A photograph-like scene over the whole code range, shadows included.
std::string write_source(int width) {
    // Integer two thirds: a width of 3000 gives 2000 rows, and 6000 gives 4000.
    const int height = width * 2 / 3;
    const std::string path = icc_scratch_path("zel_bench_icc_src");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // TIFFDefaultStripSize with 0 lets libtiff choose the rows per strip from the row size.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint16_t> row(std::size_t(width) * 3);
    // A fixed seed makes the file identical for a given width.
    std::uint32_t noise = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                // light lies in 0.05 to 0.95, so its square lies in 0.0025 to 0.9025. The ripple
                // adds up to ±0.05 and the noise about ±0.008, so v can fall below 0 in the
                // shadows and is clamped there.
                const double light = 0.5 + 0.45 * std::sin(x * 0.0021 + c) * std::cos(y * 0.0017 - c);
                const double v = light * light + 0.05 * std::sin(x * 0.09 + y * 0.05 * (c + 1)) +
                                 (double(noise >> 24) - 128.0) / 16384.0;
                // Rounds to the nearest 16-bit code. For example, v = 0.5 gives 0.5 * 65535 + 0.5
                // = 32768.
                row[std::size_t(x) * 3 + std::size_t(c)] = std::uint16_t(std::clamp(v, 0.0, 1.0) * 65535 + 0.5);
            }
        // Rows are written in order, one scanline per call, as the y loop supplies them.
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// Caches one source file per width across all benchmarks. The cleanup object is built after the
// map, so at exit it is destroyed first and removes every file written.
const std::string& source_of(int width) {
    static std::map<int, std::string> files;
    static struct cleanup {
        std::map<int, std::string>* f;
        ~cleanup() {
            for (auto& [_, p] : *f) std::remove(p.c_str());
        }
    } remover{&files};
    auto it = files.find(width);
    // The first request for a width writes the file. Callers keep a reference into the map, and
    // std::map never moves existing nodes on insert.
    if (it == files.end()) it = files.emplace(width, write_source(width)).first;
    return it->second;
}

// Loads through the input driver with only the file parameter set, giving the working image.
std::unique_ptr<zel::image::_internal_image> load(const std::string& path) {
    zel::_config_params params;
    params.set("file", wide(path));
    zel::_task_controller_dummy controller;
    return zel::io::input_driver_load_file(controller, 0, params);
}

// Saves as a 16-bit TIFF with the Adobe RGB profile embedded, using the driver's save path rather
// than a writer chosen by hand.
void save(const zel::image::_internal_image& image, const std::string& path) {
    zel::_config_params params;
    params.set("file", wide(path));
    params.set("format", L"tiff");
    params.set("tiff.type", L"16bit");
    params.set("tiff.profile", wide(adobe_profile));
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
}

// CPU seconds of the whole process (every thread), user and system.
double icc_process_cpu_seconds() {
    // RUSAGE_SELF sums all threads of the process, so helper threads count too. For example, 1 s
    // 200,000 µs of user time plus 300,000 µs of system time gives 1.5.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Our side's counters: pixels, and the CPU time of all threads an iteration
// ("all_cpu_ms"), which a loaded machine disturbs less than the wall time.
class _cpu_meter {
public:
    // The reading starts at construction. The destructor divides the CPU time used since then by
    // the iteration count; for example, 2.4 s over 5 iterations gives 480 ms. Any work done while
    // the meter lives is counted, so callers scope it to the loop.
    explicit _cpu_meter(benchmark::State& state) : state_(state), start_(icc_process_cpu_seconds()) {}
    ~_cpu_meter() {
        // With zero iterations, as in a skipped run, no counter is set, which avoids dividing by
        // zero.
        if (state_.iterations() > 0)
            state_.counters["all_cpu_ms"] = 1e3 * (icc_process_cpu_seconds() - start_) / double(state_.iterations());
    }

private:
    benchmark::State& state_;
    double start_;
};

void set_counters(benchmark::State& state, int width) {
    // The items are pixels: a width of 3000 gives 3000 x 2000 = 6,000,000 per iteration.
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * (width * 2 / 3));
}

void BM_zel_icc_file(benchmark::State& state) {
    // Each benchmark prepares the library itself, because any one of them may run first or alone.
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    // The source is written, if needed, before the meter starts and before the timed loop.
    const std::string& in = source_of(width);
    const std::string out = icc_scratch_path("zel_bench_icc_out");
    {
        _cpu_meter cpu(state);
        for (auto _ : state) save(*load(in), out);
    }
    std::remove(out.c_str());
    set_counters(state, width);
}

void BM_zel_icc_load(benchmark::State& state) {
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    const std::string& in = source_of(width);
    _cpu_meter cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(load(in).get());
    set_counters(state, width);
}

void BM_zel_icc_save(benchmark::State& state) {
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    // Loaded once, outside the timing, so only the save is measured.
    const auto image = load(source_of(width));
    const std::string out = icc_scratch_path("zel_bench_icc_out");
    {
        _cpu_meter cpu(state);
        for (auto _ : state) save(*image, out);
    }
    std::remove(out.c_str());
    set_counters(state, width);
}

// The steps of the road on their own: decoding the file into its bitmap,
// that bitmap into a working image, and the working image into a 16-bit
// bitmap in Adobe RGB (the save's colour conversion without the encoding).
std::unique_ptr<zel::image::_generic_image> decode(const std::string& path) {
    // Decodes with the tiff reader directly and default options, returning the bitmap without
    // converting it to a working image.
    std::ifstream in(path, std::ios::binary);
    auto file = zel::io::input_factories().open("tiff", in);
    file->apply_options(zel::_config_params());
    zel::_task_controller_dummy controller;
    return file->create_image(controller);
}

void BM_zel_icc_step_decode(benchmark::State& state) {
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    const std::string& in = source_of(width);
    _cpu_meter cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(decode(in).get());
    set_counters(state, width);
}

void BM_zel_icc_step_to_working(benchmark::State& state) {
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    const std::string& in = source_of(width);
    for (auto _ : state) {
        // Decoding is paused out, so only the conversion is timed. This benchmark has no CPU
        // meter, because process CPU time would still include the paused decode.
        state.PauseTiming();
        auto bitmap = decode(in);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0).get());
    }
    set_counters(state, width);
}

void BM_zel_icc_step_to_profile(benchmark::State& state) {
    bench_io::prepare_library();
    const int width = static_cast<int>(state.range(0));
    const auto image = load(source_of(width));
    const std::string profile = zel::io::filed_string(wide(adobe_profile));
    _cpu_meter cpu(state);
    for (auto _ : state) {
        // A fresh 16-bit target with the same 2/3 height on each iteration, so its allocation is
        // timed.
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(width, width * 2 / 3,
                                                                     zel::color::make_colorspace_ICC(profile));
        zel::image::_bitmap_image_common<unsigned short> target(std::move(meta));
        zel::cmss::convert_from_internal_no_progress(*image, target, 0);
        benchmark::DoNotOptimize(target.get_buffer().data());
    }
    set_counters(state, width);
}

// tificc through the peer runner; its wall time is the iteration's.
void run_tificc(benchmark::State& state, const std::vector<std::string>& flags) {
    const int width = static_cast<int>(state.range(0));
    const std::string& in = source_of(width);
    const std::string out = icc_scratch_path("zel_bench_icc_tificc");
    // A missing tool marks the benchmark as skipped with this message instead of failing the whole
    // run.
    if (!zel_test::have_program("tificc")) {
        state.SkipWithError(("tificc is not installed (Debian package " + zel_test::debian_package_of("tificc") + ")").c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> argv{"tificc"};
        argv.insert(argv.end(), flags.begin(), flags.end());
        // The output profile is passed glued to -o, followed by the source and the scratch output
        // path.
        argv.push_back("-o" + adobe_profile);
        argv.push_back(in);
        argv.push_back(out);
        const zel_test::peer_result r = zel_test::run_peer(argv);
        // break ends the loop at the first failure, once the run has been marked as an error.
        if (!r.ok()) {
            state.SkipWithError(("tificc failed: " + r.err).c_str());
            break;
        }
        // Under UseManualTime, the reported time is the child's wall time. The counters are
        // overwritten on each iteration, so they show the last run's figures.
        state.SetIterationTime(r.wall_seconds);
        state.counters["peak_MB"] = double(r.peak_rss_bytes) / 1e6;
        state.counters["all_cpu_ms"] = 1e3 * r.cpu_seconds;
    }
    std::remove(out.c_str());
    set_counters(state, width);
}

// All 16-bit samples of a file, as libtiff reads them.
std::vector<std::uint16_t> samples_of(const std::string& path) {
    std::vector<std::uint16_t> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // An unreadable file gives an empty vector, which the comparison below treats as nothing to
    // compare.
    if (!tif) return out;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const std::size_t row = std::size_t(TIFFScanlineSize64(tif));
    // Scanline bytes divided by 2 gives 16-bit samples per row. For example, a width of 3000 gives
    // 18,000 bytes, which is 9,000 samples.
    out.resize(row / 2 * height);
    for (std::uint32_t y = 0; y < height; ++y) TIFFReadScanline(tif, out.data() + y * (row / 2), y, 0);
    TIFFClose(tif);
    return out;
}

void BM_tificc_precalculated(benchmark::State& state) { run_tificc(state, {"-w16", "-e"}); }

// The exact path, and how far our file is from it: the largest difference in
// codes and the share of samples within 1 code.
void BM_tificc_exact(benchmark::State& state) {
    // The timed runs come first. Then each side converts once more, untimed, into its own scratch
    // file for the comparison.
    run_tificc(state, {"-w16", "-e", "-c0"});
    const int width = static_cast<int>(state.range(0));
    const std::string theirs = icc_scratch_path("zel_bench_icc_exact"), ours = icc_scratch_path("zel_bench_icc_ours");
    const zel_test::peer_result r =
        zel_test::run_peer({"tificc", "-w16", "-e", "-c0", "-o" + adobe_profile, source_of(width), theirs});
    if (r.ok()) {
        bench_io::prepare_library();
        save(*load(source_of(width)), ours);
        const auto a = samples_of(theirs), b = samples_of(ours);
        // Compares only when both files give the same, non-empty sample count.
        if (a.size() == b.size() && !a.empty()) {
            int worst = 0;
            std::size_t close = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                const int d = std::abs(int(a[i]) - int(b[i]));
                worst = std::max(worst, d);
                // For example, codes 1000 and 1002 give d = 2: worst becomes at least 2, and the
                // sample is not counted as close.
                close += d <= 1;
            }
            state.counters["max_code_diff"] = worst;
            state.counters["within_1_code"] = double(close) / double(a.size());
        }
    }
    std::remove(theirs.c_str());
    std::remove(ours.c_str());
}

// Each width runs a fixed five iterations.
BENCHMARK(BM_zel_icc_file)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Manual time, so the child wall times set through SetIterationTime become the reported figure.
BENCHMARK(BM_tificc_precalculated)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_zel_icc_load)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_zel_icc_save)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_zel_icc_step_decode)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_zel_icc_step_to_working)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_zel_icc_step_to_profile)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Runs only at 3000 and once, since each run also performs the two extra conversions for the
// comparison.
BENCHMARK(BM_tificc_exact)->Arg(3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
