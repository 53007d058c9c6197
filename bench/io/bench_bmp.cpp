// The BMP reader and writer on a 24 Mpx frame (6000 x 4000): the writer's
// conversion from the working image and its rows, the reader's header checks
// and rows, each beside ImageMagick reading the same file (`convert x.bmp
// null:`) in the same run.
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
#include <zel/utils/cpu_features.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kBmpWidth = 6000;
constexpr int kBmpHeight = 4000;

// Built once, on first use. It holds the temporary folder, the BMP written there, and the working
// image that every save starts from.
struct bmp_fixture {
    std::string dir;
    std::string file;
    std::unique_ptr<zel::image::_internal_image> working;

    bmp_fixture() {
        zel::utils::detect_cpu_features();
        bench_io::prepare_library();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer that
        // data() gives on a non-const string.
        std::string templ = (std::filesystem::temp_directory_path() / "zelbenchbmp_XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        file = dir + "/frame.bmp";
        auto bitmap = std::make_unique<zel::image::_bitmap_image_uint8>(
            std::make_unique<zel::image::_bitmap_image_meta>(kBmpWidth, kBmpHeight, zel::color::make_colorspace_sRGB(true)));
        unsigned char* p = bitmap->get_buffer().data();
        for (int y = 0; y < kBmpHeight; ++y)
            for (int x = 0; x < kBmpWidth; ++x) {
                // Pixels are 3 bytes each, packed row after row. x / 24 and y / 16 stay below 250
                // for 6000 and 4000, so both gradients fit in a byte; the third channel wraps
                // every 256 steps.
                unsigned char* q = p + (std::size_t(y) * kBmpWidth + x) * 3;
                q[0] = static_cast<unsigned char>(x / 24), q[1] = static_cast<unsigned char>(y / 16),
                q[2] = static_cast<unsigned char>((x + y) & 0xFF);
            }
        // The 8 bit bitmap is converted into the working image once. BM_BmpSave therefore times
        // only the writer's work on it.
        working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
        // The file the load benchmarks read is written here, before any timing.
        save(file);
    }
    // Removing the whole folder deletes frame.bmp and out.bmp with it.
    ~bmp_fixture() { std::filesystem::remove_all(dir); }

    void save(const std::string& path) const {
        // A new writer for each save. apply_options receives an empty parameter set.
        auto out_file = zel::io::output_factories().create_output_file("bmp", &working->get_meta(), false);
        out_file->apply_options(zel::_config_params());
        // The file stream closes when save returns, so its final flush falls inside the timed
        // call.
        std::ofstream out(path, std::ios::binary);
        zel::_task_controller_dummy controller;
        out_file->write(*working, &out, 0, &controller);
    }
};

bmp_fixture& bmp_data() {
    static bmp_fixture f;
    return f;
}

void BM_BmpSave(benchmark::State& state) {
    auto& d = bmp_data();
    // Each pass overwrites out.bmp and leaves frame.bmp untouched for the loaders.
    for (auto _ : state) d.save(d.dir + "/out.bmp");
}

void BM_BmpLoad(benchmark::State& state) {
    auto& d = bmp_data();
    for (auto _ : state) {
        std::ifstream in(d.file, std::ios::binary);
        // The file is reopened on every pass, so each load starts at its first byte with a fresh
        // reader.
        auto file = zel::io::input_factories().open("bmp", in);
        zel::_task_controller_dummy controller;
        benchmark::DoNotOptimize(file->create_image(controller));
    }
}

void BM_BmpLoadImageMagick(benchmark::State& state) {
    auto& d = bmp_data();
    // The tool's error output is discarded so it does not mix with the benchmark report.
    const std::string command = "convert " + d.file + " null: 2>/dev/null";
    for (auto _ : state) {
        // The work happens in a child process, so the time is taken by hand around the whole call.
        // It includes starting the shell and the tool.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(std::system(command.c_str()));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_BmpSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time, so the reported figure is the stopwatch reading taken around the external command.
BENCHMARK(BM_BmpLoadImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime();
