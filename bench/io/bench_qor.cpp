// Saving and opening a 24 Mpx working image as Qor through the drivers,
// beside the OpenEXR library writing and reading the same image as a PIZ
// half file (linear sRGB, converted once beforehand) in the same run, both in
// memory, with the same thread count. The counters give the file sizes.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include "codec/synthetic_scene.h"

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
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfThreading.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 6000 x 4000 = 24,000,000 pixels, the item count that every benchmark reports through sizes().
constexpr int W = 6000, H = 4000;

// Holds one scene in two forms: the working image for Qor, and its sRGB float conversion stored as
// half RGBA for OpenEXR. It also holds one file of each format, made at set-up.
struct qor_fixture {
    std::unique_ptr<zel::image::_internal_image> working;
    std::vector<Imf::Rgba> halves;
    std::string qor_file;
    std::string piz_file;

    qor_fixture() {
        // CPU detection and the scheduler come first. OpenEXR's global pool is then sized to the
        // scheduler's concurrency, so both formats get the same thread count.
        zel::utils::detect_cpu_features();
        zel::threads::initialize_scheduler();
        Imf::setGlobalThreadCount(zel::threads::internal::arena().max_concurrency());
        bench_io::prepare_library();
        // A fixed seed fixes the scene, so sizes and timings compare across runs.
        const auto p = scene::make(scene::kind::photo, W, H, 2026);
        working = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(W, H, 1.f));
        std::copy(p.B.begin(), p.B.end(), working->get_channel_B().data());
        std::copy(p.e.begin(), p.e.end(), working->get_channel_e().data());
        std::copy(p.f.begin(), p.f.end(), working->get_channel_f().data());
        // The float sRGB target that the heading calls linear. Converting once here keeps this
        // conversion out of every OpenEXR timing.
        zel::image::_bitmap_image_common<float> rgb(
            std::make_unique<zel::image::_bitmap_image_meta>(W, H, zel::color::make_colorspace_sRGB(false)));
        zel::cmss::convert_from_internal_no_progress(*working, rgb, 0);
        halves.resize(std::size_t(W) * H);
        const float* f = rgb.get_buffer().data();
        // Interleaved floats at 3k, 3k+1 and 3k+2 become pixel k with alpha 1. For example, pixel
        // 2 reads floats 6, 7 and 8. Imf::Rgba stores halves, so the values are rounded to half
        // precision here.
        for (std::size_t k = 0; k < halves.size(); ++k) halves[k] = Imf::Rgba(f[3 * k], f[3 * k + 1], f[3 * k + 2], 1.f);
        // Both files are made once, for the size counters and for the two readers. The save and
        // write benchmarks remake them on every iteration.
        qor_file = save_qor();
        piz_file = write_piz();
    }

    // Saves through the qor driver with default options into memory. Moving out of the stream lets
    // str() hand over its buffer instead of copying it.
    std::string save_qor() const {
        auto file = zel::io::output_factories().create_output_file("qor", &working->get_meta(), false);
        file->apply_options(zel::_config_params());
        std::ostringstream out;
        zel::_task_controller_dummy controller;
        file->write(*working, &out, 0, &controller);
        return std::move(out).str();
    }

    // Writes R, G and B only (WRITE_RGB) with PIZ compression into an in-memory stream.
    std::string write_piz() const {
        Imf::StdOSStream stream;
        Imf::Header header(W, H);
        header.compression() = Imf::PIZ_COMPRESSION;
        {
            Imf::RgbaOutputFile file(stream, header, Imf::WRITE_RGB);
            // Pixel (x, y) is halves[x + y * W]: the x stride is 1 and the y stride is W.
            file.setFrameBuffer(halves.data(), 1, W);
            file.writePixels(H);
        }
        // Read after the scope above has closed, because an OpenEXR output file finishes writing
        // its data when it is destroyed.
        return stream.str();
    }
};

// Built once, on the first call. Each benchmark calls this before its loop, so the first one pays
// the set-up outside its timing.
qor_fixture& shared_qor_fixture() {
    static qor_fixture f;
    return f;
}

// Called after each loop. The sizes come from the set-up files, and qor_to_piz below 1 means the
// Qor file is smaller. Items are iterations times 24,000,000 pixels.
void sizes(benchmark::State& state) {
    state.counters["qor_bytes"] = double(shared_qor_fixture().qor_file.size());
    state.counters["piz_bytes"] = double(shared_qor_fixture().piz_file.size());
    state.counters["qor_to_piz"] = double(shared_qor_fixture().qor_file.size()) / double(shared_qor_fixture().piz_file.size());
    state.SetItemsProcessed(state.iterations() * std::int64_t(W) * H);
}

void BM_QorSave(benchmark::State& state) {
    auto& f = shared_qor_fixture();
    // save_qor returns a new string, so each iteration also allocates and frees the file's bytes.
    for (auto _ : state) benchmark::DoNotOptimize(f.save_qor());
    sizes(state);
}
BENCHMARK(BM_QorSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PizWrite(benchmark::State& state) {
    auto& f = shared_qor_fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.write_piz());
    sizes(state);
}
BENCHMARK(BM_PizWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QorOpen(benchmark::State& state) {
    auto& f = shared_qor_fixture();
    for (auto _ : state) {
        // The stream copies qor_file on every iteration, so that copy is timed.
        std::istringstream in(f.qor_file);
        auto file = zel::io::input_factories().open("qor", in);
        zel::_task_controller_dummy controller;
        // The returned image is a temporary, so freeing it at the end of the statement is timed
        // too.
        benchmark::DoNotOptimize(file->create_image(controller));
    }
    sizes(state);
}
BENCHMARK(BM_QorOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PizRead(benchmark::State& state) {
    auto& f = shared_qor_fixture();
    // Allocated once outside the loop, unlike BM_QorOpen, whose image is created and freed on each
    // iteration.
    std::vector<Imf::Rgba> pixels(std::size_t(W) * H);
    for (auto _ : state) {
        Imf::StdISStream stream;
        // str() copies the file into the stream on every iteration.
        stream.str(f.piz_file);
        Imf::RgbaInputFile file(stream);
        file.setFrameBuffer(pixels.data(), 1, W);
        // readPixels takes inclusive scan lines, so 0 to H - 1 reads all 4000 rows.
        file.readPixels(0, H - 1);
    }
    sizes(state);
}
BENCHMARK(BM_PizRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
