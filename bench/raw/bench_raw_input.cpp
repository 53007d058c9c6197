// The camera RAW reader on a 24 Mpx synthetic DNG (6000 x 4000, RGGB, 12-bit)
// in both modes, beside the same LibRaw calls made directly in the same run:
// one processor for the metadata (open, sizes, preview) and one for the
// image (open, unpack, process, make the 16-bit image), with the same
// parameters, reading the file through LibRaw's own file stream.
#include <benchmark/benchmark.h>

#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/image/generic_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <libraw/libraw.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dng_frame.h"

namespace {

dng_frame& raw_input_shared() {
    static dng_frame f([] {
        zel_test::dng_options o = dng_frame::options();
        o.preview = true;
        return o;
    }());
    return f;
}

void ours(benchmark::State& state, bool libraw) {
    dng_frame& f = raw_input_shared();
    zel::_config_params params;
    params.set_bool("libraw", libraw);
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        auto file = zel::io::input_factories().open("raw", in);
        file->apply_options(params);
        zel::_task_controller_dummy controller;
        auto image = file->create_image(controller);
        benchmark::DoNotOptimize(image.get());
    }
}

void direct(benchmark::State& state, bool libraw) {
    dng_frame& f = raw_input_shared();
    for (auto _ : state) {
        {
            auto opener = std::make_unique<LibRaw>(0);
            opener->open_file(f.path.c_str());
            opener->recycle();
        }
        {
            auto meta = std::make_unique<LibRaw>(0);
            meta->open_file(f.path.c_str());
            meta->adjust_sizes_info_only();
            meta->unpack_thumb();
            meta->recycle();
        }
        auto p = std::make_unique<LibRaw>(0);
        p->open_file(f.path.c_str());
        auto& o = p->imgdata.params;
        o.gamm[0] = o.gamm[1] = 1.0;
        o.output_bps = 16;
        o.no_auto_bright = 1;
        o.user_qual = 0;
        o.output_color = 0;
        o.adjust_maximum_thr = 0.0f;
        p->unpack();
        if (!libraw) {
            for (int c = 0; c < 4; ++c) o.user_mul[c] = 1.0f;
            o.highlight = 1;
        }
        p->dcraw_process();
        int err = 0;
        libraw_processed_image_t* image = p->dcraw_make_mem_image(&err);
        benchmark::DoNotOptimize(image);
        LibRaw::dcraw_clear_mem(image);
        p->recycle();
    }
}

void BM_RawCreateImage_LibRawMode(benchmark::State& s) { ours(s, true); }
void BM_RawCreateImage_OwnMode(benchmark::State& s) { ours(s, false); }
void BM_LibRawDirect_LibRawMode(benchmark::State& s) { direct(s, true); }
void BM_LibRawDirect_OwnMode(benchmark::State& s) { direct(s, false); }

BENCHMARK(BM_RawCreateImage_LibRawMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawDirect_LibRawMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawCreateImage_OwnMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawDirect_OwnMode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
