// RAW development of a 24 Mpx synthetic DNG (6000 x 4000, RGGB, 12-bit):
// opening through the reader in its own-processing mode and developing into a
// float bitmap, beside dcraw_emu with the same processing (linear 16-bit,
// camera colours, unit multipliers, unclipped highlights, bilinear
// demosaicing) on the same file in the same run; then the corrections on the
// developed bitmap.
#include <benchmark/benchmark.h>

#include <zel/color/color.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "dng_frame.h"
#include "support/peer_runner.h"

namespace {

// Function-local static, so the DNG is written only on the first call and shared by every
// benchmark in this file; its temporary folder goes away with the frame's destructor at exit.
dng_frame& development_shared() {
    static dng_frame f([] {
        zel_test::dng_options o = dng_frame::options();
        o.multiplier = 0.5;  // some clipped highlights
        return o;
    }());
    return f;
}

// Opens through the "raw" factory with "libraw" false, the reader's own-processing mode, then
// hands the raster to the development processor, which returns the float bitmap.
std::unique_ptr<zel::image::_bitmap_image_common<float>> open_and_develop(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto file = zel::io::input_factories().open("raw", in);
    zel::_config_params params;
    params.set_bool("libraw", false);
    file->apply_options(params);
    zel::_task_controller_dummy controller;
    auto image = file->create_image(controller);
    // The cast checks that the created image is a RAW raster before ownership moves. If it is not,
    // the throw runs while `image` still owns the object, so nothing leaks. Releasing only after
    // the check, and only once, leaves exactly one owner.
    auto* raw = dynamic_cast<zel::raw::_raw_image*>(image.get());
    if (raw == nullptr) throw std::runtime_error("not a RAW raster");
    image.release();
    zel::raw::_processor processor{std::unique_ptr<zel::raw::_raw_image>(raw)};
    return processor.create_bitmap(controller);
}

void BM_OpenAndDevelop(benchmark::State& state) {
    dng_frame& f = development_shared();
    for (auto _ : state) {
        // Each iteration reopens the file from disk, so reading and decoding are timed together
        // with development, as a user's open would be.
        auto bitmap = open_and_develop(f.path);
        benchmark::DoNotOptimize(bitmap.get());
    }
}

// The peer: the whole dcraw_emu process, its TIFF written to the file system.
void BM_DcrawEmu(benchmark::State& state) {
    dng_frame& f = development_shared();
    for (auto _ : state) {
        // The peer runs as a whole child process. Its timing is the wall time that run_peer
        // reports, not the loop time, because the benchmark is registered with UseManualTime.
        const zel_test::peer_result r = zel_test::run_peer(
            {"dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1", "-H", "1", "-q", "0", "-c", "0", "-T", f.path});
        if (!r.ok()) state.SkipWithError("dcraw_emu failed");
        state.SetIterationTime(r.wall_seconds);
        // With -T, dcraw_emu writes its TIFF as the input path plus ".tiff". It is deleted every
        // iteration so that the output files do not pile up.
        std::filesystem::remove(f.path + ".tiff");  // 144 MB
    }
}

// Developed once on first use and shared by the correction benchmarks. If a correction changes the
// bitmap in place, later iterations and later benchmarks see the changed pixels.
std::unique_ptr<zel::image::_bitmap_image_common<float>>& developed() {
    static auto bitmap = open_and_develop(development_shared().path);
    return bitmap;
}

void BM_ApplyWbAndBlend(benchmark::State& state) {
    auto& bitmap = *developed();
    for (auto _ : state) {
        zel::raw::apply_wb(bitmap, zel::color::_color(zel::color::CCS_ef, 0.02f, -0.01f));
        zel::raw::blend_overlights(bitmap, 0.9f);
    }
    // The item count is 6000 x 4000, the frame's pixel count, so the reported items per second are
    // pixels per second.
    state.SetItemsProcessed(state.iterations() * 24000000);
}

void BM_ApplyWb(benchmark::State& state) {
    auto& bitmap = *developed();
    for (auto _ : state) zel::raw::apply_wb(bitmap, zel::color::_color(zel::color::CCS_ef, 0.02f, -0.01f));
    state.SetItemsProcessed(state.iterations() * 24000000);
}

void BM_BlendOverlights(benchmark::State& state) {
    auto& bitmap = *developed();
    for (auto _ : state) zel::raw::blend_overlights(bitmap, 0.9f);
    state.SetItemsProcessed(state.iterations() * 24000000);
}

void BM_HasOverlights(benchmark::State& state) {
    auto& bitmap = *developed();
    for (auto _ : state) benchmark::DoNotOptimize(zel::raw::has_overlights(bitmap));
    state.SetItemsProcessed(state.iterations() * 24000000);
}

void BM_ScaleBitmapQuarter(benchmark::State& state) {
    auto& bitmap = *developed();
    for (auto _ : state) {
        auto small = zel::raw::scale_bitmap(bitmap, 0.25f);
        // Keeping the result alive stops the optimiser from dropping the scaling call.
        benchmark::DoNotOptimize(small.get());
    }
}

BENCHMARK(BM_OpenAndDevelop)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time means only the values passed to SetIterationTime count, so the harness's own loop
// and the file removal are left out.
BENCHMARK(BM_DcrawEmu)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ApplyWbAndBlend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyWb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlendOverlights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HasOverlights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleBitmapQuarter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
