// The RAW merge's kernels on 24 Mpx frames beside their yardsticks: the value
// distribution against a plain copy of the same samples; the blend weights of
// a pair with a moving disc against the merge's blend pass
// (1 - V) S + V R; loading three CFA DNG sources against dcraw_emu with the
// same development (bilinear, unit white balance, raw colour, linear 16 bit,
// highlights unclipped); and parking a frame in a swap file on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/merge_image.h>
#include <zel/hdri/raster_distribution.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>

#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

using raw_merge_bitmap = zel::image::_bitmap_image_common<float>;
constexpr int kRawMergeWidth = 6000, kRawMergeHeight = 4000;

std::unique_ptr<raw_merge_bitmap> make_bitmap(int w, int h) {
    return std::make_unique<raw_merge_bitmap>(
        std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
}

// A developed pair: a gradient with a disc that moved between the frames.
struct disc_pair {
    zel::hdri::_merge_image ref, src;
    static std::unique_ptr<raw_merge_bitmap> frame(float cx, float k) {
        auto img = make_bitmap(kRawMergeWidth, kRawMergeHeight);
        float* p = img->get_buffer().data();
        for (int y = 0; y < kRawMergeHeight; ++y)
            for (int x = 0; x < kRawMergeWidth; ++x) {
                const std::int64_t i = 3 * (static_cast<std::int64_t>(y) * kRawMergeWidth + x);
                const float base = k * (0.02f + 1.1f * static_cast<float>(x) / kRawMergeWidth);
                const bool disc = std::hypot(x - cx * kRawMergeWidth, y - 0.5f * kRawMergeHeight) < 0.15f * kRawMergeHeight;
                for (int c = 0; c < 3; ++c)
                    p[i + c] = disc ? 0.2f * k : base * (1.0f + 0.01f * c);
            }
        return img;
    }
    disc_pair() : ref(frame(0.4f, 0.25f), 1.0f), src(frame(0.6f, 0.25f), 3.0f) {}
};

disc_pair& raw_merge_pair() {
    static disc_pair p;
    return p;
}

void BM_RasterDistribution(benchmark::State& state) {
    const raw_merge_bitmap& img = raw_merge_pair().ref.get_image();
    for (auto _ : state) {
        zel::hdri::_raster_distribution d(img.get_buffer().count(), img.get_buffer().data());
        benchmark::DoNotOptimize(d.maximum());
    }
    state.SetBytesProcessed(state.iterations() * img.get_buffer().count() * 4);
}
BENCHMARK(BM_RasterDistribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RasterDistribution_Memcpy(benchmark::State& state) {
    const raw_merge_bitmap& img = raw_merge_pair().ref.get_image();
    std::vector<float> copy(static_cast<std::size_t>(img.get_buffer().count()));
    for (auto _ : state) {
        std::memcpy(copy.data(), img.get_buffer().data(), copy.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * img.get_buffer().count() * 4);
}
BENCHMARK(BM_RasterDistribution_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendWeights(benchmark::State& state) {
    zel::_task_controller_dummy dummy;
    for (auto _ : state) {
        zel::hdri::_blend_weights bw(raw_merge_pair().ref, raw_merge_pair().src, 0.25f, 0.25f, dummy);
        benchmark::DoNotOptimize(bw.weight(0));
    }
}
BENCHMARK(BM_BlendWeights)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the merge's blend pass over the same frames, in place into
// a third frame, rows in parallel as the merge does it.
void BM_BlendWeights_BlendPass(benchmark::State& state) {
    zel::_task_controller_dummy dummy;
    const zel::hdri::_blend_weights bw(raw_merge_pair().ref, raw_merge_pair().src, 0.25f, 0.25f, dummy);
    auto out = make_bitmap(kRawMergeWidth, kRawMergeHeight);
    const float* r = raw_merge_pair().ref.get_image().get_buffer().data();
    const float* s = raw_merge_pair().src.get_image().get_buffer().data();
    const float* v = bw.weights().data();
    float* o = out->get_buffer().data();
    for (auto _ : state) {
        zel::threads::parallel_for(0, kRawMergeHeight, [=](int y0, int y1) {
            for (std::int64_t i = static_cast<std::int64_t>(y0) * kRawMergeWidth; i < static_cast<std::int64_t>(y1) * kRawMergeWidth; ++i)
                for (int c = 0; c < 3; ++c)
                    o[3 * i + c] = (1.0f - v[i]) * s[3 * i + c] + v[i] * r[3 * i + c];
        });
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendWeights_BlendPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parking one developed 24 Mpx frame in a swap file and loading it back.
void BM_MergeImage_Parking(benchmark::State& state) {
    zel::hdri::_merge_image m(disc_pair::frame(0.5f, 0.25f), 1.0f);
    const std::int64_t old = zel::utils::set_memory_budget(0);
    for (auto _ : state) {
        m.swap_out();
        m.swap_in();
    }
    zel::utils::set_memory_budget(old);
    state.SetBytesProcessed(state.iterations() * m.get_image().get_buffer().count() * 4 * 2);
}
BENCHMARK(BM_MergeImage_Parking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Three 24 Mpx CFA DNGs, written once.
struct dng_bracket {
    zel_test::temp_folder dir;
    std::vector<std::string> paths;
    dng_bracket() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
        for (int k = 0; k < 3; ++k) {
            zel_test::dng_options o;
            o.scene = {kRawMergeWidth, kRawMergeHeight, 3, 5.0};
            o.shot = {std::ldexp(1.0 / 60.0, 2 * k - 2), 8.0, 100};
            o.multiplier = 0.25 * std::ldexp(1.0, 2 * k - 2);
            paths.push_back(dir.file("frame" + std::to_string(k) + ".dng"));
            zel_test::write_dng(o, paths.back());
        }
    }
};

dng_bracket& dngs() {
    static dng_bracket b;
    return b;
}

void BM_MergeImage_Load3Dng(benchmark::State& state) {
    zel::_task_controller_dummy dummy;
    // The files are written before the clock starts.
    const std::vector<std::string>& paths = dngs().paths;
    const std::int64_t old = zel::utils::set_memory_budget(std::int64_t{1} << 40);
    for (auto _ : state)
        for (const std::string& p : paths) {
            zel::hdri::_merge_image m(zel::utils::utf8_to_wstring(p), dummy);
            benchmark::DoNotOptimize(m.get_ev());
        }
    zel::utils::set_memory_budget(old);
}
BENCHMARK(BM_MergeImage_Load3Dng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// dcraw_emu: bilinear, unit multipliers, raw colour, linear 16 bit,
// highlights unclipped, TIFF written next to the DNG.
void BM_MergeImage_Load3Dng_DcrawEmu(benchmark::State& state) {
    if (!zel_test::have_program("dcraw_emu")) {
        state.SkipWithError("dcraw_emu is not installed");
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<std::string>& paths = dngs().paths;
    double peer = 0.0;
    for (auto _ : state) {
        peer = 0.0;
        for (const std::string& p : paths) {
            const zel_test::peer_result r =
                zel_test::run_peer({"dcraw_emu", "-q", "0", "-r", "1", "1", "1", "1", "-o", "0", "-4", "-H", "1",
                                    "-T", "-Z", p + ".tiff", p});
            peer += r.wall_seconds;
        }
        state.SetIterationTime(peer);
    }
    state.counters["peer_s"] = peer;
}
BENCHMARK(BM_MergeImage_Load3Dng_DcrawEmu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
